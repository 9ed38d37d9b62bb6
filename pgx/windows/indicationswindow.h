#pragma once
// IndicationsWindow (Tfg4, "Показания и возможности"): the indications, possibilities and
// polymorphisms of the chosen test in the scrolling text view; "Далее" closes it.
// Named controls: Label_hint, Memo_text, Button_next.
#include <QDialog>

namespace medorin::ui {
class ScrollingTextView;
}

namespace medorin::pgx {

class IndicationsWindow : public QDialog {
    Q_OBJECT
public:
    explicit IndicationsWindow(const QString& text, QWidget* parent = nullptr);
    ui::ScrollingTextView* textView() const { return m_text; }

private:
    ui::ScrollingTextView* m_text;
};

} // namespace medorin::pgx

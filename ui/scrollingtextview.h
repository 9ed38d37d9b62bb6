#pragma once
// The program's scrolling text view for long read-only texts (test indications, monographs):
// no word wrap, no caret. Holding the left button scrolls one line every delayScroll() ms,
// towards the end over the lower half of the view (pointer "CURSUP") and towards the beginning
// over the upper half ("CURSDOWN"). Up/Page Up and Down/Page Down scroll one line, Left/Right one
// character; other keys, the context menu and text selection do nothing.
#include <QPlainTextEdit>
#include <QTimer>

namespace medorin::ui {

class ScrollingTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ScrollingTextView(QWidget* parent = nullptr);

    int delayScroll() const { return m_timer.interval(); }
    void setDelayScroll(int milliseconds) { m_timer.setInterval(milliseconds); }

    // +1 (towards the end) over the lower half of the view, -1 over the upper half.
    int directionAt(const QPoint& viewportPos) const;
    // The pointer shown over that point: "CURSUP" or "CURSDOWN".
    QString cursorNameAt(const QPoint& viewportPos) const;
    bool isScrolling() const { return m_timer.isActive(); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void scrollLines(int lines);
    void updatePointer(const QPoint& viewportPos);
    QTimer m_timer;
    int m_direction = 1;
};

} // namespace medorin::ui

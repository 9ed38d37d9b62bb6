#pragma once
#include <QDialog>
#include <QStringList>

class QPushButton;
class QTextBrowser;

namespace medorin {
class Session;
}

namespace medorin::pgx {

// PgxAboutWindow (Tfg2, "Информация о фармакогенетике"): the pages fg1…fg5 with previous/next.
// Named controls: Panel_page, Button_prev, Button_next, exitButton.
class PgxAboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit PgxAboutWindow(Session& session, QWidget* parent = nullptr);
    int page() const { return m_page; }
    int pageCount() const { return int(m_pages.size()); }

private:
    void showPage(int page);
    QStringList m_pages;
    int m_page = 0;
    QTextBrowser* m_panel;
    QPushButton* m_prev;
    QPushButton* m_next;
};

} // namespace medorin::pgx

#pragma once
// A read-only panel that shows HTML text; pointing at or clicking a link shows its target in
// a message box instead of following it (the main window's tabs, help topics).
#include <QTextBrowser>

namespace medorin::ui {

class HtmlPanel : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlPanel(QWidget* parent = nullptr, bool showLinkOnHover = false);
};

} // namespace medorin::ui

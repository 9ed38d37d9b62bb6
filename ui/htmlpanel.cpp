#include "ui/htmlpanel.h"
#include "ui/prompts.h"

namespace medorin::ui {

HtmlPanel::HtmlPanel(QWidget* parent, bool showLinkOnHover) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { prompts().message(this, url.toString()); });
    if (showLinkOnHover)
        connect(this, qOverload<const QUrl&>(&QTextBrowser::highlighted), this, [this](const QUrl& url) {
            if (!url.isEmpty()) prompts().message(this, url.toString());
        });
}

} // namespace medorin::ui

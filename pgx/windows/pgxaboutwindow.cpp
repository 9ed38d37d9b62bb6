#include "pgx/windows/pgxaboutwindow.h"

#include "pgx/catalogue.h"
#include "session.h"
#include "ui/htmlpanel.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace medorin::pgx {

namespace {
QPushButton* navButton(QStyle::StandardPixmap icon, const QString& hint, const char* name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}
} // namespace

PgxAboutWindow::PgxAboutWindow(Session& session, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tfg2"));
    setWindowTitle(QStringLiteral("Информация о фармакогенетике"));
    m_panel = new ui::HtmlPanel(this);
    m_panel->setObjectName(QStringLiteral("Panel_page"));
    m_prev = navButton(QStyle::SP_ArrowBack, QStringLiteral("Назад"), "Button_prev", this);
    m_next = navButton(QStyle::SP_ArrowForward, QStringLiteral("Вперед"), "Button_next", this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_prev);
    bottom->addWidget(m_next);
    bottom->addStretch();
    bottom->addWidget(ui::newExitButton(this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panel, 1);
    layout->addLayout(bottom);
    resize(720, 520);

    m_pages = aboutPages(session.db());
    connect(m_prev, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    showPage(0);
}

void PgxAboutWindow::showPage(int page) {
    if (m_pages.isEmpty()) {
        m_panel->clear();
        m_prev->setEnabled(false);
        m_next->setEnabled(false);
        return;
    }
    m_page = std::clamp(page, 0, int(m_pages.size()) - 1);
    m_panel->setHtml(m_pages[m_page]);
    m_prev->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < m_pages.size());
}

} // namespace medorin::pgx

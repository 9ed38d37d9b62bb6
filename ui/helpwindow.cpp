#include "ui/widgets.h"
#include "ui/helpwindow.h"
#include "help.h"
#include "ui/guard.h"
#include "ui/htmlpanel.h"
#include "ui/modal.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace medorin::ui {

HelpWindow::HelpWindow(Db& db, QWidget* parent) : QDialog(parent), m_db(db) {
    setObjectName(QStringLiteral("Tf_help"));
    setWindowTitle(QStringLiteral("Справка"));
    setMinimumSize(130, 50);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_panel = new HtmlPanel(this);
    m_panel->setObjectName(QStringLiteral("HTMLViewer1"));
    layout->addWidget(m_panel, 1);
    layout->addWidget(newExitButton(this, QStringLiteral("Выход")), 0, Qt::AlignRight);
}

void HelpWindow::showEvent(QShowEvent* e) {
    // The topic is read again at every showing.
    guarded(this, QStringLiteral("Не удалось открыть справку"), [&] {
        const HelpTopic t = readHelpTopic(m_db, m_topic);
        resize(qMax(t.width, minimumWidth()), qMax(t.height, minimumHeight()));
        m_panel->setHtml(t.html);
    });
    QDialog::showEvent(e);
}

QString HelpWindow::shownHtml() const { return m_panel->toPlainText(); }

void showHelp(Db& db, int topic, QWidget* parent) {
    HelpWindow help(db, parent);
    help.setTopic(topic);
    execModal(help);
}

} // namespace medorin::ui

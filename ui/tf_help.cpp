#include "ui/widgets.h"
#include "ui/tf_help.h"
#include "help.h"
#include "ui/guard.h"
#include "ui/htmlpanel.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace medorin::ui {

Tf_help::Tf_help(Db& db, QWidget* parent) : QDialog(parent), m_db(db) {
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

void Tf_help::showEvent(QShowEvent* e) {
    // The topic is read again at every showing.
    guarded(this, QStringLiteral("Не удалось открыть справку"), [&] {
        const HelpTopic t = readHelpTopic(m_db, m_topic);
        resize(qMax(t.width, minimumWidth()), qMax(t.height, minimumHeight()));
        m_panel->setHtml(t.html);
    });
    QDialog::showEvent(e);
}

QString Tf_help::shownHtml() const { return m_panel->toPlainText(); }

void showHelp(Db& db, int topic, QWidget* parent) {
    Tf_help help(db, parent);
    help.setTopic(topic);
    help.exec();
}

} // namespace medorin::ui

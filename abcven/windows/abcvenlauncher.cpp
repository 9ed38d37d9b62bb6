#include "abcven/windows/abcvenlauncher.h"

#include "abcven/windows/consumptionentrywindow.h"
#include "abcven/windows/abcanalysiswindow.h"
#include "abcven/windows/consumptionviewwindow.h"
#include "abcven/windows/abcsettingswindow.h"
#include "abcven/windows/consumptionexchangewindow.h"
#include "session.h"
#include "ui/modal.h"
#include "ui/widgets.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace medorin::abcven {

AbcVenLauncher::AbcVenLauncher(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("Tabc1"));
    setWindowTitle(QStringLiteral("Проведение АВС анализа"));
    auto* layout = new QVBoxLayout(this);
    auto add = [&](const QString& caption, const char* name, auto slot) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumHeight(36);
        connect(b, &QPushButton::clicked, this, slot);
        layout->addWidget(b);
        return b;
    };
    add(QStringLiteral("Заполнение списка препаратов"), "fill", [this] { openEntry(); });
    add(QStringLiteral("Импорт - экспорт"), "importExport", [this] { openExchange(); });
    add(QStringLiteral("Проведение анализа"), "analysis", [this] { openAnalysis(); });
    add(QStringLiteral("Просмотр и коррекция"), "view", [this] { openView(); });
    add(QStringLiteral("Настройка АВС анализа"), "settings", [this] { openSettings(); });
    add(QStringLiteral("Выход"), "exit", [this] { accept(); });
    setFixedSize(360, sizeHint().height());
}

ConsumptionEntryWindow* AbcVenLauncher::entryWindow() {
    if (!m_entry) m_entry = new ConsumptionEntryWindow(m_session, this);
    return m_entry;
}

void AbcVenLauncher::openEntry() {
    ConsumptionEntryWindow* entry = entryWindow();
    entry->prepare();
    ui::whileHidden({this}, [&] { ui::execModal(*entry); });
}

void AbcVenLauncher::openExchange() {
    ui::whileHidden({this}, [&] { openConsumptionExchange(m_session, this); });
}

void AbcVenLauncher::openAnalysis() { openAbcAnalysis(m_session, this); }

void AbcVenLauncher::openView() {
    ConsumptionViewWindow view(m_session, this);
    view.setPeriod(QDate(QDate::currentDate().year(), 1, 1), QDate::currentDate());
    ui::execModal(view);
}

void AbcVenLauncher::openSettings() {
    AbcSettingsWindow settings(m_session, this);
    ui::execModal(settings);
}

} // namespace medorin::abcven

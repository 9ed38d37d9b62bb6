#include "desktop/databasestart.h"
#include "db/database.h"
#include "home.h"
#include "ui/modules.h"

#include <QMetaObject>

namespace medorin {

DatabaseStart::DatabaseStart(const Home& home, QObject* parent) : QObject(parent), m_home(home) {}

DatabaseStart::~DatabaseStart() {
    if (m_thread.joinable()) m_thread.join();
}

void DatabaseStart::start() { m_thread = std::thread([this] { run(); }); }

void DatabaseStart::run() {
    try {
        OpenResult opened = openDatabase(m_home, [this](const QString& table) {
            QMetaObject::invokeMethod(this, [this, table] { emit repairing(table); }, Qt::QueuedConnection);
        });
        m_created = opened.created;
        m_unrepaired = opened.unrepaired;
        m_facts = runStartUpSteps(*opened.db, m_home.setting(conf::DataKey1));
    } catch (const Error& e) {
        m_failure = e;
    } catch (const std::exception& e) {
        m_failure = Error(ErrorCode::Internal, QString::fromUtf8(e.what()));
    }
    // this thread's connection is closed; its part of the library goes with it
    Db::endThread();
    if (!m_moduleLibrary.isEmpty() && !ui::loadModuleLibrary(m_moduleLibrary, &m_moduleFailure) &&
        m_moduleFailure.isEmpty())
        m_moduleFailure = m_moduleLibrary;
    QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
}

} // namespace medorin

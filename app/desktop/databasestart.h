#pragma once
// The database side of a program start, off the window's thread: starts the embedded server (or
// connects to the configured one), creates the database on a first start, checks and repairs
// damaged tables, removes what crashed work left behind, and runs the start-up's database steps,
// all on a thread of its own with a connection of its own. The main window is meanwhile on the
// screen and answers; `finished` comes on the window's thread once everything is done (or failed).
#include "desktop/startup.h"
#include "error.h"

#include <QObject>
#include <QStringList>
#include <optional>
#include <thread>

namespace medorin {
class Home;

class DatabaseStart : public QObject {
    Q_OBJECT
public:
    explicit DatabaseStart(const Home& home, QObject* parent = nullptr);
    // Waits for the thread: the program cannot end while the server is half started.
    ~DatabaseStart() override;

    // Before start(): the thread loads the modules' library too (ui/modules.h).
    void loadModules(const QString& library) { m_moduleLibrary = library; }
    void start();

    // Read once `finished` has come.
    const std::optional<Error>& failure() const { return m_failure; } // the database could not be opened
    const QStringList& unrepaired() const { return m_unrepaired; }
    bool created() const { return m_created; }
    const StartUpFacts& facts() const { return m_facts; }
    const QString& moduleFailure() const { return m_moduleFailure; } // the loader's reason

signals:
    // A damaged table is being checked and repaired (that may take a while).
    void repairing(const QString& table);
    void finished();

private:
    void run();

    const Home& m_home;
    std::thread m_thread;
    std::optional<Error> m_failure;
    QStringList m_unrepaired;
    bool m_created = false;
    StartUpFacts m_facts;
    QString m_moduleLibrary;
    QString m_moduleFailure;
};

} // namespace medorin

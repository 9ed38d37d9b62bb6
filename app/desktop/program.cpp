#include "desktop/program.h"
#include "db/database.h"
#include "desktop/databasestart.h"
#include "desktop/mainwindow.h"
#include "desktop/repairnotice.h"
#include "home.h"
#include "session.h"
#include "ui/guard.h"
#include "ui/inputprobe.h"
#include "ui/modules.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

namespace medorin {

namespace {

// For the start-up benchmark: a mark, then the peak resident size so far, on standard output. The
// mark goes first, so that reading the size is not counted in the time of the mark.
void printMark(const char* mark) {
    std::printf("%s\n", mark);
    std::fflush(stdout);
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// Calls `then` once, after the window's first paint (or after a moment if no paint comes: a window
// started minimised). The database starts so: loading its library and starting the server compete
// with the first paint for the dynamic loader's lock and for both cores, and on a busy machine
// starting them together with the window doubled the time until the window answered.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> then) : QObject(window), m_then(std::move(then)) {
        window->installEventFilter(this);
        QTimer::singleShot(300, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_then)
            QMetaObject::invokeMethod(this, [this] { fire(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void fire() {
        if (!m_then) return;
        const std::function<void()> then = std::move(m_then);
        m_then = nullptr;
        then();
    }
    std::function<void()> m_then;
};

} // namespace

int runProgram(Home& home, ProgramOptions options) {
    int rc = 0;
    // The window's own connection, made once the server is up and kept across restarts.
    std::unique_ptr<Db> db;
    // A restart builds the main window again and runs the start-up sequence again in this
    // process, on the running database.
    bool restart = false;
    do {
        if (!options.moduleLibrary.isEmpty() && !restart) ui::expectModuleLibrary();
        Session session(home);
        MainWindow mainWindow(session);
        // The program ends when its main window closes, and only then (ui::configureApplication).
        QObject::connect(&mainWindow, &MainWindow::closed, qApp, &QCoreApplication::quit);
        if (options.quitWhenReady) new ui::InputProbe(&mainWindow, [] { printMark("shown"); });

        RepairNoticeWindow notice;
        DatabaseStart start(home);
        QObject::connect(&start, &DatabaseStart::repairing, &mainWindow, [&](const QString& table) { notice.show(table); });
        QObject::connect(&start, &DatabaseStart::finished, &mainWindow, [&] {
            if (QLabel* l = notice.label()) l->hide();
            if (!start.moduleFailure().isEmpty())
                ui::showError(&mainWindow, QStringLiteral("Не удалось загрузить модули программы"), start.moduleFailure());
            if (start.failure()) {
                mainWindow.databaseFailed(start.failure()->fullText());
                return;
            }
            try {
                if (!db) db = std::make_unique<Db>(dbSettingsFrom(home));
            } catch (const Error& e) {
                mainWindow.databaseFailed(e.fullText());
                return;
            }
            session.attach(*db);
            if (!start.unrepaired().isEmpty() && !restart)
                ui::showError(&mainWindow, QString(),
                              QStringLiteral("Не удалось восстановить повреждённые таблицы базы данных: ") +
                                  start.unrepaired().join(QStringLiteral(", ")) +
                                  QStringLiteral(". Работа с ними невозможна; обратитесь к администратору."));
            // false: the start-up ended in a restart, which has already left the loop
            if (!mainWindow.databaseReady(start.facts())) return;
            if (options.onReady) options.onReady(mainWindow);
            if (!options.quitWhenReady) return;
            printMark("ready");
            if (options.restarts-- > 0) {
                printMark("restart");
                ui::prompts().restart();
            } else {
                QCoreApplication::quit();
            }
        });
        if (ui::moduleLibraryPending()) start.loadModules(options.moduleLibrary);
        new AfterFirstPaint(&mainWindow, [&start] { start.start(); });
        mainWindow.show();
        rc = QApplication::exec();
        restart = ui::takeRestartRequest();
    } while (restart);
    return rc;
}

} // namespace medorin

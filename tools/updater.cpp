// run: the updater. The program starts it just before it ends; run waits until that process
// has gone, then starts the program again with the same arguments.
//   run --pid PID --program PATH [--workdir DIR] [-- ARGS...]
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>

static bool processAlive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList all = app.arguments().mid(1);
    const int sep = all.indexOf(QStringLiteral("--"));
    const QStringList own = sep >= 0 ? all.mid(0, sep) : all;
    const QStringList programArgs = sep >= 0 ? all.mid(sep + 1) : QStringList();
    auto option = [&](const QString& name) {
        const int i = own.indexOf(name);
        return i >= 0 && i + 1 < own.size() ? own[i + 1] : QString();
    };
    const qint64 pid = option(QStringLiteral("--pid")).toLongLong();
    const QString program = option(QStringLiteral("--program"));
    const QString workdir = option(QStringLiteral("--workdir"));
    if (program.isEmpty()) {
        std::fprintf(stderr, "run: --program is required\n");
        return 2;
    }
    // The embedded database must be closed before a new program opens it.
    QDeadlineTimer deadline(120000);
    while (processAlive(pid) && !deadline.hasExpired()) QThread::msleep(100);
    if (processAlive(pid)) {
        std::fprintf(stderr, "run: the program did not end\n");
        return 1;
    }
    if (!QProcess::startDetached(program, programArgs, workdir)) {
        std::fprintf(stderr, "run: cannot start the program\n");
        return 1;
    }
    return 0;
}

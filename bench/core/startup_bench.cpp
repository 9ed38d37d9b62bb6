// Start-up costs: launch to the main window shown on an existing home (against a minimal Qt
// Widgets program measured in the same run), first start creating the database, and the peak
// memory of the program once its main window is up.
#include "benchsmoke.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString bin(const char* name) { return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(name); }

QProcessEnvironment offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Runs a program to its end; returns its standard output.
QByteArray runToEnd(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(offscreen());
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// Time from starting the program until it reports its window shown; its exit is not counted.
QByteArray runUntilShown(benchmark::State& state, const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(offscreen());
    p.start(program, args);
    QByteArray out;
    while (!out.contains("shown") && p.waitForReadyRead(60000)) out += p.readAllStandardOutput();
    state.PauseTiming();
    p.waitForFinished(60000);
    out += p.readAllStandardOutput();
    state.ResumeTiming();
    return out;
}

void BM_LaunchMinimalQtWindow(benchmark::State& state) {
    for (auto _ : state) runUntilShown(state, bin("bench_minimal_window"), {});
}

void BM_LaunchMainWindowExistingHome(benchmark::State& state) {
    QTemporaryDir home;
    runToEnd(bin("medorin-cli"), {QStringLiteral("--home"), home.path(), QStringLiteral("init")});
    long long peakKb = 0;
    for (auto _ : state) {
        const QByteArray out = runUntilShown(state, bin("medorin"),
                                             {QStringLiteral("--home"), home.path(), QStringLiteral("--quit-after-show")});
        const int at = out.indexOf("VmHWM:");
        if (at >= 0) peakKb = out.mid(at + 6).trimmed().split(' ').first().toLongLong();
    }
    state.counters["peak_MB"] = double(peakKb) / 1024.0;
}

void BM_FirstStartCreatingTheDatabase(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        state.ResumeTiming();
        runToEnd(bin("medorin-cli"), {QStringLiteral("--home"), home.path(), QStringLiteral("init")});
        state.PauseTiming();
        home.remove();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_LaunchMinimalQtWindow)->Unit(benchmark::kMillisecond)->Iterations(medorin::benchsmoke::iterations(10));
BENCHMARK(BM_LaunchMainWindowExistingHome)->Unit(benchmark::kMillisecond)->Iterations(medorin::benchsmoke::iterations(10));
BENCHMARK(BM_FirstStartCreatingTheDatabase)->Unit(benchmark::kMillisecond)->Iterations(medorin::benchsmoke::iterations(3));

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return medorin::benchsmoke::runAll(argc, argv);
}

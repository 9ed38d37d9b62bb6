// Start-up costs, each against its baseline measured in the same iteration (the machine is shared,
// so only ratios within one run compare):
//   BM_StartExistingHome    main window on the screen and taking input ("shown": painted, and a
//                           key posted to it has arrived) against the least Qt Widgets program
//                           marked the same way: x_minimal (goal <= 2); ready_ms: until the
//                           database is up and the launch buttons are on; peak_MB at that point.
//   BM_FirstStart           a first start on an empty home until ready (the database created)
//                           against an ordinary start until ready: x_ordinary (goal <= 3).
//   BM_RestartInProcess     the restart after a new profile, a synchronization or a restore (main
//                           window built again, start-up sequence run again on the running
//                           server) until ready again: restart_ms (goal <= 1000) and x_ordinary
//                           against an ordinary start until ready.
#include "benchsmoke.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString bin(const char* name) { return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(name); }

QProcessEnvironment offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// One run of a program: the milliseconds from its start to each mark line it printed ("shown",
// "ready", "restart"; the last time a mark came), and the peak resident size it reported last.
struct Marks {
    QHash<QByteArray, double> at;
    QList<double> readyTimes; // every "ready", in order
    QList<double> restartTimes;
    double peakMb = 0;
    bool ok = false;
};

Marks runWithMarks(const QString& program, const QStringList& args) {
    Marks m;
    QProcess p;
    p.setProcessEnvironment(offscreen());
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    const auto take = [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith("VmHWM:")) {
                m.peakMb = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
                continue;
            }
            m.at[line] = now;
            if (line == "ready") m.readyTimes << now;
            if (line == "restart") m.restartTimes << now;
        }
    };
    while (p.waitForReadyRead(60000)) take();
    take();
    p.waitForFinished(60000);
    m.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return m;
}

QStringList homeArgs(const QString& home, QStringList more = {}) {
    return QStringList{QStringLiteral("--home"), home, QStringLiteral("--quit-when-ready")} + more;
}

bool initHome(const QString& home) {
    QProcess p;
    p.start(bin("medorin-cli"), {QStringLiteral("--home"), home, QStringLiteral("init")});
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

void BM_LaunchMinimalQtWindow(benchmark::State& state) {
    for (auto _ : state) {
        const Marks m = runWithMarks(bin("bench_minimal_window"), {});
        if (!m.at.contains("shown")) state.SkipWithError("the minimal window never said it was shown");
        state.SetIterationTime(m.at.value("shown") / 1000.0);
    }
}

void BM_StartExistingHome(benchmark::State& state) {
    QTemporaryDir home;
    if (!initHome(home.path())) {
        state.SkipWithError("medorin-cli init failed");
        return;
    }
    double shown = 0, ready = 0, minimal = 0, peak = 0;
    int n = 0;
    for (auto _ : state) {
        const Marks base = runWithMarks(bin("bench_minimal_window"), {});
        const Marks m = runWithMarks(bin("medorin"), homeArgs(home.path()));
        if (!m.ok || !m.at.contains("shown") || !m.at.contains("ready") || !base.at.contains("shown")) {
            state.SkipWithError("a start did not reach its marks");
            return;
        }
        state.SetIterationTime(m.at.value("shown") / 1000.0);
        shown += m.at.value("shown");
        ready += m.at.value("ready");
        minimal += base.at.value("shown");
        peak = std::max(peak, m.peakMb);
        ++n;
    }
    state.counters["shown_ms"] = shown / n;
    state.counters["minimal_ms"] = minimal / n;
    state.counters["x_minimal"] = shown / minimal;
    state.counters["ready_ms"] = ready / n;
    state.counters["peak_MB"] = peak;
}

void BM_FirstStart(benchmark::State& state) {
    QTemporaryDir existing;
    if (!initHome(existing.path())) {
        state.SkipWithError("medorin-cli init failed");
        return;
    }
    double first = 0, ordinary = 0;
    int n = 0;
    for (auto _ : state) {
        QTemporaryDir fresh;
        const Marks f = runWithMarks(bin("medorin"), homeArgs(fresh.path()));
        const Marks o = runWithMarks(bin("medorin"), homeArgs(existing.path()));
        if (!f.ok || !o.ok || !f.at.contains("ready") || !o.at.contains("ready")) {
            state.SkipWithError("a start did not reach its marks");
            return;
        }
        state.SetIterationTime(f.at.value("ready") / 1000.0);
        first += f.at.value("ready");
        ordinary += o.at.value("ready");
        ++n;
    }
    state.counters["first_ms"] = first / n;
    state.counters["ordinary_ms"] = ordinary / n;
    state.counters["x_ordinary"] = first / ordinary;
}

void BM_RestartInProcess(benchmark::State& state) {
    QTemporaryDir home;
    if (!initHome(home.path())) {
        state.SkipWithError("medorin-cli init failed");
        return;
    }
    const int restarts = medorin::benchsmoke::size(5, 1);
    double restart = 0, ordinary = 0;
    int n = 0;
    for (auto _ : state) {
        const Marks m = runWithMarks(bin("medorin"), homeArgs(home.path(), {QStringLiteral("--restarts"), QString::number(restarts)}));
        if (!m.ok || m.readyTimes.size() != restarts + 1 || m.restartTimes.size() != restarts) {
            state.SkipWithError("the restarts did not reach their marks");
            return;
        }
        // from the restart asked for to the window ready again
        double sum = 0;
        for (int i = 0; i < restarts; ++i) sum += m.readyTimes[i + 1] - m.restartTimes[i];
        state.SetIterationTime(sum / restarts / 1000.0);
        restart += sum / restarts;
        ordinary += m.readyTimes[0];
        ++n;
    }
    state.counters["restart_ms"] = restart / n;
    state.counters["ordinary_ms"] = ordinary / n;
    state.counters["x_ordinary"] = restart / ordinary;
}

} // namespace

BENCHMARK(BM_LaunchMinimalQtWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(medorin::benchsmoke::iterations(10));
BENCHMARK(BM_StartExistingHome)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(medorin::benchsmoke::iterations(10));
BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(medorin::benchsmoke::iterations(3));
BENCHMARK(BM_RestartInProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(medorin::benchsmoke::iterations(3));

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return medorin::benchsmoke::runAll(argc, argv);
}

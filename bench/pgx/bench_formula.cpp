// The formula engine against Free Pascal (fpc -O2) and CPython running the same algorithms,
// measured in the same run: a numeric loop with a function call, a string-building loop, and a
// typical formula compiled and run as the data entry window does.
#include "core/textformat.h"
#include "pgx/testformula.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "benchsmoke.h"

#include <benchmark/benchmark.h>
#include <map>
#include <sys/resource.h>
#include <time.h>

using namespace medorin::pgx;

namespace {

QString benchFile(const QString& name, const char* dir = PGX_BENCH_DIR) {
    QFile f(QString::fromUtf8(dir) + u'/' + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(name));
    return QString::fromUtf8(f.readAll());
}

// CPU seconds (user + system), so that other load on the machine does not skew the ratios.
double childrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double timeProcess(const QString& program, const QStringList& args) {
    QProcess p;
    const double before = childrenCpu();
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return 0;
    return childrenCpu() - before;
}

// Seconds of the same program compiled by fpc -O2 (0 when fpc is missing).
double fpcSeconds(const QString& name, QTemporaryDir& dir) {
    const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
    if (fpc.isEmpty()) return 0;
    QString src = benchFile(name + QStringLiteral(".pas"));
    const qsizetype end = src.lastIndexOf(QRegularExpression(QStringLiteral("\\bend\\s*\\.")));
    src.insert(end, QStringLiteral("  WriteLn(TestFunction);\n"));
    src.replace(QRegularExpression(QStringLiteral("(program \\w+;)")), QStringLiteral("\\1\nuses SysUtils;"));
    QFile f(dir.filePath(name + QStringLiteral(".pas")));
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write((QStringLiteral("{$mode delphi}{$H+}\n") + src).toUtf8());
    f.close();
    QProcess c;
    c.setWorkingDirectory(dir.path());
    c.start(fpc, {QStringLiteral("-O2"), name + QStringLiteral(".pas")});
    if (!c.waitForFinished(120000) || c.exitCode() != 0) return 0;
    double best = 1e9;
    for (int k = 0; k < 3; ++k) best = std::min(best, timeProcess(dir.filePath(name), {}));
    return best;
}

double pythonSeconds(const QString& name) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) return 0;
    return timeProcess(python, {QStringLiteral(PGX_BENCH_DIR "/") + name + QStringLiteral(".py")});
}

struct Baseline {
    double fpc = 0;
    double python = 0;
};
std::map<QString, Baseline> g_baselines;

void runProgram(benchmark::State& state, const QString& name) {
    ScriptEngine engine;
    engine.setSource(benchFile(name + QStringLiteral(".pas")));
    registerHostFunctions(engine);
    engine.setStepLimit(1'000'000'000);
    if (!engine.compile()) {
        state.SkipWithError(qPrintable(engine.messagesText()));
        return;
    }
    double seconds = 0;
    int runs = 0;
    for (auto _ : state) {
        const double start = threadCpu();
        QVariant result;
        if (!engine.runMain() || !engine.call(QStringLiteral("TestFunction"), {}, &result)) {
            state.SkipWithError(qPrintable(engine.errorText()));
            return;
        }
        benchmark::DoNotOptimize(result);
        seconds += threadCpu() - start;
        ++runs;
    }
    const double perRun = seconds / runs;
    const Baseline& b = g_baselines[name];
    if (b.fpc > 0) state.counters["x_fpc"] = perRun / b.fpc;
    if (b.python > 0) state.counters["x_python"] = perRun / b.python;
    state.counters["fpc_s"] = b.fpc;
    state.counters["python_s"] = b.python;
}

void BM_NumericLoop(benchmark::State& state) { runProgram(state, QStringLiteral("numeric")); }
void BM_StringLoop(benchmark::State& state) { runProgram(state, QStringLiteral("strings")); }

// A test formula of about fifty lines, compiled and run as for one press of "Далее".
void BM_TypicalFormula(benchmark::State& state) {
    const QString src = benchFile(QStringLiteral("warfarin.pas"), PGX_FORMULAS_DIR);
    for (auto _ : state) {
        medorin::setDecimalSeparator(u','); // as at start-up: the formula's FormatDot switches it
        const FormulaOutcome out = runTestFormula(src, {QStringLiteral("60"), QStringLiteral("170"), QStringLiteral("72,5"),
                                                        QStringLiteral("*1/*3"), QStringLiteral("G/A"), QStringLiteral("нет")});
        if (out.status != FormulaOutcome::Status::Ok) {
            state.SkipWithError(qPrintable(out.text));
            return;
        }
        benchmark::DoNotOptimize(out);
    }
}

} // namespace

BENCHMARK(BM_NumericLoop)->Unit(benchmark::kMillisecond)->Iterations(medorin::benchsmoke::iterations(3));
BENCHMARK(BM_StringLoop)->Unit(benchmark::kMillisecond)->Iterations(medorin::benchsmoke::iterations(3));
BENCHMARK(BM_TypicalFormula)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // the baselines (Free Pascal, Python) are measured for real runs only
    if (!medorin::benchsmoke::smoke())
        for (const char* name : {"numeric", "strings"}) {
            const QString n = QString::fromLatin1(name);
            g_baselines[n] = {fpcSeconds(n, dir), pythonSeconds(n)};
        }
    return medorin::benchsmoke::runAll(argc, argv);
}

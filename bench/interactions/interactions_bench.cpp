// The interaction check of a list of 30 drugs against a generated table of 10^5 rows (pairs in
// both orders, groups, synonyms, notes; the delivered P450 data):
//   BM_Check/warm     — the check as the command and the medication review make it: the 30 names
//                       typed in lower case, each added as "Добавить" adds it, then "Рассчитать",
//                       with the index already read (goal <= 10 ms);
//   BM_Check/cold     — the same with a new checker: the first check after start, the tables
//                       read and decoded first (goal <= 100 ms).
//                       Counters: ms (wall), cpu_ms (this thread, where the embedded server runs
//                       too), x_goal (ms / goal, <= 1 is met) and x_server: against the same check
//                       done the server's way (cells decoded by DECODE(), the list sorted through
//                       `vrem`, the checksum asked at every add), measured alternately in the same
//                       loop;
//   BM_Calculate      — "Рассчитать" alone with the decoded index already read;
//   BM_CalculateCold  — the same with the index read and decoded first (a changed table);
//   BM_Literal        — the pair and note lines found the literal way, one query per pair and per
//                       entry, each reading and decoding the table (the P450 part, the same in
//                       both, left out: the ratio is a lower bound).
// The ratios literal / calculate are printed after the run, with a check that both ways give
// the same pair lines. Usage: bench_interactions [--benchmark_filter=...]
#include "db/database.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "home.h"
#include "interactions/interactionchecker.h"
#include "interactions/typednames.h"

#include "benchsmoke.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

using namespace medorin;
using namespace medorin::interactions;

namespace {

const int TableRows = medorin::benchsmoke::size(100000, 2000);
constexpr int ListSize = 30;

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<Home> home;
    std::unique_ptr<Db> db;
    QString key;
    QStringList list;
    std::map<std::string, double> msPerRun;
};

void generate(Bench& b) {
    Db& db = *b.db;
    QStringList names;
    for (const Row& r : db.query(QStringLiteral("SELECT DECODE(LS, ?) FROM p450_1"), {b.key}))
        names << r.text(0);
    const int real = int(names.size());
    for (int i = 0; i < 2000; ++i) names << QStringLiteral("Препарат-%1").arg(i, 4, 10, QLatin1Char('0'));
    QStringList groups;
    for (int i = 0; i < 100; ++i) groups << QStringLiteral("Группа препаратов %1").arg(i, 3, 10, QLatin1Char('0'));
    const QStringList all = names + groups;

    QRandomGenerator rng(20240601);
    auto pick = [&](const QStringList& from) { return from[int(rng.bounded(quint32(from.size())))]; };
    const QString& k = b.key;
    auto row = [&](const QString& m1, const QString& m2, const QString& e, const QString& p4) {
        return bindSql(QStringLiteral("(ENCODE(?,?),ENCODE(?,?),ENCODE(?,?),ENCODE(?,?))"), {m1, k, m2, k, e, k, p4, k});
    };
    QStringList values;
    auto flush = [&](bool force) {
        if (values.isEmpty() || (!force && values.size() < 2000)) return;
        db.exec(QStringLiteral("INSERT INTO vzaumod2 (mnn1, mnn2, effect, pole4) VALUES ") + values.join(u','));
        values.clear();
    };
    db.exec(QStringLiteral("DELETE FROM vzaumod2"));
    int rows = 0;
    for (const QString& n : names) {
        values << row(n, QStringLiteral("$"), QString(), pick(groups));
        values << row(n, QStringLiteral("-"), QStringLiteral("Особое предупреждение о препарате %1.").arg(n),
                      QStringLiteral("*"));
        values << row(QStringLiteral("Торговое название %1").arg(n), QStringLiteral("*"), QString(), n);
        rows += 3;
    }
    for (int pair = 0; rows < TableRows; ++pair, rows += 2) {
        const QString a = pick(all), c = pick(all);
        const QString effect = QStringLiteral("Взаимодействие № %1: изменение концентрации и эффекта, риск "
                                              "нежелательных реакций; контроль состояния и коррекция дозы.")
                                   .arg(pair);
        values << row(a, c, effect, QString()) << row(c, a, effect, QString());
        flush(false);
    }
    flush(true);
    // 10 drugs with P450 data, 20 generated ones and their groups come into the list
    for (int i = 0; b.list.size() < 10; ++i) b.list << names[(i * 7) % real];
    while (b.list.size() < ListSize) b.list << pick(names.mid(real));
    b.list.removeDuplicates();
}

Bench& bench() {
    static Bench b;
    if (!b.db) {
        b.home = std::make_unique<Home>(b.dir.path());
        b.home->lockExclusive();
        b.db = openDatabase(*b.home).db;
        b.key = b.home->setting(conf::DataKey1);
        generate(b);
    }
    return b;
}

// Wall milliseconds per run, recorded for the ratios.
template <typename F>
void timed(benchmark::State& state, const char* name, F&& run) {
    Bench& b = bench();
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        run(b);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    b.msPerRun[name] = total / runs;
    state.counters["rows"] = TableRows;
    state.counters["drugs"] = double(b.list.size());
}

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

const AddPrompts answerYes{[](const QString&) { return true; }, [](const QString&) {}};

// The check of the typed list: (wall ms, thread CPU ms), and the result.
std::pair<double, double> checkOnce(InteractionChecker& checker, const QStringList& typed, TypedNamesCheck& out) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = threadSeconds();
    out = checkTypedNames(checker, typed, answerYes);
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
            (threadSeconds() - c0) * 1000};
}

void BM_Check(benchmark::State& state) {
    Bench& b = bench();
    const bool cold = state.range(0) == 1;
    const double goal = cold ? 100 : 10;
    QStringList typed;
    for (const QString& name : b.list) typed << name.toLower();
    auto fast = std::make_unique<InteractionChecker>(*b.db, b.key);
    auto server = std::make_unique<InteractionChecker>(*b.db, b.key);
    server->useServerPaths(true);
    TypedNamesCheck a, s;
    checkOnce(*fast, typed, a);
    checkOnce(*server, typed, s);
    if (a.lines != s.lines || a.list != s.list) state.SkipWithError("the in-memory check differs from the server's");
    if (a.list.size() < ListSize) state.SkipWithError("the typed names did not all come into the list");
    double ms = 0, cpu = 0, serverMs = 0;
    int runs = 0;
    for (auto _ : state) {
        if (cold) {
            fast = std::make_unique<InteractionChecker>(*b.db, b.key);
            server = std::make_unique<InteractionChecker>(*b.db, b.key);
            server->useServerPaths(true);
        }
        const auto [wall, thread] = checkOnce(*fast, typed, a);
        state.SetIterationTime(wall / 1000);
        ms += wall;
        cpu += thread;
        serverMs += checkOnce(*server, typed, s).first;
        ++runs;
    }
    state.counters["ms"] = ms / runs;
    state.counters["cpu_ms"] = cpu / runs;
    state.counters["x_goal"] = ms / runs / goal;
    state.counters["x_server"] = ms / serverMs;
    state.counters["rows"] = TableRows;
    state.counters["drugs"] = double(a.list.size());
    b.msPerRun[cold ? "check cold" : "check warm"] = ms / runs;
    b.msPerRun[cold ? "server cold" : "server warm"] = serverMs / runs;
}
BENCHMARK(BM_Check)->ArgName("cold")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Calculate(benchmark::State& state) {
    InteractionChecker checker(*bench().db, bench().key);
    checker.calculate(bench().list);
    timed(state, "calculate", [&](Bench& b) { benchmark::DoNotOptimize(checker.calculate(b.list)); });
}
BENCHMARK(BM_Calculate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CalculateCold(benchmark::State& state) {
    timed(state, "cold", [](Bench& b) {
        InteractionChecker checker(*b.db, b.key);
        benchmark::DoNotOptimize(checker.calculate(b.list));
    });
}
BENCHMARK(BM_CalculateCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Literal(benchmark::State& state) {
    timed(state, "literal", [](Bench& b) {
        InteractionChecker checker(*b.db, b.key);
        QStringList lines = checker.pairLinesByQueries(b.list);
        for (const QString& e : b.list) {
            const QString note = b.db->scalar(QStringLiteral("SELECT DECODE(effect, ?) FROM vzaumod2 WHERE "
                                                             "LEFT(DECODE(mnn1, ?), CHAR_LENGTH(?)) = ? AND "
                                                             "DECODE(pole4, ?) = \"*\" LIMIT 1"),
                                              {b.key, b.key, e, e, b.key});
            if (!note.isEmpty()) lines << QString() << NotePrefix + note;
        }
        benchmark::DoNotOptimize(lines);
    });
}
BENCHMARK(BM_Literal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(medorin::benchsmoke::iterations(2));

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rc = medorin::benchsmoke::runAll(argc, argv);
    Bench& b = bench();
    if (rc != 0 || medorin::benchsmoke::smoke()) {
        b.db.reset(); // the embedded server goes before exit-time destructors run
        Db::stopEmbedded();
        return rc;
    }

    InteractionChecker checker(*b.db, b.key);
    QStringList fast;
    for (const QString& line : checker.calculate(b.list)) {
        if (!line.startsWith(QStringLiteral("- "))) break;
        fast << line;
    }
    const bool same = fast == checker.pairLinesByQueries(b.list);
    std::printf("pair lines: %lld, same as one query per pair: %s\n", qint64(fast.size()), same ? "yes" : "NO");
    const auto& ms = b.msPerRun;
    for (const char* kind : {"warm", "cold"})
        if (ms.count(std::string("check ") + kind))
            std::printf("check %s: %.1f ms (goal <= %d ms), the server's way %.1f ms (x %.2f)\n", kind,
                        ms.at(std::string("check ") + kind), kind[0] == 'w' ? 10 : 100, ms.at(std::string("server ") + kind),
                        ms.at(std::string("check ") + kind) / ms.at(std::string("server ") + kind));
    if (ms.count("literal") && ms.count("calculate"))
        std::printf("literal / calculate (index read): %.0f x\n", ms.at("literal") / ms.at("calculate"));
    if (ms.count("literal") && ms.count("cold"))
        std::printf("literal / calculate (index read first): %.1f x\n", ms.at("literal") / ms.at("cold"));
    std::fflush(stdout);
    // The embedded server must go before exit-time destructors run.
    b.db.reset();
    Db::stopEmbedded();
    return same ? 0 : 1;
}

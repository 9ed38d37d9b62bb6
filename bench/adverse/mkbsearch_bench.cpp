// The ICD-10 search of the dictionary search dialog, one call per keystroke as the dialog makes
// it (over the classifier held in memory, core/icdindex.h), over the whole delivered classifier
// (15 038 rows):
//   BM_OpenWhole            — the baseline: the whole classifier, as the dialog loads it when opened;
//   BM_KeystrokeName/N      — the disease-name search after N typed letters of real words;
//   BM_KeystrokeCode/N      — the code-prefix search after N typed characters;
//   BM_Picker               — the consultation's picker (IcdQuery), every prefix of the words and
//                             codes typed, by name (holding, beginning with) and by code.
// Counters: cpu_ms per keystroke, x_statement (against the same search by its statement,
// measured alternately in the same loop) and worst_ms. Times are CPU seconds of the calling
// thread (the embedded server runs in it). Goal: every keystroke ≤ 20 ms. After the run the
// ratios keystroke / whole classifier and the goal check are printed.
// MEDORIN_BENCH_SMOKE=1: each benchmark runs once on the first 500 rows (a check that it runs).
#include "adverse/dictionarysearch.h"
#include "benchsupport.h"
#include "consult/icdsearch.h"
#include "db/db.h"
#include "icdindex.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <map>
#include <memory>

using namespace medorin;
using namespace medorin::adverse;

namespace {

using medorin::benchsmoke::smoke;

struct Bench : abcven::benchsupport::TempHome {
    std::map<std::string, double> ms; // mean milliseconds per call, by benchmark
    double worst = 0;                 // the slowest single keystroke, milliseconds
    std::unique_ptr<IcdIndex> index;
};

Bench& bench() {
    static Bench b;
    if (!b.db) {
        b.open();
        if (smoke()) b.db->exec(QStringLiteral("DELETE FROM mkb_list WHERE id > 500"));
        b.index = std::make_unique<IcdIndex>(*b.db);
        b.index->ready();
    }
    return b;
}

using abcven::benchsupport::threadSeconds;

// Words a user types for common diagnoses; each prefix is one keystroke.
const QStringList Words{QStringLiteral("пневмония"), QStringLiteral("гипертензия"), QStringLiteral("крапивница"),
                        QStringLiteral("инфаркт"), QStringLiteral("диабет")};
const QStringList Codes{QStringLiteral("J18.9"), QStringLiteral("I10"), QStringLiteral("L50.0"),
                        QStringLiteral("I21.0"), QStringLiteral("E11.9")};

// work(db, byStatement) runs one keystroke's search and gives its row count.
template <typename Work>
void measure(benchmark::State& state, const std::string& name, int keystrokes, Work work) {
    Db& db = *bench().db;
    double seconds = 0, statementSeconds = 0;
    qint64 calls = 0, rows = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        rows += work(db, false);
        const double took = threadSeconds() - start;
        seconds += took;
        bench().worst = std::max(bench().worst, took * 1000 / keystrokes);
        const double s2 = threadSeconds();
        work(db, true);
        statementSeconds += threadSeconds() - s2;
        ++calls;
    }
    state.counters["rows"] = double(rows) / double(calls);
    state.counters["cpu_ms"] = seconds * 1000 / double(calls) / keystrokes;
    state.counters["x_statement"] = seconds / statementSeconds;
    state.counters["worst_ms"] = bench().worst;
    bench().ms[name] = seconds * 1000 / double(calls) / keystrokes;
}

void BM_OpenWhole(benchmark::State& state) {
    measure(state, "whole", 1, [](Db& db, bool statement) {
        return (statement ? searchDictionary(db, SearchPurpose::Mkb, QString()) : searchDiseaseName(db, *bench().index, QString())).size();
    });
}

void BM_KeystrokeName(benchmark::State& state) {
    const int letters = int(state.range(0));
    measure(state, "name/" + std::to_string(letters), int(Words.size()), [letters](Db& db, bool statement) {
        qsizetype rows = 0;
        for (const QString& w : Words)
            rows += (statement ? searchDictionary(db, SearchPurpose::Mkb, w.left(letters))
                               : searchDiseaseName(db, *bench().index, w.left(letters)))
                        .size();
        return rows / Words.size();
    });
}

void BM_KeystrokeCode(benchmark::State& state) {
    const int chars = int(state.range(0));
    measure(state, "code/" + std::to_string(chars), int(Codes.size()), [chars](Db& db, bool statement) {
        qsizetype rows = 0;
        for (const QString& c : Codes)
            rows += (statement ? searchDiseaseCode(db, c.left(chars)) : searchDiseaseCode(db, *bench().index, c.left(chars))).size();
        return rows / Codes.size();
    });
}

// The consultation's picker: one query kept between keystrokes, as the window keeps it.
void BM_Picker(benchmark::State& state) {
    int keystrokes = 0;
    for (const QString& w : Words) keystrokes += 2 * int(w.size());
    for (const QString& c : Codes) keystrokes += int(c.size());
    consult::IcdQuery query;
    measure(state, "picker", keystrokes, [&](Db& db, bool statement) {
        qsizetype rows = 0;
        auto run = [&] { rows += (statement ? query.runByStatement(db) : query.run(db)).size(); };
        for (const QString& w : Words)
            for (qsizetype n = 1; n <= w.size(); ++n)
                for (bool atBeginning : {false, true}) {
                    query.searchName(w.left(n), atBeginning);
                    run();
                }
        for (const QString& c : Codes)
            for (qsizetype n = 1; n <= c.size(); ++n) {
                query.searchCode(c.left(n));
                run();
            }
        return rows;
    });
}

void configure(benchmark::internal::Benchmark* b) {
    if (smoke()) b->Iterations(1);
}

BENCHMARK(BM_OpenWhole)->Apply(configure);
BENCHMARK(BM_KeystrokeName)->Arg(1)->Arg(3)->Arg(6)->Apply(configure);
BENCHMARK(BM_KeystrokeCode)->Arg(1)->Arg(3)->Arg(5)->Apply(configure);
BENCHMARK(BM_Picker)->Apply(configure);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rc = benchsmoke::runAll(argc, argv);
    const auto& ms = bench().ms;
    const auto whole = ms.find("whole");
    double worst = 0;
    for (const auto& [name, value] : ms) {
        if (name == "whole") continue;
        worst = std::max(worst, value);
        if (whole != ms.end() && whole->second > 0)
            std::printf("%-10s %8.3f ms per keystroke, %.2f x the whole classifier\n", name.c_str(), value,
                        value / whole->second);
    }
    worst = std::max(worst, bench().worst);
    std::printf("worst keystroke %.3f ms: goal <= 20 ms %s%s\n", worst, worst <= 20 ? "met" : "NOT met",
                smoke() ? " (smoke run on 500 rows)" : "");
    std::fflush(stdout);
    bench().index.reset();
    bench().db.reset();
    Db::stopEmbedded();
    return rc;
}

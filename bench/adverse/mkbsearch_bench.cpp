// The ICD-10 search of the dictionary search dialog, one call per keystroke as the dialog makes
// it, over the whole delivered classifier (15 038 rows):
//   BM_OpenWhole            — the baseline: the whole classifier, as the dialog loads it when opened;
//   BM_KeystrokeName/N      — the disease-name search after N typed letters of real words;
//   BM_KeystrokeCode/N      — the code-prefix search after N typed characters.
// Times are CPU seconds of the calling thread (the embedded server runs in it). Goal: a keystroke
// ≤ 20 ms. After the run the ratios keystroke / whole classifier and the goal check are printed.
// MEDORIN_BENCH_SMOKE=1: each benchmark runs once on the first 500 rows (a check that it runs).
#include "adverse/dictionarysearch.h"
#include "benchsupport.h"
#include "db/db.h"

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
};

Bench& bench() {
    static Bench b;
    if (!b.db) {
        b.open();
        if (smoke()) b.db->exec(QStringLiteral("DELETE FROM mkb_list WHERE id > 500"));
    }
    return b;
}

using abcven::benchsupport::threadSeconds;

// Words a user types for common diagnoses; each prefix is one keystroke.
const QStringList Words{QStringLiteral("пневмония"), QStringLiteral("гипертензия"), QStringLiteral("крапивница"),
                        QStringLiteral("инфаркт"), QStringLiteral("диабет")};
const QStringList Codes{QStringLiteral("J18.9"), QStringLiteral("I10"), QStringLiteral("L50.0"),
                        QStringLiteral("I21.0"), QStringLiteral("E11.9")};

template <typename Work>
void measure(benchmark::State& state, const std::string& name, Work work) {
    Db& db = *bench().db;
    double seconds = 0;
    qint64 calls = 0, rows = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        rows += work(db);
        seconds += threadSeconds() - start;
        ++calls;
    }
    state.counters["rows"] = double(rows) / double(calls);
    state.counters["cpu_ms"] = seconds * 1000 / double(calls);
    bench().ms[name] = seconds * 1000 / double(calls);
}

void BM_OpenWhole(benchmark::State& state) {
    measure(state, "whole", [](Db& db) { return searchDictionary(db, SearchPurpose::Mkb, QString()).size(); });
}

void BM_KeystrokeName(benchmark::State& state) {
    const int letters = int(state.range(0));
    measure(state, "name/" + std::to_string(letters), [letters](Db& db) {
        qsizetype rows = 0;
        for (const QString& w : Words) rows += searchDictionary(db, SearchPurpose::Mkb, w.left(letters)).size();
        return rows / Words.size();
    });
    bench().ms["name/" + std::to_string(letters)] /= double(Words.size());
}

void BM_KeystrokeCode(benchmark::State& state) {
    const int chars = int(state.range(0));
    measure(state, "code/" + std::to_string(chars), [chars](Db& db) {
        qsizetype rows = 0;
        for (const QString& c : Codes) rows += searchDiseaseCode(db, c.left(chars)).size();
        return rows / Codes.size();
    });
    bench().ms["code/" + std::to_string(chars)] /= double(Codes.size());
}

void configure(benchmark::internal::Benchmark* b) {
    if (smoke()) b->Iterations(1);
}

BENCHMARK(BM_OpenWhole)->Apply(configure);
BENCHMARK(BM_KeystrokeName)->Arg(1)->Arg(3)->Arg(6)->Apply(configure);
BENCHMARK(BM_KeystrokeCode)->Arg(1)->Arg(3)->Arg(5)->Apply(configure);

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
    std::printf("worst keystroke %.3f ms: goal <= 20 ms %s%s\n", worst, worst <= 20 ? "met" : "NOT met",
                smoke() ? " (smoke run on 500 rows)" : "");
    std::fflush(stdout);
    bench().db.reset();
    Db::stopEmbedded();
    return rc;
}

// The trade-name search of the entry window, one call per keystroke as the window makes it
// (RegisterSearch::searchTrade), on a generated register of 5·10^4 certificates plus 10^5
// consumption lines (the search also reads the names already entered). Prefixes are real: the
// first letters of trade names the generator wrote (inventedName), typed in lower case as a user
// would, so the capitalising round trip is part of every keystroke.
//   BM_Keystroke/letters:N   — one keystroke with N letters typed, averaged over 40 names;
//                              x_decode_scan: against the same search decoding every
//                              certificate (no use of the index), measured in the same run.
//   BM_TypeWholeName         — names typed letter by letter: mean and worst keystroke.
//   BM_Misspelt              — a prefix nobody has: the grid stays empty and the register is
//                              asked again for the notice.
// Times are CPU seconds of the calling thread (the embedded server runs in it). Goal: ≤ 30 ms.
#include "abcvendata.h"
#include "db/likepattern.h"
#include "abcven/register.h"
#include "db/database.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "home.h"
#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace medorin;
using namespace medorin::abcven;
using medorin::abcven::benchsupport::secondsOf;
using medorin::abcven::benchsupport::typed;

namespace {

constexpr int kCertificates = 50000;
constexpr quint32 kSeed = 1;

struct Bench : benchsupport::TempHome {
    QStringList names; // trade names as the register holds them
};

Bench& bench() {
    static Bench b;
    if (!b.db) {
        b.open();
        data::generateRegister(*b.db, b.key, kCertificates, kSeed, true);
        data::generateConsumption(*b.db, medorin::benchsmoke::size(100000, 2000));
        // The generator names certificate n's trade name inventedName(seed + 1000 + n / inns % 8, n % inns).
        const int inns = kCertificates / 25;
        for (int i = 0; i < 40; ++i)
            b.names << data::inventedName(kSeed + 1000u + quint32(i % 8), (i * 97) % inns);
    }
    return b;
}

// The same result without the index: every certificate's name decoded and compared.
QStringList decodingScan(Db& db, const QString& key, const QString& prefix) {
    const QString like = likePrefix(prefix);
    QStringList out;
    for (const Row& r : db.query(QStringLiteral("SELECT n FROM (SELECT CONVERT(REPLACE(DECODE(`6_torg`, ?), '®', '') USING cp1251) "
                                                "AS n FROM `main_s` WHERE CONVERT(REPLACE(DECODE(`6_torg`, ?), '®', '') USING "
                                                "cp1251) LIKE ? ESCAPE '!' GROUP BY n UNION SELECT DISTINCT `Name_torg` FROM `abc_ven` "
                                                "WHERE `Name_torg` LIKE ? ESCAPE '!') t ORDER BY n"),
                                 {key, key, like, like}))
        out << r.text(0);
    return out;
}

void BM_Keystroke(benchmark::State& state) {
    Bench& b = bench();
    RegisterSearch search(*b.db, b.key);
    const int letters = int(state.range(0));
    SearchOptions options;
    options.validOnly = state.range(1) != 0;
    double searchTime = 0, scanTime = 0;
    qint64 found = 0, keystrokes = 0;
    for (auto _ : state) {
        double s = 0;
        for (const QString& name : b.names) {
            s += secondsOf([&] { found += search.searchTrade(typed(name, letters), options).names.size(); });
            ++keystrokes;
        }
        state.SetIterationTime(s / double(b.names.size()));
        searchTime += s;
        if (!options.validOnly) // the scan baseline has no validity filter
            for (const QString& name : b.names)
                scanTime += secondsOf([&] { decodingScan(*b.db, b.key, search.capitalised(typed(name, letters))); });
    }
    state.counters["names_found"] = double(found) / double(keystrokes);
    if (scanTime > 0) state.counters["x_decode_scan"] = searchTime / scanTime;
}

void BM_TypeWholeName(benchmark::State& state) {
    Bench& b = bench();
    RegisterSearch search(*b.db, b.key);
    double total = 0, worst = 0;
    qint64 keystrokes = 0;
    for (auto _ : state) {
        double s = 0;
        for (const QString& name : b.names)
            for (int letters = 1; letters <= name.size(); ++letters) {
                const double k = secondsOf([&] { search.searchTrade(typed(name, letters), {}); });
                worst = std::max(worst, k);
                s += k;
                ++keystrokes;
            }
        total += s;
        state.SetIterationTime(s);
    }
    state.counters["mean_ms"] = total / double(keystrokes) * 1000;
    state.counters["worst_ms"] = worst * 1000;
}

void BM_Misspelt(benchmark::State& state) {
    Bench& b = bench();
    RegisterSearch search(*b.db, b.key);
    for (auto _ : state) {
        const double s = secondsOf([&] {
            if (search.searchTrade(QStringLiteral("щщъ"), {}).notice.isEmpty()) state.SkipWithError("names found");
        });
        state.SetIterationTime(s);
    }
}

} // namespace

BENCHMARK(BM_Keystroke)
    ->ArgsProduct({{1, 2, 3, 5, 8}, {0, 1}})
    ->ArgNames({"letters", "valid_only"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(medorin::benchsmoke::iterations(3));
BENCHMARK(BM_TypeWholeName)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Misspelt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(medorin::benchsmoke::iterations(20));

int main(int argc, char** argv) { return benchsupport::runBenchmarks(argc, argv); }

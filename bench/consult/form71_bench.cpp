// Form 71 (section III) for a year of consultation records: 10^5 cases with one to three ICD-10
// codes each (about 2·10^5 statistics rows), spread over 2024. Measured (CPU seconds of the calling
// thread, which runs the embedded server's work):
//   BM_Form71/short, BM_Form71/full — the program's statement (goal: <= 1 s);
//   BM_Floor                         — one scan summing the counters of the period (the floor);
//   BM_Literal/short                 — the statement joined row by row as first designed (mkb_494
//                                      RIGHT JOIN the period's rows ON SUBSTRING_INDEX(...)), the
//                                      baseline; the full format's LEFT JOIN form compares every
//                                      category with every row and is measured in smoke mode only.
// After the run the ratios are printed, with a check that both statements give the same lines.
// MEDORIN_BENCH_SMOKE=1: 1000 cases, one iteration each (a quick check that everything runs).
#include "consult/form71.h"
#include "db/database.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <cstdio>
#include <map>

using namespace medorin;
using namespace medorin::consult;
using medorin::abcven::benchsupport::secondsOf;

namespace {

bool smoke() { return qEnvironmentVariable("MEDORIN_BENCH_SMOKE") == QStringLiteral("1"); }
int cases() { return smoke() ? 1000 : 100000; }
const QDate From(2024, 1, 1), To(2024, 12, 31);

struct Bench : abcven::benchsupport::TempHome {
    bool generated = false;
    std::map<std::string, double> seconds;
};

Bench& bench() {
    static Bench b;
    return b;
}

Db& data() {
    Bench& b = bench();
    Db& db = b.open();
    if (b.generated) return db;
    QStringList codes;
    for (const Row& r : db.query(QStringLiteral("SELECT MKB FROM mkb_list"))) codes << r.text(0);
    QRandomGenerator rng(494071);
    QStringList values;
    auto flush = [&] {
        if (values.isEmpty()) return;
        db.exec(QStringLiteral("INSERT INTO ready494 (id_main494, mkb, kf, pk, p0, s0, p1, s1, p2, s2, date_, guid) VALUES ") +
                values.join(u','));
        values.clear();
    };
    for (int id = 1; id <= cases(); ++id) {
        const QDate date = From.addDays(int(rng.bounded(366u)));
        const int regimPk = int(rng.bounded(2u)), korr = int(rng.bounded(3u)), clinic = int(rng.bounded(2u));
        int k[8] = {regimPk, 1 - regimPk, 0, 0, 0, 0, 0, 0};
        k[2 + 2 * korr + (clinic ? 0 : 1)] = 1;
        const int n = 1 + int(rng.bounded(3u));
        for (int i = 0; i < n; ++i)
            values << bindSql(QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {id, codes[int(rng.bounded(quint32(codes.size())))], k[0], k[1], k[2], k[3], k[4], k[5],
                               k[6], k[7], date, QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}")});
        if (values.size() >= 2000) flush();
    }
    flush();
    b.generated = true;
    return db;
}

QString literal(bool shortFormat) {
    return bindSql(QStringLiteral("SELECT mkb_494.numb, mkb_short494.mkb_all, mkb_494.text_, mkb_494.mkb494, SUM(t2.kf), "
                                  "SUM(t2.pk), SUM(t2.p0), SUM(t2.s0), SUM(t2.p1), SUM(t2.s1), SUM(t2.p2), SUM(t2.s2), "
                                  "t2.date_, t2.guid FROM mkb_494 ") +
                       (shortFormat ? QStringLiteral("RIGHT") : QStringLiteral("LEFT")) +
                       QStringLiteral(" JOIN (SELECT * FROM ready494 WHERE date_ >= ? AND date_ <= ?) t2 ON "
                                      "SUBSTRING_INDEX(t2.mkb, '.', 1) = mkb_494.mkb494 INNER JOIN mkb_short494 ON "
                                      "mkb_short494.numb = mkb_494.numb GROUP BY mkb_494.numb"),
                   {From, To});
}

void record(benchmark::State& state, const std::string& name, double s) {
    state.SetIterationTime(s);
    bench().seconds[name] += s / double(state.max_iterations);
}

void BM_Form71(benchmark::State& state) {
    Db& db = data();
    const bool shortFormat = state.range(0) == 1;
    for (auto _ : state)
        record(state, shortFormat ? "form71_short" : "form71_full",
               secondsOf([&] { benchmark::DoNotOptimize(form71(db, From, To, shortFormat)); }));
}

void BM_Floor(benchmark::State& state) {
    Db& db = data();
    const QString sql = bindSql(QStringLiteral("SELECT SUM(kf), SUM(pk), SUM(p0), SUM(s0), SUM(p1), SUM(s1), SUM(p2), "
                                               "SUM(s2) FROM ready494 WHERE date_ >= ? AND date_ <= ?"),
                                {From, To});
    for (auto _ : state) record(state, "floor", secondsOf([&] { benchmark::DoNotOptimize(db.query(sql)); }));
}

void BM_Literal(benchmark::State& state) {
    Db& db = data();
    const bool shortFormat = state.range(0) == 1;
    const QString sql = literal(shortFormat);
    for (auto _ : state)
        record(state, shortFormat ? "literal_short" : "literal_full",
               secondsOf([&] { benchmark::DoNotOptimize(db.query(sql)); }));
}

int iterations() { return smoke() ? 1 : 5; }

// The program's lines and the literal statement's lines, in the same text form.
bool sameLines(bool shortFormat) {
    Db& db = data();
    QStringList ours, theirs;
    for (const Form71Row& r : form71(db, From, To, shortFormat)) ours << form71Line(r);
    for (const Row& r : db.query(literal(shortFormat))) {
        QStringList cells{r.text(0), r.text(1), r.text(2)};
        for (int i = 4; i < 12; ++i) cells << r.text(i);
        theirs << cells.join(u';');
    }
    return ours == theirs;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int n = iterations();
    benchmark::RegisterBenchmark("BM_Form71/short", BM_Form71)->Arg(1)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Form71/full", BM_Form71)->Arg(0)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Literal/short", BM_Literal)->Arg(1)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
    if (smoke())
        benchmark::RegisterBenchmark("BM_Literal/full", BM_Literal)->Arg(0)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
    medorin::benchsmoke::ErrorCountingReporter reporter; // a benchmark's error fails the program
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& s = bench().seconds;
    std::printf("cases: %d, statistics rows: %s\n", cases(),
                qPrintable(data().scalar(QStringLiteral("SELECT COUNT(*) FROM ready494"))));
    auto ratio = [&](const char* what, const char* a, const char* b) {
        if (s.count(a) && s.count(b) && s[b] > 0) std::printf("%-34s %8.2f\n", what, s[a] / s[b]);
    };
    ratio("literal_short / form71_short", "literal_short", "form71_short");
    ratio("literal_full / form71_full", "literal_full", "form71_full");
    ratio("form71_short / floor", "form71_short", "floor");
    ratio("form71_full / floor", "form71_full", "floor");
    const bool same = sameLines(true) && (!smoke() || sameLines(false));
    std::printf("same lines as the literal statement: %s\n", same ? "yes" : "NO");
    std::fflush(stdout);
    // The connection ends before the embedded server, both before the program's statics go.
    bench().db.reset();
    Db::stopEmbedded();
    return same && reporter.errors == 0 ? 0 : 1;
}

// The INN search of the drug reference, one call per keystroke as "найти" makes it
// (DrugReference::searchInn: capitalising round trip, `tkfs_temp` filled, trade names of the
// first INN), over 10^4 monographs with sections as long as the delivered ones and 2·10^4
// register rows. Names are invented INNs; prefixes are their first letters typed in lower case.
//   BM_Keystroke/letters:N — one search with N letters typed, averaged over 40 names;
//                            x_client_scan: against reading every decoded INN into the program
//                            and filtering there, measured in the same run; x_statement: against
//                            the same search through its statements alone (DECODE() of every row
//                            by the server), measured alternately in the same loop.
//   BM_TypeWholeName       — names typed letter by letter: mean and worst keystroke (worst_ms,
//                            goal <= 50 ms), and the same for the statements (statement_worst_ms).
//   BM_NotFound            — a text no INN holds (the window's red notice).
// Times are CPU seconds of the calling thread (the embedded server runs in it). Goal: ≤ 50 ms.
// MEDORIN_BENCH_SMOKE=1: 300 monographs, one iteration each, to check the benchmark runs.
#include "abcven/benchsupport.h"
#include "db/sqltext.h"
#include "reference/drugreference.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace medorin;
using namespace medorin::reference;
using medorin::abcven::benchsupport::secondsOf;
using medorin::abcven::benchsupport::typed;
using medorin::benchsmoke::iterations;

namespace {

int monographCount() { return medorin::benchsmoke::size(10000, 300); }

// Invented INNs: a syllable stem and a class ending, every name different.
QString inventedInn(int n) {
    static const char16_t* first[] = {u"Ал", u"Бе", u"Ви", u"Да", u"Ке", u"Ло", u"Ми", u"Не",
                                      u"Ор", u"Пра", u"Ри", u"Се", u"Та", u"Фе", u"Це", u"Эр"};
    static const char16_t* middle[] = {u"ко", u"ла", u"ме", u"но", u"ра", u"си", u"ту", u"фа", u"ци", u"за"};
    static const char16_t* last[] = {u"мицин", u"прил", u"сартан", u"статин", u"олол", u"дипин",
                                     u"флоксацин", u"празол", u"цефалин", u"тидин", u"вир", u"зепам"};
    const int a = n % 16, b = (n / 16) % 10, c = (n / 160) % 12, d = n / 1920;
    QString name = QString::fromUtf16(first[a]) + QString::fromUtf16(middle[b]) + QString::fromUtf16(middle[(b + d) % 10]) +
                   QString::fromUtf16(last[c]);
    return n % 7 == 0 ? name + QStringLiteral(" + Кислота ") + QString::fromUtf16(middle[d % 10]) + QStringLiteral("новая")
                      : name;
}

struct Bench : abcven::benchsupport::TempHome {
    QString key1;
    QStringList names;
};

Bench& bench() {
    static Bench b;
    if (b.db) return b;
    Db& db = b.open();
    b.key1 = b.home->setting(conf::DataKey1);
    DrugReference::createWorkTable(db);
    const int delivered = db.scalar(QStringLiteral("SELECT COUNT(*) FROM tcfs")).toInt();
    const qint64 firstId = db.scalar(QStringLiteral("SELECT MIN(id) FROM tcfs")).toLongLong();
    // Each invented monograph takes the sections of a delivered one, so rows are of real size.
    for (int start = 0; start < monographCount(); start += 500) {
        QStringList selects;
        QList<SqlValue> values{b.key1};
        for (int n = start; n < std::min(start + 500, monographCount()); ++n) {
            selects << QStringLiteral("SELECT ? AS name, ? AS src");
            values << inventedInn(n) << firstId + n % delivered;
        }
        db.exec(bindSql(QStringLiteral("INSERT INTO tcfs (mnn, fvip, chim, FD, FK, Pok, PPok, Dose, NPR, `add`, vzaim, DrugBank, "
                                       "ATX, FDA) SELECT ENCODE(n.name, ?), t.fvip, t.chim, t.FD, t.FK, t.Pok, t.PPok, t.Dose, "
                                       "t.NPR, t.`add`, t.vzaim, t.DrugBank, t.ATX, t.FDA FROM (") +
                            selects.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") n JOIN tcfs t ON t.id = n.src"),
                        values));
        // two trade names per INN in the register
        QStringList rows;
        QList<SqlValue> register_;
        for (int n = start; n < std::min(start + 500, monographCount()); ++n)
            for (int t = 0; t < 2; ++t) {
                rows << QStringLiteral("(ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?))");
                register_ << QStringLiteral("Торг%1-%2").arg(n).arg(t) << b.key1 << inventedInn(n) << b.key1
                          << QStringLiteral("ЛП-%1").arg(n * 2 + t) << b.key1;
            }
        db.exec(bindSql(QStringLiteral("INSERT INTO rznls (torg, MNN, num_reg) VALUES ") + rows.join(u','), register_));
    }
    for (int i = 0; i < 40; ++i) b.names << inventedInn((i * 997) % monographCount());
    return b;
}

// The same monographs found without the server's filter: every decoded INN read and compared here.
int clientScan(Db& db, const QString& key, const QString& text) {
    int found = 0;
    for (const Row& r : db.query(QStringLiteral("SELECT id, LTRIM(DECODE(mnn, ?)), LTRIM(DECODE(fvip, ?)) FROM tcfs"), {key, key}))
        if (r.text(1).contains(text)) ++found;
    return found;
}

void BM_Keystroke(benchmark::State& state) {
    Bench& b = bench();
    DrugReference ref(*b.db, b.key1), byStatement(*b.db, b.key1);
    byStatement.useStatementsOnly(true);
    ref.searchInn(QStringLiteral("а")); // the names read once, as the window's first search does
    const int letters = int(state.range(0));
    double searchTime = 0, scanTime = 0, statementTime = 0;
    qint64 found = 0, keystrokes = 0;
    for (auto _ : state) {
        double s = 0;
        for (const QString& name : b.names) {
            s += secondsOf([&] { found += ref.searchInn(typed(name, letters)).monographs.size(); });
            statementTime += secondsOf([&] { byStatement.searchInn(typed(name, letters)); });
            ++keystrokes;
        }
        state.SetIterationTime(s / double(b.names.size()));
        searchTime += s;
        for (const QString& name : b.names)
            scanTime += secondsOf([&] { clientScan(*b.db, b.key1, ref.capitalised(typed(name, letters))); });
    }
    state.counters["monographs_found"] = double(found) / double(keystrokes);
    state.counters["x_client_scan"] = searchTime / scanTime;
    state.counters["x_statement"] = searchTime / statementTime;
    state.counters["ms"] = searchTime / double(keystrokes) * 1000;
}

void BM_TypeWholeName(benchmark::State& state) {
    Bench& b = bench();
    DrugReference ref(*b.db, b.key1), byStatement(*b.db, b.key1);
    byStatement.useStatementsOnly(true);
    ref.searchInn(QStringLiteral("а"));
    double total = 0, worst = 0, statementTotal = 0, statementWorst = 0;
    qint64 keystrokes = 0;
    for (auto _ : state) {
        double s = 0;
        for (const QString& name : b.names)
            for (int letters = 1; letters <= name.size(); ++letters) {
                const double k = secondsOf([&] { ref.searchInn(typed(name, letters)); });
                worst = std::max(worst, k);
                s += k;
                const double q = secondsOf([&] { byStatement.searchInn(typed(name, letters)); });
                statementWorst = std::max(statementWorst, q);
                statementTotal += q;
                ++keystrokes;
            }
        total += s;
        state.SetIterationTime(s);
    }
    state.counters["mean_ms"] = total / double(keystrokes) * 1000;
    state.counters["worst_ms"] = worst * 1000;
    state.counters["statement_mean_ms"] = statementTotal / double(keystrokes) * 1000;
    state.counters["statement_worst_ms"] = statementWorst * 1000;
    state.counters["x_statement"] = total / statementTotal;
    state.counters["x_goal"] = worst * 1000 / 50;
}

void BM_NotFound(benchmark::State& state) {
    Bench& b = bench();
    DrugReference ref(*b.db, b.key1);
    for (auto _ : state) {
        const double s = secondsOf([&] {
            if (!ref.searchInn(QStringLiteral("щщъ")).monographs.isEmpty()) state.SkipWithError("monographs found");
        });
        state.SetIterationTime(s);
    }
}

} // namespace

BENCHMARK(BM_Keystroke)->ArgName("letters")->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations(3));
BENCHMARK(BM_TypeWholeName)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NotFound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations(20));

int main(int argc, char** argv) { return abcven::benchsupport::runBenchmarks(argc, argv); }

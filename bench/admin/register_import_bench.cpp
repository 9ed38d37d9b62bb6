// The regulator's drug register loaded into vrem_exel (importRegister): an .xlsx of 10^5 rows
// (columns A to K as the register has them: names, countries, numbers, the date in three forms),
// read through the office layer and stored in multi-row statements, with the progress callback
// the window's bar uses.
//   BM_RegisterImport   — the whole load; counters rows/s, progress_calls, and x_row_by_row: the
//                         time per row against one INSERT per row (the form the load replaces),
//                         measured in the same run on the first 10^4 rows.
// Times are CPU seconds of the calling thread (the embedded server runs in it). Goal: ≤ 10 s.
// MEDORIN_BENCH_SMOKE=1: 2000 rows, one iteration, to check the benchmark runs.
#include "abcven/benchsupport.h"
#include "admin/adminpanel.h"
#include "db/sqltext.h"
#include "office/sheetreader.h"
#include "office/workbook.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>

using namespace medorin;
using medorin::abcven::benchsupport::secondsOf;

namespace {

using medorin::benchsmoke::smoke;
int rowCount() { return smoke() ? 2000 : 100000; }

struct Bench : abcven::benchsupport::TempHome {
    QString file;
};
std::unique_ptr<Bench> opened;

Bench& bench() {
    if (!opened) opened = std::make_unique<Bench>();
    Bench& b = *opened;
    if (b.db) return b;
    b.open();
    office::Workbook wb;
    std::vector<std::vector<office::Cell>> rows;
    for (int i = 0; i < rowCount(); ++i) {
        std::vector<office::Cell> r{
            office::Cell::text(QStringLiteral("Препарат %1 таблетки, покрытые оболочкой").arg(i)),
            office::Cell::text(QStringLiteral("Вещество %1").arg(i % 3000)),
            office::Cell::text(QStringLiteral("таблетки, покрытые пленочной оболочкой, %1 мг; по 10 шт. в блистере").arg(i % 500)),
            office::Cell::text(QStringLiteral("ЗАО \"Фармзавод %1\"").arg(i % 700)), office::Cell::text(QStringLiteral("Россия")),
            office::Cell::text(QStringLiteral("ООО \"Держатель %1\"").arg(i % 400)), office::Cell::text(QStringLiteral("Россия")),
            office::Cell::text(QStringLiteral("ОАО \"Упаковщик\"")), office::Cell::text(QStringLiteral("Беларусь")),
            office::Cell::text(QStringLiteral("ЛП-%1").arg(i, 6, 10, QLatin1Char('0')))};
        r.push_back(i % 3 == 0 ? office::Cell::text(QStringLiteral("%1.03.2012").arg(1 + i % 28, 2, 10, QLatin1Char('0')))
                    : i % 3 == 1 ? office::Cell::date(QDate(2010, 1, 1).addDays(i % 3000))
                                 : office::Cell::text(QStringLiteral("0000.00.00")));
        rows.push_back(std::move(r));
    }
    wb.sheet(0).setRange(3, 1, rows);
    b.file = b.dir.filePath(QStringLiteral("reestr.xlsx"));
    wb.saveAs(b.file);
    return b;
}

// One INSERT per row, as a plain loop over the sheet would store it.
void rowByRow(Db& db, const office::SheetData& sheet, int lastRow) {
    for (int row = 3; row <= lastRow; ++row) {
        QList<SqlValue> v;
        for (int c = 1; c <= 10; ++c) v << SqlValue(sheet.cell(row, c).plainText());
        v << SqlValue(registerDate(sheet.cell(row, 11).plainText()));
        db.exec(bindSql(QStringLiteral("INSERT INTO `vrem_exel` VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), v));
    }
}

void BM_RegisterImport(benchmark::State& state) {
    Bench& b = bench();
    const int last = rowCount() + 2;
    int calls = 0;
    double seconds = 0;
    for (auto _ : state) {
        calls = 0;
        const double s = secondsOf([&] { importRegister(*b.db, b.file, last, true, [&](int) { ++calls; }); });
        state.SetIterationTime(s);
        seconds = s;
    }
    const int sample = std::min(rowCount(), 10000);
    const office::SheetData sheet = office::readSheet(b.file);
    b.db->exec(QStringLiteral("TRUNCATE TABLE `vrem_exel`"));
    const double slow = secondsOf([&] { rowByRow(*b.db, sheet, sample + 2); });
    state.counters["rows_per_s"] = double(rowCount()) / seconds;
    state.counters["progress_calls"] = calls;
    state.counters["x_row_by_row"] = (seconds / rowCount()) / (slow / sample);
}

} // namespace

BENCHMARK(BM_RegisterImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rc = benchsmoke::runAll(argc, argv);
    opened.reset();
    return rc;
}

// Consumption lines through workbooks and the Word report: the export of 100,000 generated lines to the
// own-format workbook, their import back (the workbook read and every line stored, beside the
// 100,000 lines already there), and the Word report of a 5,000-row result.
// BM_ImportOwn counters: import_s (wall seconds, goal <= 3: x_goal = import_s / 3), bulk_s (the
// server copying the same number of lines into the table with one INSERT ... SELECT in this run:
// x_bulk = import_s / bulk_s), read_s (the workbook alone), and openpyxl merely reading the same
// file (openpyxl_s, our ratio speedup). Each import starts from the same table: the batch is
// removed and the table compacted between iterations, outside the timing.
// MEDORIN_BENCH_SMOKE=1: 1,000 lines, 50 rows, once; MEDORIN_BENCH_NO_BASELINE=1 skips Python.
#include "abcven/abcreport.h"
#include "abcven/consumptionexchange.h"
#include "abcvendata.h"
#include "benchsupport.h"
#include "office/workbook.h"

#include <QProcess>

using namespace medorin;
using namespace medorin::abcven;

namespace {

bool smoke() { return qEnvironmentVariableIntValue("MEDORIN_BENCH_SMOKE") != 0; }
int lineCount() { return smoke() ? 1000 : 100000; }
int reportRows() { return smoke() ? 50 : 5000; }

benchsupport::TempHome& home() {
    static benchsupport::TempHome h;
    return h;
}

QString workbookPath() { return home().dir.filePath(QStringLiteral("lines.xlsx")); }

// The lines, once per process: the generator's invented names, forms, departments and sources.
Db& filledDb() {
    static bool filled = false;
    Db& db = home().open();
    if (filled) return db;
    db.exec(QStringLiteral("TRUNCATE TABLE abc_ven"));
    abcven::data::generateConsumption(db, lineCount());
    filled = true;
    return db;
}

// openpyxl reading the same workbook's data (openpyxl_read.py), in seconds (0 when Python or openpyxl is missing).
double openpyxlSeconds(const QString& path) {
    if (qEnvironmentVariableIntValue("MEDORIN_BENCH_NO_BASELINE")) return 0;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MEDORIN_BENCH_ABCVEN_DIR "/openpyxl_read.py"), path});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return 0;
    return p.readAllStandardOutput().trimmed().toDouble();
}

void BM_ExportLines(benchmark::State& state) {
    Db& db = filledDb();
    for (auto _ : state) {
        office::Workbook book;
        const int n = exportLines(db, book, false, {}, {});
        book.saveAs(workbookPath());
        benchmark::DoNotOptimize(n);
    }
    state.counters["lines"] = lineCount();
}

// The server copying `lines` lines of the table into it again (one INSERT ... SELECT, keys kept
// as MyISAM keeps them for a bulk insert), in wall seconds; the copies are removed again.
double bulkCopySeconds(Db& db, int lines) {
    const QString columns = QStringLiteral("`Name_MNN`, `Name_torg`, `Lek_forma`, `Quantity`, `Price_one`, `VEN`, `Dopolnit`, "
                                           "`Depatment`, `Date_`, `otkuda`, `date_post`, `guid`");
    const auto start = std::chrono::steady_clock::now();
    db.exec(QStringLiteral("INSERT INTO `abc_ven` (") + columns + QStringLiteral(", `guid_import`) SELECT ") + columns +
            QStringLiteral(", 'bulk-baseline' FROM `abc_ven` ORDER BY `Auto` LIMIT ") + QString::number(lines));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    db.exec(QStringLiteral("DELETE FROM `abc_ven` WHERE `guid_import` = 'bulk-baseline'"));
    db.exec(QStringLiteral("OPTIMIZE TABLE `abc_ven`"));
    return seconds;
}

void BM_ImportOwn(benchmark::State& state) {
    Db& db = filledDb();
    if (!QFile::exists(workbookPath())) {
        office::Workbook book;
        exportLines(db, book, false, {}, {});
        book.saveAs(workbookPath());
    }
    double total = 0, reading = 0, bulk = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const office::SheetData sheet = office::readSheet(workbookPath());
        reading += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const ImportResult r = importOwn(db, sheet);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (r.lines != lineCount()) state.SkipWithError("not every line was imported");
        removeBatch(db, r.batchGuid);
        db.exec(QStringLiteral("OPTIMIZE TABLE `abc_ven`"));
        bulk += bulkCopySeconds(db, lineCount());
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["lines"] = lineCount();
    state.counters["read_s"] = reading / n;
    state.counters["import_s"] = total / n;
    state.counters["x_goal"] = total / n / 3.0;
    state.counters["bulk_s"] = bulk / n;
    state.counters["x_bulk"] = total / bulk;
    if (const double py = openpyxlSeconds(workbookPath()); py > 0) {
        state.counters["openpyxl_s"] = py;
        state.counters["speedup"] = py / (total / n);
    }
}

void BM_WordReport(benchmark::State& state) {
    std::vector<ResultRow> rows;
    for (int i = 0; i < reportRows(); ++i) {
        ResultRow r;
        r.id = i + 1;
        r.name = QStringLiteral("Международное наименование %1").arg(i);
        r.torg = QStringLiteral("Торговое %1").arg(i);
        r.formVip = QStringLiteral("таблетки, покрытые оболочкой, 10 мг, №%1").arg(i % 60);
        r.summa = QString::number(100000.0 / (i + 1), 'f', 4);
        r.ven = QString(QStringLiteral("VEN")[i % 3]);
        r.abc = i < reportRows() / 5 ? QStringLiteral("A") : i < reportRows() / 2 ? QStringLiteral("B") : QStringLiteral("C");
        rows.push_back(r);
    }
    const ReportContext context{Variant::Form, 0, {}, QStringLiteral("ГБУЗ"), QStringLiteral("г. Тверь")};
    const QString path = home().dir.filePath(QStringLiteral("report.docx"));
    for (auto _ : state) writeReport(context, rows, path);
    state.counters["rows"] = reportRows();
}

int iterations() { return smoke() ? 1 : 3; }

BENCHMARK(BM_ExportLines)->Unit(benchmark::kMillisecond)->Iterations(iterations());
BENCHMARK(BM_ImportOwn)->Unit(benchmark::kMillisecond)->Iterations(iterations());
BENCHMARK(BM_WordReport)->Unit(benchmark::kMillisecond)->Iterations(smoke() ? 1 : 10);

} // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks(argc, argv); }

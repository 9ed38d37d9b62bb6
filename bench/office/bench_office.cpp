// Office documents: writing and reading back a 100,000 × 12 workbook of mixed cells and a
// .docx with a 5,000-row table, against openpyxl and python-docx doing the same in this run
// (baseline.py). Counters: baseline seconds, our speed-up over it, the process's peak memory.
// MEDORIN_BENCH_ROWS changes the workbook's rows; MEDORIN_BENCH_NO_BASELINE=1 skips Python.
#include "office/docx.h"
#include "office/sheetreader.h"
#include "office/workbook.h"

#include <QProcess>
#include <QTemporaryDir>
#include "benchsmoke.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace medorin::office;

namespace {

// A positive MEDORIN_BENCH_ROWS sets the row count; zero, a negative value or one that does not
// parse reads as 0 and falls back to benchsmoke::size, which picks between 100000 and 1000 rows.
int workbookRows() {
    return qEnvironmentVariableIntValue("MEDORIN_BENCH_ROWS") > 0 ? qEnvironmentVariableIntValue("MEDORIN_BENCH_ROWS")
                                                                  : medorin::benchsmoke::size(100000, 1000);
}

// A single directory for the whole process, made on first use, so the workbook BM_WriteWorkbook
// saves is still there for BM_ReadWorkbook.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}
QString workbookPath() { return scratch().filePath(QStringLiteral("bench.xlsx")); }

// Each row holds twelve cells of every kind; values repeat on cycles of r, e.g. row 5 gives "N"
// from "VEN", the code "A05BC05" and the braced text "{00000005-0000-…}".
std::vector<std::vector<Cell>> makeRows(int n) {
    std::vector<std::vector<Cell>> out;
    out.reserve(size_t(n));
    const QDate base(2020, 1, 1);
    for (int r = 0; r < n; ++r) {
        out.push_back({Cell::text(QStringLiteral("Препарат %1").arg(r)), Cell::text(QStringLiteral("Торговое %1").arg(r % 977)),
                       Cell::text(QStringLiteral("таблетки")), Cell::number(r % 50 + 1), Cell::money((r % 1000) * 1.25),
                       Cell::text(QString(QStringLiteral("VEN")[r % 3])),
                       Cell::text(QStringLiteral("A%1BC%2").arg(r % 90, 2, 10, QChar(u'0')).arg(r % 70, 2, 10, QChar(u'0'))),
                       Cell::text(QStringLiteral("Отделение %1").arg(r % 12)), Cell::date(base.addDays(r % 1500)),
                       Cell::text(QStringLiteral("бюджет")), Cell::dateTime(QDateTime(QDate(2024, 5, 1), QTime(12, r % 60))),
                       Cell::text(QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(r, 8, 16, QChar(u'0')).toUpper())});
    }
    return out;
}

// Returns 0 when the baseline is skipped, python3 runs past ten minutes or exits non-zero, or its
// output is not a number; otherwise it returns the seconds printed on stdout.
double baseline(const QStringList& args) {
    if (qEnvironmentVariableIntValue("MEDORIN_BENCH_NO_BASELINE") || medorin::benchsmoke::smoke()) return 0;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(MEDORIN_BENCH_OFFICE_DIR "/baseline.py")} + args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return 0;
    return p.readAllStandardOutput().trimmed().toDouble();
}

// ru_maxrss is in kilobytes on Linux, hence the division by 1024; the speed-up is baseline over
// ours, e.g. 12 s / 3 s = 4.
void report(benchmark::State& state, double baselineSeconds, double ourSeconds) {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
    if (baselineSeconds > 0) {
        state.counters["baseline_s"] = baselineSeconds;
        state.counters["speedup"] = baselineSeconds / ourSeconds;
    }
}

void BM_WriteWorkbook(benchmark::State& state) {
    // The rows are built before the loop, so only building and saving the workbook is timed.
    const auto rows = makeRows(workbookRows());
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Workbook wb;
        wb.sheet(0).setRange(1, 1, rows);
        wb.saveAs(workbookPath());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, baseline({QStringLiteral("xlsx-write"), QString::number(workbookRows()), scratch().filePath(QStringLiteral("py.xlsx"))}),
           total / double(state.iterations()));
}

// Reads the file BM_WriteWorkbook saved, so that benchmark must have run first in the same process
// with the same row count.
void BM_ReadWorkbook(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const SheetData s = readSheet(workbookPath());
        benchmark::DoNotOptimize(s.rowCount());
        // The check compares against workbookRows(), so a different MEDORIN_BENCH_ROWS between
        // writing and reading fails it.
        if (s.rowCount() != workbookRows()) state.SkipWithError("rows lost");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, baseline({QStringLiteral("xlsx-read"), workbookPath()}), total / double(state.iterations()));
}

void BM_WriteDocx(benchmark::State& state) {
    const int rows = 5000;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DocxDocument doc;
        doc.appendText(QStringLiteral("ABC-VEN анализ\r\r"));
        // One row more than the data rows; the loop fills rows 1 to rows + 1 with 1-based indices.
        DocxTable& t = doc.addTable(rows + 1, 5);
        t.setColumnWidths({50, 220, 90, 50, 50});
        for (int r = 1; r <= rows + 1; ++r) {
            t.setText(r, 1, QString::number(r - 1));
            t.setText(r, 2, QStringLiteral("Препарат %1").arg(r));
            // A money-like text with a comma decimal separator, e.g. r = 7 gives "21,07".
            t.setText(r, 3, QStringLiteral("%1,%2").arg(r * 3).arg(r % 100, 2, 10, QChar(u'0')));
            t.setAlignment(r, 3, HAlign::Right);
            t.setText(r, 4, QString(QStringLiteral("VEN")[r % 3]));
            t.setText(r, 5, QString(QStringLiteral("ABC")[r % 3]));
        }
        doc.save(scratch().filePath(QStringLiteral("bench.docx")));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, baseline({QStringLiteral("docx"), QString::number(rows), scratch().filePath(QStringLiteral("py.docx"))}),
           total / double(state.iterations()));
}

} // namespace

// One iteration each, since every benchmark also starts its baseline once and writes over the same
// files.
BENCHMARK(BM_WriteWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteDocx)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return medorin::benchsmoke::runAll(argc, argv); }

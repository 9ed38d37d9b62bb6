#pragma once
// The documents of an analysis result: the Word report (headings, the ranked table and, but for
// the ATX layout, the three ABC × VEN cross tables) and the semicolon-separated text file.
#include "abcven/abcanalysis.h"
#include "office/docx.h"

#include <QString>
#include <array>
#include <vector>

namespace medorin {
class Db;
class Home;
}

namespace medorin::abcven {

// Texts shown word for word.
inline const QString kNoAnalysisRun = QStringLiteral("Вы не провели анализ. Нажмите соответствующую кнопку.");
inline const QString kTooFewRows = QStringLiteral("Мало данных для экспорта.");
inline const QString kWordExporting = QStringLiteral("Идет экспорт в \rMS Word.");
inline const QString kReportFailed =
    QStringLiteral("Произошла ошибка расчета. В случае повторения, обратитесь к разработчикам.");
inline const QString kTextFileExists = QStringLiteral("Файл с таким названием уже имеется!");
inline const QString kExportDone = QStringLiteral("Экспорт произведен.");

// A result needs at least this many rows for the Word report.
inline constexpr int kMinReportRows = 4;

// What the report's headings say besides the result itself.
struct ReportContext {
    Variant variant = Variant::Mnn;
    int atxLevel = 0; // 1..5, the ATX layout's heading
    AnalysisFilter filter;
    QString workPlace, address; // the active user's institution
    // The tab's Pareto chart as a PNG, put under the main table when given.
    QByteArray chartPng;
    double chartWidthPt = 450, chartHeightPt = 225;
};

// Counts of result rows per ABC class (rows A, B, C) and VEN category (columns V, E, N); letters
// are compared without regard to case, any other value is not counted.
struct CrossCounts {
    std::array<std::array<int, 3>, 3> n{};
    int classTotal(int abc) const { return n[abc][0] + n[abc][1] + n[abc][2]; }
    int venTotal(int ven) const { return n[0][ven] + n[1][ven] + n[2][ven]; }
    int total() const { return classTotal(0) + classTotal(1) + classTotal(2); }
};
CrossCounts crossCounts(const std::vector<ResultRow>& rows);

// A percentage as the report writes it: rounded to two decimals (half away from zero on the
// decimal digits), no trailing zeros, the program's decimal separator, "%" appended: "50%", "33,33%".
QString percentText(double value);

// The heading paragraphs (without their carriage returns), in order.
QStringList reportHeadings(const ReportContext& context);

// The whole Word document, written into an empty doc.
void buildReport(office::DocxDocument& doc, const ReportContext& context, const std::vector<ResultRow>& rows);

// The Word report written to path; Error(BadInput, kTooFewRows) before anything is written when
// the result is too small.
void writeReport(const ReportContext& context, const std::vector<ResultRow>& rows, const QString& path);

// The file name the text export writes: ".txt" is always appended, even to a name ending in it.
QString textExportPath(const QString& chosen);

// Writes abc_vrem2 in rank order as the database's INTO OUTFILE would with FIELDS TERMINATED BY
// ";" and LINES TERMINATED BY CR LF: every column, raw cp1251 bytes, "\" before "\", ";" and CR,
// NUL as "\0", NULL as "\N". Written here rather than by the database so that the file lands on
// this workstation also when the database is a server. An existing file is never overwritten:
// Error(Io, kTextFileExists). Returns the number of lines.
int writeResultText(Db& db, const QString& path);

// The folder of the home where documents handed to the desktop's viewer are written (made when
// missing).
QString documentsFolder(const Home& home);

} // namespace medorin::abcven

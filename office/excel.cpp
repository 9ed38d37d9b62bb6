/*
 * Keeps one program-wide Excel instance, null until excel_attach, excel_start or
 * excel_new_workbook makes one. Each instance holds a stack of workbooks whose last entry is the
 * active one. Whether workbooks can be produced is settled once per run by writing a probe
 * workbook.
 */
#include "office/excel.h"

#include "core/error.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace medorin::office {
namespace {
std::unique_ptr<Excel> g_shared;

// Writes a one-cell workbook into a temporary folder, removed when dir leaves scope, and answers
// true only for a non-empty file; any Error from the writer means false.
bool probeWriting() {
    QTemporaryDir dir;
    if (!dir.isValid()) return false;
    try {
        Workbook wb;
        wb.sheet(0).setCell(1, 1, Cell::text(QStringLiteral("Medorin")));
        wb.saveAs(dir.filePath(QStringLiteral("probe.xlsx")));
        return QFileInfo(dir.filePath(QStringLiteral("probe.xlsx"))).size() > 0;
    } catch (const Error&) {
        return false;
    }
}
} // namespace

bool excel_present() {
    // The static local runs the probe on the first call only; later calls return the stored
    // answer.
    static const bool present = probeWriting();
    return present;
}

bool excel_attach() {
    if (!excel_present()) return false;
    if (!g_shared) g_shared = std::make_unique<Excel>();
    return true;
}

bool excel_start(bool /*events*/, bool /*visible*/) {
    if (!excel_present()) return false;
    // Unlike excel_attach, replaces any existing instance, so its workbooks are dropped unsaved.
    g_shared = std::make_unique<Excel>();
    return true;
}

bool excel_new_workbook(bool start) {
    // excel_start runs only when there is no instance and start is true; with start false and no
    // instance the call fails and adds nothing.
    if (!g_shared && !(start && excel_start(true, false))) return false;
    g_shared->addWorkbook();
    return true;
}

Excel* Excel::shared() { return g_shared.get(); }

void Excel::quit() { g_shared.reset(); }

Workbook& Excel::addWorkbook() {
    m_books.push_back(std::make_unique<Workbook>());
    return *m_books.back();
}

Workbook& Excel::addWorkbook(const QString& templatePath) {
    m_books.push_back(std::make_unique<Workbook>(Workbook::fromTemplate(templatePath)));
    return *m_books.back();
}

Workbook& Excel::activeWorkbook() {
    if (m_books.empty()) throw Error(ErrorCode::NotFound, QStringLiteral("Нет открытой книги Excel"));
    return *m_books.back();
}

void Excel::closeActiveWorkbook() {
    if (!m_books.empty()) m_books.pop_back();
}

QString freeFileName(const QString& folder, const QString& base, const QString& ext) {
    const QDir dir(folder);
    QString path = dir.filePath(base + ext);
    // Counts up from 2: with "a.xlsx" and "a (2).xlsx" present the answer is "a (3).xlsx".
    for (int n = 2; QFileInfo::exists(path); ++n) path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext));
    return path;
}

QString Excel::saveForViewing(const QString& folder, const QString& baseName) {
    if (!QDir().mkpath(folder)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать папку"), folder);
    const QString path = freeFileName(folder, baseName, QStringLiteral(".xlsx"));
    activeWorkbook().saveAs(path);
    return path;
}

} // namespace medorin::office

// Fuzzes the workbook reader with whole files (the .xls corpus; the format is sniffed, so
// mutations that turn into zip or text files are read too).
#include "office/sheetreader.h"

#include "error.h"

#include <QFile>
#include <QTemporaryDir>

using namespace medorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.xls"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        const office::SheetData s = office::readSheet(path);
        for (int r = 1; r <= s.rowCount(); ++r)
            for (const office::Cell& c : s.row(r)) (void)c.plainText();
    } catch (const Error& e) {
        if (e.code() != ErrorCode::FileFormat && e.code() != ErrorCode::NotFound) __builtin_trap();
    }
    return 0;
}

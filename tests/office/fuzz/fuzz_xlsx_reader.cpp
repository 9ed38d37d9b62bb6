// Fuzzes the .xlsx reader past the zip layer: the input is split at "\n--\n" into the sheet,
// shared strings and styles parts of an otherwise valid package, stored and read back.
// Any outcome but a value or Error(FileFormat/NotFound) is a finding.
#include "office/sheetreader.h"
#include "office/zipfile.h"

#include "error.h"

#include <QTemporaryDir>

using namespace medorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\n');
    QByteArray sheet, strings, styles;
    int part = 0;
    for (const QByteArray& line : parts) {
        if (line == "--") {
            ++part;
            continue;
        }
        QByteArray& target = part == 0 ? sheet : part == 1 ? strings : styles;
        target += line + '\n';
    }
    const QString path = dir.filePath(QStringLiteral("fuzz.xlsx"));
    try {
        office::ZipWriter zip(path);
        zip.add(QStringLiteral("[Content_Types].xml"), "<Types/>");
        zip.add(QStringLiteral("xl/workbook.xml"),
                "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
        zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
                "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>");
        zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
        zip.add(QStringLiteral("xl/sharedStrings.xml"), strings);
        zip.add(QStringLiteral("xl/styles.xml"), styles);
        zip.close();
        const office::SheetData s = office::readSheet(path);
        for (int r = 1; r <= s.rowCount(); ++r)
            for (const office::Cell& c : s.row(r)) (void)c.plainText();
    } catch (const Error& e) {
        if (e.code() != ErrorCode::FileFormat && e.code() != ErrorCode::NotFound) __builtin_trap();
    }
    return 0;
}

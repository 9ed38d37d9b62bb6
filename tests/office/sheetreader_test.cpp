// Reading workbooks written by other programs (openpyxl, XlsxWriter, xlwt; see make_fixtures.py), and the
// errors for files that are not workbooks, damaged or protected.
#include "office/sheetreader.h"
#include "officetest.h"

#include "error.h"
#include "office/zipfile.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace medorin::office {
namespace {

using test::officeFixture;

// The same sheet written by three tools must read identically. That means the same counts, the
// same typed values, the same positions, and no shift from empty cells or rows.
TEST(SheetReader, TypedCellsAtTheirPositions) {
    for (const char* file : {"mixed.xlsx", "shared1904.xlsx", "mixed.xls"}) {
        SCOPED_TRACE(file);
        const SheetData s = readSheet(officeFixture(QString::fromLatin1(file)));
        EXPECT_EQ(s.name, QStringLiteral("Расход"));
        EXPECT_EQ(s.rowCount(), 5);
        EXPECT_EQ(s.columnCount(), 5);
        EXPECT_EQ(s.cell(1, 1), Cell::text(QStringLiteral("МНН")));
        EXPECT_EQ(s.cell(3, 1).text(), QStringLiteral("Ацетилсалициловая кислота «Кардио»"));
        EXPECT_EQ(s.cell(2, 2).type(), CellType::Number);
        EXPECT_DOUBLE_EQ(s.cell(2, 2).number(), 1234.5);
        EXPECT_DOUBLE_EQ(s.cell(3, 2).number(), 0.1);
        EXPECT_EQ(s.cell(2, 3).type(), CellType::Date);
        EXPECT_EQ(s.cell(2, 3).dateTime(), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
        EXPECT_EQ(s.cell(3, 3).dateTime(), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 30)));
        // the empty column keeps its place: 42 stays in column D, the flag in E
        EXPECT_TRUE(s.cell(2, 4).isEmpty());
        EXPECT_DOUBLE_EQ(s.cell(3, 4).number(), 42);
        EXPECT_TRUE(s.cell(4, 1).isEmpty());
        // An empty row yields no cells. Row 5 yields all 5, including its empty leading cells.
        EXPECT_EQ(s.row(4).size(), 0u);
        EXPECT_EQ(s.cell(5, 5).text(), QStringLiteral("последняя"));
        EXPECT_EQ(s.row(5).size(), 5u);
        // A cell outside the sheet reads as empty instead of throwing.
        EXPECT_TRUE(s.cell(99, 99).isEmpty());
        // the second sheet by name and by position
        EXPECT_EQ(readSheet(officeFixture(QString::fromLatin1(file)), QStringLiteral("второй")).cell(1, 1).text(),
                  QStringLiteral("второй лист"));
        EXPECT_EQ(readSheet(officeFixture(QString::fromLatin1(file)), 1).name, QStringLiteral("Второй"));
        EXPECT_EQ(sheetNames(officeFixture(QString::fromLatin1(file))), QStringList({"Расход", "Второй"}));
    }
    // Booleans: .xlsx keeps the type; xlwt writes them as numbers 1/0
    for (const char* file : {"mixed.xlsx", "shared1904.xlsx"}) {
        SCOPED_TRACE(file);
        const SheetData x = readSheet(officeFixture(QString::fromLatin1(file)));
        EXPECT_EQ(x.cell(2, 5), Cell::boolean(true));
        EXPECT_EQ(x.cell(3, 5), Cell::boolean(false));
    }
}

// Each bad file must throw Error with code FileFormat and exactly the listed message, whether it
// is not a workbook, is damaged or is protected.
TEST(SheetReader, BadFilesGiveClearErrors) {
    struct Case {
        const char* file;
        const char16_t* message;
    };
    const Case cases[] = {
        {"text.xlsx", kNotWorkbook},
        {"notworkbook.zip", kNotWorkbook},
        {"truncated.xlsx", kDamagedWorkbook},
        {"badcrc.xlsx", kDamagedWorkbook},
        {"truncated.xls", kDamagedWorkbook},
        {"password.xls", kProtectedWorkbook},
        // found by fuzzing: FreeXL reads past a buffer on it, so .xls files are read in a child
        {"freexl_overread.xls", kDamagedWorkbook},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            readSheet(officeFixture(QString::fromLatin1(c.file)));
            ADD_FAILURE() << "read without error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::FileFormat);
            EXPECT_EQ(e.message(), QString::fromUtf16(c.message)) << e.fullText().toStdString();
        }
    }
    // A missing file and a sheet index beyond the two sheets both throw; only the type is checked
    // here.
    EXPECT_THROW(readSheet(officeFixture(QStringLiteral("нет-такого.xlsx"))), Error);
    EXPECT_THROW(readSheet(officeFixture(QStringLiteral("mixed.xlsx")), 5), Error);
}

// A few kilobytes whose shared strings unpack to 80 MB: refused before they are read.
TEST(SheetReader, SharedStringsBombIsRefused) {
    // Every part of the fixture is copied unchanged except the shared strings. Those are replaced
    // by a single string of 80 << 20 = 83,886,080 'a' characters, which compress to a small file.
    QTemporaryDir dir;
    const QString bomb = dir.filePath(QStringLiteral("bomb.xlsx"));
    {
        const ZipReader source(officeFixture(QStringLiteral("shared1904.xlsx")), QStringLiteral("x"), QStringLiteral("x"));
        ZipWriter out(bomb);
        for (const QString& name : source.names()) {
            if (name != QStringLiteral("xl/sharedStrings.xml")) {
                out.add(name, source.read(name));
                continue;
            }
            QByteArray xml("<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<si><t>");
            xml += QByteArray(80 << 20, 'a');
            xml += "</t></si></sst>";
            out.add(name, std::move(xml));
        }
        out.close();
    }
    // The file stays under 1 MiB, so the refusal has to come from the unpacked size and not the
    // file size.
    EXPECT_LT(QFileInfo(bomb).size(), 1 << 20);
    try {
        readSheet(bomb);
        ADD_FAILURE() << "read without error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QString::fromUtf16(kSharedStringsTooLarge));
    }
}

// Numbers print without an exponent or trailing ".0": 1e20 prints in full and 3 prints as "3".
// Dates print as yyyy-MM-dd, date-times add seconds, true prints as TRUE, and an empty cell gives
// "".
TEST(SheetReader, CellTexts) {
    struct Case {
        Cell cell;
        const char* text;
    };
    const Case cases[] = {
        {Cell::number(1234.5), "1234.5"},
        {Cell::number(-0.001), "-0.001"},
        {Cell::number(1e20), "100000000000000000000"},
        {Cell::number(3), "3"},
        {Cell::date(QDate(1900, 1, 1)), "1900-01-01"},
        {Cell::date(QDate(1900, 3, 1)), "1900-03-01"},
        {Cell::dateTime(QDateTime(QDate(2024, 2, 29), QTime(12, 0))), "2024-02-29 12:00:00"},
        {Cell::boolean(true), "TRUE"},
        {Cell(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.cell.plainText(), QString::fromUtf8(c.text));
    }
    // These are serial day numbers: 1900-01-01 is 1. Before 1 March there are 31 + 28 = 59 days,
    // which would give 60. The expected 61 also counts the 29 February 1900 that the spreadsheet
    // serial day count includes.
    EXPECT_DOUBLE_EQ(Cell::date(QDate(1900, 1, 1)).number(), 1);
    EXPECT_DOUBLE_EQ(Cell::date(QDate(1900, 3, 1)).number(), 61);
    EXPECT_DOUBLE_EQ(Cell::date(QDate(2024, 3, 15)).number(), 45366);
    // The $ signs are ignored. IT is column 9 × 26 + 20 = 254, and cellAddress gives the reverse.
    // Row 0 is refused. XFE is column 24 × 676 + 6 × 26 + 5 = 16385, one past the last column XFD.
    EXPECT_EQ(parseCellRef(u"$IT$1"), (CellRef{1, 254}));
    EXPECT_EQ(cellAddress(1, 254), QStringLiteral("IT1"));
    EXPECT_FALSE(parseCellRef(u"A0"));
    EXPECT_FALSE(parseCellRef(u"XFE1"));
}

} // namespace
} // namespace medorin::office

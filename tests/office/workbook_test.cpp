// Workbooks we write, read back by openpyxl (dump_xlsx.py) and by our own reader; templates
// filled without touching the template.
#include "office/excel.h"
#include "office/sheetreader.h"
#include "office/workbook.h"
#include "officetest.h"

#include "error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

namespace medorin::office {
namespace {

using test::pythonJson;

// SHA-256 of the whole file, used to show that the template's bytes did not change.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A new workbook is written and checked through openpyxl and then through our own reader. The
// check covers formats chosen by cell kind, fonts, wrap, widths, the far column IT, sheet
// protection with its legacy hash, and a defined name.
TEST(Workbook, NewWorkbookAsOpenpyxlReadsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    Workbook wb;
    Worksheet& s = wb.sheet(0);
    // Rows of the range go to rows 1 and 2 from column 1. Money gets the "#,##0.00" format and
    // dates "dd.mm.yyyy".
    s.setRange(1, 1, {{Cell::text(QStringLiteral("Амоксициллин")), Cell::money(1234.5), Cell::date(QDate(2024, 3, 15))},
                      {Cell::text(QStringLiteral("строка\nвторая")), Cell::number(-7.25),
                       Cell::dateTime(QDateTime(QDate(2023, 12, 31), QTime(8, 30, 15)))}});
    s.setCell(1, 254, Cell::text(QStringLiteral("{11111111-2222-3333-4444-555555555555}")));
    s.setCell(QStringLiteral("A4"), Cell::boolean(true));
    // Fields left out of the font keep their defaults.
    s.setFont(1, 1, {.size = 10, .bold = true, .underline = true});
    s.setColumnWidth(1, 20);
    s.setColumnWidth(9, 40);
    // Wrap applies to the whole row: both A2 and B2 read back wrapped.
    s.setRowWrap(2);
    // Sheet index 0, row 1, column 254 comes back as the sheet-qualified absolute reference
    // 'Лист1'!$IT$1.
    wb.defineName(QStringLiteral("marker"), 0, 1, 254);
    s.protect(QStringLiteral("abcd"));
    wb.saveAs(path);

    const QJsonObject got = pythonJson(QStringLiteral("dump_xlsx.py"), {path});
    const QJsonObject sheet = got[QStringLiteral("sheets")].toArray()[0].toObject();
    EXPECT_EQ(sheet[QStringLiteral("name")].toString(), QStringLiteral("Лист1"));
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    auto c = [&](const char* a) { return cells[QString::fromLatin1(a)].toObject(); };
    EXPECT_EQ(c("A1")[QStringLiteral("v")].toString(), QStringLiteral("Амоксициллин"));
    EXPECT_TRUE(c("A1")[QStringLiteral("bold")].toBool());
    EXPECT_EQ(c("A1")[QStringLiteral("underline")].toString(), QStringLiteral("single"));
    EXPECT_EQ(c("A1")[QStringLiteral("size")].toDouble(), 10);
    EXPECT_EQ(c("B1")[QStringLiteral("v")].toDouble(), 1234.5);
    EXPECT_EQ(c("B1")[QStringLiteral("fmt")].toString(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(c("C1")[QStringLiteral("v")].toString(), QStringLiteral("2024-03-15T00:00:00"));
    EXPECT_EQ(c("C1")[QStringLiteral("fmt")].toString(), QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(c("C2")[QStringLiteral("v")].toString(), QStringLiteral("2023-12-31T08:30:15"));
    EXPECT_EQ(c("A2")[QStringLiteral("v")].toString(), QStringLiteral("строка\nвторая"));
    EXPECT_TRUE(c("A2")[QStringLiteral("wrap")].toBool());
    EXPECT_TRUE(c("B2")[QStringLiteral("wrap")].toBool());
    EXPECT_EQ(c("B2")[QStringLiteral("v")].toDouble(), -7.25);
    EXPECT_EQ(c("IT1")[QStringLiteral("v")].toString(), QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    EXPECT_EQ(c("A4")[QStringLiteral("v")].toBool(), true);
    EXPECT_EQ(c("A4")[QStringLiteral("type")].toString(), QStringLiteral("bool"));
    EXPECT_NEAR(sheet[QStringLiteral("widths")].toObject()[QStringLiteral("I")].toDouble(), 40, 1);
    EXPECT_TRUE(sheet[QStringLiteral("protected")].toBool());
    EXPECT_EQ(sheet[QStringLiteral("password")].toString(), legacyPasswordHash(QStringLiteral("abcd")));
    EXPECT_EQ(got[QStringLiteral("names")].toObject()[QStringLiteral("marker")].toString(), QStringLiteral("'Лист1'!$IT$1"));

    // and our own reader gets back what was written
    const SheetData back = readSheet(path);
    EXPECT_EQ(back.rowCount(), 4);
    EXPECT_EQ(back.cell(1, 254).text(), QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    EXPECT_EQ(back.cell(1, 3).date(), QDate(2024, 3, 15));
    EXPECT_EQ(back.cell(2, 3).dateTime(), QDateTime(QDate(2023, 12, 31), QTime(8, 30, 15)));
    EXPECT_DOUBLE_EQ(back.cell(1, 2).number(), 1234.5);
    EXPECT_EQ(back.cell(4, 1), Cell::boolean(true));
}

// Sheets are streamed in pieces: a sheet several pieces long, texts that need escaping, numbers
// that must come back exactly, and a package whose content types name every part.
TEST(Workbook, NewWorkbookStreamedSheetsReadBackIdentically) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("большая.xlsx"));
    Workbook wb;
    const int rows = 6000;
    std::vector<std::vector<Cell>> block;
    for (int r = 0; r < rows; ++r)
        block.push_back({Cell::text(QStringLiteral("Препарат %1").arg(r)), Cell::number(r * 0.1),
                         Cell::date(QDate(2020, 1, 1).addDays(r)), Cell::money(r * 1.25)});
    wb.sheet(0).setRange(1, 1, block);

    // An empty expected means the value must come back as it is. openpyxlSees is used where
    // openpyxl shows something other than our reader does.
    struct Text {
        const char* why;
        QString value;
        QString expected = {};     // when it differs from value
        QString openpyxlSees = {}; // openpyxl leaves a control character's "_xHHHH_" escape as it stands
    };
    const std::vector<Text> texts = {
        {"markup", QStringLiteral("a & b < c > d ]]>")},
        {"edge spaces", QStringLiteral("  ведущие и замыкающие\t")},
        {"control character", QStringLiteral("до") + QChar(1) + QStringLiteral("после"), {}, QStringLiteral("до_x0001_после")},
        {"literal escape", QStringLiteral("_x0041_ буквально")},
        {"quotes", QStringLiteral("«кавычки» \" '")},
        {"outside the BMP", QString::fromUtf8("таблетки \xF0\x9F\x92\x8A")},
        {"lone surrogate", QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"), QStringLiteral("x\uFFFDy")},
    };
    // The sheet name contains &, quotes and angle brackets. It must survive the workbook XML and
    // the quoting of the defined name.
    const QString secondName = QStringLiteral("Итоги & \"план\" <24>");
    Worksheet& second = wb.addSheet(secondName);
    for (size_t i = 0; i < texts.size(); ++i) second.setCell(int(i) + 1, 1, Cell::text(texts[i].value));
    // Every value must parse back to the same double, so 1/3 and 2.5e-7 need enough digits in the
    // file.
    const std::vector<double> numbers = {0.1, -0.0, 1e20, 123456789012345.0, 2.5e-7, -1234567.891, 1.0 / 3};
    for (size_t i = 0; i < numbers.size(); ++i) second.setCell(int(i) + 1, 2, Cell::number(numbers[i]));
    second.setCell(1, 3, Cell::text(QString())); // an empty text writes no cell
    // An empty password still protects the sheet, but no password hash is stored (checked below as
    // null).
    second.protect(QString());
    // Sheet index 1, row 2, column 2 gives $B$2. The quoted sheet name doubles any apostrophe;
    // this name has none.
    wb.defineName(QStringLiteral("итог"), 1, 2, 2);
    wb.saveAs(path);

    const QJsonObject got = pythonJson(QStringLiteral("dump_xlsx.py"), {path});
    const QJsonArray sheets = got[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject big = sheets[0].toObject()[QStringLiteral("cells")].toObject();
    const SheetData back = readSheet(path);
    EXPECT_EQ(back.rowCount(), rows);
    // ASSERT stops at the first mismatching row instead of reporting thousands. Both readers are
    // checked against the cells that were written.
    for (int r = 1; r <= rows; ++r) {
        SCOPED_TRACE(r);
        const auto& want = block[size_t(r - 1)];
        auto at = [&](const char* col) { return big[QString::fromLatin1(col) + QString::number(r)].toObject(); };
        ASSERT_EQ(at("A")[QStringLiteral("v")].toString(), want[0].text());
        ASSERT_EQ(at("B")[QStringLiteral("v")].toDouble(), want[1].number());
        // openpyxl returns dates as date-times at midnight.
        ASSERT_EQ(at("C")[QStringLiteral("v")].toString(), want[2].date().toString(Qt::ISODate) + QStringLiteral("T00:00:00"));
        ASSERT_EQ(at("D")[QStringLiteral("v")].toDouble(), want[3].number());
        ASSERT_EQ(at("D")[QStringLiteral("fmt")].toString(), QStringLiteral("#,##0.00"));
        for (int c = 1; c <= 4; ++c) ASSERT_EQ(back.cell(r, c).plainText(), want[size_t(c - 1)].plainText()) << c;
    }

    const QJsonObject s2 = sheets[1].toObject();
    EXPECT_EQ(s2[QStringLiteral("name")].toString(), secondName);
    const QJsonObject cells = s2[QStringLiteral("cells")].toObject();
    const SheetData back2 = readSheet(path, secondName);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].why);
        const QString expected = texts[i].expected.isNull() ? texts[i].value : texts[i].expected;
        EXPECT_EQ(cells[QStringLiteral("A%1").arg(i + 1)].toObject()[QStringLiteral("v")].toString(),
                  texts[i].openpyxlSees.isNull() ? expected : texts[i].openpyxlSees);
        EXPECT_EQ(back2.cell(int(i) + 1, 1).text(), expected);
    }
    for (size_t i = 0; i < numbers.size(); ++i) {
        SCOPED_TRACE(numbers[i]);
        EXPECT_EQ(cells[QStringLiteral("B%1").arg(i + 1)].toObject()[QStringLiteral("v")].toDouble(), numbers[i]);
        EXPECT_EQ(back2.cell(int(i) + 1, 2).number(), numbers[i]);
    }
    EXPECT_FALSE(cells.contains(QStringLiteral("C1")));
    EXPECT_TRUE(s2[QStringLiteral("protected")].toBool());
    EXPECT_TRUE(s2[QStringLiteral("password")].isNull());
    EXPECT_EQ(got[QStringLiteral("names")].toObject()[QStringLiteral("итог")].toString(), u'\'' + QString(secondName).replace(u'\'', QStringLiteral("''")) + QStringLiteral("'!$B$2"));

    // Every part is declared with its content type (what LibreOffice and Excel go by).
    const QByteArray types = test::runPython(QStringLiteral("dump_zip_member.py"), {path, QStringLiteral("[Content_Types].xml")});
    for (const char* part : {"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                             "/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml",
                             "/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
                             "/xl/worksheets/sheet2.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"})
        EXPECT_TRUE(types.contains(part)) << part;
}

// Each bad argument throws at once: row 0, a reference that is not a cell address, a
// 40000-character text, a defined name that is itself a cell address, a second sheet named Лист1,
// and a missing folder.
TEST(Workbook, BadArgumentsAreRefusedBeforeWriting) {
    Workbook wb;
    EXPECT_THROW(wb.sheet(0).setCell(0, 1, Cell::number(1)), Error);
    EXPECT_THROW(wb.sheet(0).setCell(QStringLiteral("1A"), Cell::number(1)), Error);
    EXPECT_THROW(wb.sheet(0).setCell(1, 1, Cell::text(QString(40000, u'я'))), Error);
    EXPECT_THROW(wb.defineName(QStringLiteral("A1"), 0, 1, 1), Error);
    EXPECT_THROW(wb.addSheet(QStringLiteral("Лист1")), Error);
    QTemporaryDir dir;
    EXPECT_THROW(wb.saveAs(dir.filePath(QStringLiteral("нет/папки/x.xlsx"))), Error);
}

// make_template.py writes a protected template with password "qwer". Its hash is taken first so
// the test can show the template was never rewritten.
TEST(Workbook, TemplateFilledSavedAsNewWorkbookTemplateUntouched) {
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("karta_2.xltx"));
    test::runPython(QStringLiteral("make_template.py"), {tpl, QStringLiteral("qwer")});
    const QByteArray before = fileHash(tpl);

    Workbook card = Workbook::fromTemplate(tpl);
    Worksheet& s = card.sheet(QStringLiteral("карта-извещение"));
    EXPECT_TRUE(s.isProtected());
    // A wrong password throws and leaves the sheet protected; the right one unlocks it for the
    // writes below.
    EXPECT_THROW(s.unprotect(QStringLiteral("wrong")), Error);
    s.unprotect(QStringLiteral("qwer"));
    // setNamed writes into the cell the name points to (B3) and keeps that cell's font from the
    // template.
    card.setNamed(QStringLiteral("fio"), Cell::text(QStringLiteral("Иванов Иван <Иванович> & сын")));
    // requireNamed gives the cell's sheet, row and column (B5 here) for direct writes. The
    // neighbouring C5 keeps its template text and only gains bold and underline.
    const NamedCell isshod = card.requireNamed(QStringLiteral("ISSHODa"));
    card.sheet(isshod.sheet).setCell(isshod.row, isshod.column, Cell::text(QStringLiteral(".V")));
    s.setFont(isshod.row, isshod.column, {.size = 10, .bold = true});
    s.setFont(isshod.row, isshod.column + 1, {.bold = true, .underline = true});
    card.setNamed(QStringLiteral("date_soob"), Cell::date(QDate(2025, 1, 31)));
    // D9 held a formula in the template; it now holds the number 5.
    s.setCell(QStringLiteral("D9"), Cell::number(5)); // a formula cell overwritten
    EXPECT_THROW(card.setNamed(QStringLiteral("nosuchname"), Cell::text(QStringLiteral("x"))), Error);
    // The sheet is protected again before saving, so the output carries the legacy hash of "qwer".
    s.protect(QStringLiteral("qwer"));
    // Saving over the template path is refused, which keeps the hash check below valid.
    EXPECT_THROW(card.saveAs(tpl), Error);
    const QString out = dir.filePath(QStringLiteral("Иванов 31.01.2025.xlsx"));
    card.saveAs(out);

    EXPECT_EQ(fileHash(tpl), before);
    const QJsonObject got = pythonJson(QStringLiteral("dump_xlsx.py"), {out});
    const QJsonArray sheets = got[QStringLiteral("sheets")].toArray();
    const QJsonObject sheet = sheets[0].toObject();
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    auto c = [&](const char* a) { return cells[QString::fromLatin1(a)].toObject(); };
    EXPECT_EQ(c("B3")[QStringLiteral("v")].toString(), QStringLiteral("Иванов Иван <Иванович> & сын"));
    EXPECT_EQ(c("B3")[QStringLiteral("size")].toDouble(), 8); // the template's own font kept
    EXPECT_EQ(c("B5")[QStringLiteral("v")].toString(), QStringLiteral(".V"));
    EXPECT_TRUE(c("B5")[QStringLiteral("bold")].toBool());
    EXPECT_EQ(c("B5")[QStringLiteral("size")].toDouble(), 10);
    EXPECT_EQ(c("C5")[QStringLiteral("v")].toString(), QStringLiteral("выздоровление"));
    EXPECT_TRUE(c("C5")[QStringLiteral("bold")].toBool());
    EXPECT_EQ(c("C5")[QStringLiteral("underline")].toString(), QStringLiteral("single"));
    EXPECT_EQ(c("B7")[QStringLiteral("v")].toString(), QStringLiteral("2025-01-31T00:00:00"));
    EXPECT_EQ(c("D9")[QStringLiteral("v")].toDouble(), 5);
    EXPECT_EQ(c("A1")[QStringLiteral("v")].toString(), QStringLiteral("Карта-извещение"));
    EXPECT_TRUE(c("A1")[QStringLiteral("bold")].toBool());
    EXPECT_TRUE(sheet[QStringLiteral("protected")].toBool());
    EXPECT_EQ(sheet[QStringLiteral("password")].toString(), legacyPasswordHash(QStringLiteral("qwer")));
    EXPECT_NEAR(sheet[QStringLiteral("widths")].toObject()[QStringLiteral("B")].toDouble(), 30, 1);
    EXPECT_EQ(sheets[1].toObject()[QStringLiteral("cells")].toObject()[QStringLiteral("A1")].toObject()[QStringLiteral("v")].toString(),
              QStringLiteral("не трогать"));
    // an ordinary workbook now, not a template
    const QByteArray types = test::runPython(QStringLiteral("dump_zip_member.py"), {out, QStringLiteral("[Content_Types].xml")});
    EXPECT_TRUE(types.contains("spreadsheetml.sheet.main+xml"));
    EXPECT_FALSE(types.contains("template.main"));
    // what we filled also reads back with our reader
    EXPECT_EQ(readSheet(out).cell(3, 2).text(), QStringLiteral("Иванов Иван <Иванович> & сын"));
}

TEST(Workbook, NotATemplate) {
    EXPECT_THROW(Workbook::fromTemplate(test::officeFixture(QStringLiteral("mixed.xls"))), Error);
    EXPECT_THROW(Workbook::fromTemplate(test::officeFixture(QStringLiteral("нет.xltx"))), Error);
}

// After quit there is no shared instance. excel_new_workbook(false) then fails, while
// excel_new_workbook(true) succeeds and leaves a shared instance whose active workbook can be
// edited.
TEST(ExcelRoutines, WorkbookProducedAndSavedForViewingUnderAFreeName) {
    EXPECT_TRUE(excel_present());
    Excel::quit();
    EXPECT_FALSE(excel_new_workbook(false));
    EXPECT_TRUE(excel_new_workbook(true));
    ASSERT_NE(Excel::shared(), nullptr);
    Workbook& wb = Excel::shared()->activeWorkbook();
    wb.sheet(0).setCell(1, 1, Cell::text(QStringLiteral("MNN")));
    QTemporaryDir dir;
    // saveForViewing picks a free name. The first save takes "Образец.xlsx", and the second,
    // finding it taken, adds " (2)".
    const QString first = Excel::shared()->saveForViewing(dir.path(), QStringLiteral("Образец"));
    const QString second = Excel::shared()->saveForViewing(dir.path(), QStringLiteral("Образец"));
    EXPECT_TRUE(first.endsWith(QStringLiteral("/Образец.xlsx")));
    EXPECT_TRUE(second.endsWith(QStringLiteral("/Образец (2).xlsx")));
    EXPECT_EQ(readSheet(second).cell(1, 1).text(), QStringLiteral("MNN"));
    // attach succeeds while the shared instance exists, and quit clears it again.
    EXPECT_TRUE(excel_attach());
    Excel::quit();
    EXPECT_EQ(Excel::shared(), nullptr);
}

} // namespace
} // namespace medorin::office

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

QByteArray fileHash(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

TEST(Workbook, NewWorkbookAsOpenpyxlReadsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    Workbook wb;
    Worksheet& s = wb.sheet(0);
    s.setRange(1, 1, {{Cell::text(QStringLiteral("Амоксициллин")), Cell::money(1234.5), Cell::date(QDate(2024, 3, 15))},
                      {Cell::text(QStringLiteral("строка\nвторая")), Cell::number(-7.25),
                       Cell::dateTime(QDateTime(QDate(2023, 12, 31), QTime(8, 30, 15)))}});
    s.setCell(1, 254, Cell::text(QStringLiteral("{11111111-2222-3333-4444-555555555555}")));
    s.setCell(QStringLiteral("A4"), Cell::boolean(true));
    s.setFont(1, 1, {.size = 10, .bold = true, .underline = true});
    s.setColumnWidth(1, 20);
    s.setColumnWidth(9, 40);
    s.setRowWrap(2);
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

TEST(Workbook, TemplateFilledSavedAsNewWorkbookTemplateUntouched) {
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("karta_2.xltx"));
    test::runPython(QStringLiteral("make_template.py"), {tpl, QStringLiteral("qwer")});
    const QByteArray before = fileHash(tpl);

    Workbook card = Workbook::fromTemplate(tpl);
    Worksheet& s = card.sheet(QStringLiteral("карта-извещение"));
    EXPECT_TRUE(s.isProtected());
    EXPECT_THROW(s.unprotect(QStringLiteral("wrong")), Error);
    s.unprotect(QStringLiteral("qwer"));
    card.setNamed(QStringLiteral("fio"), Cell::text(QStringLiteral("Иванов Иван <Иванович> & сын")));
    const NamedCell isshod = card.requireNamed(QStringLiteral("ISSHODa"));
    card.sheet(isshod.sheet).setCell(isshod.row, isshod.column, Cell::text(QStringLiteral(".V")));
    s.setFont(isshod.row, isshod.column, {.size = 10, .bold = true});
    s.setFont(isshod.row, isshod.column + 1, {.bold = true, .underline = true});
    card.setNamed(QStringLiteral("date_soob"), Cell::date(QDate(2025, 1, 31)));
    s.setCell(QStringLiteral("D9"), Cell::number(5)); // a formula cell overwritten
    EXPECT_THROW(card.setNamed(QStringLiteral("nosuchname"), Cell::text(QStringLiteral("x"))), Error);
    s.protect(QStringLiteral("qwer"));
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

TEST(ExcelRoutines, WorkbookProducedAndSavedForViewingUnderAFreeName) {
    EXPECT_TRUE(excel_present());
    Excel::quit();
    EXPECT_FALSE(excel_new_workbook(false));
    EXPECT_TRUE(excel_new_workbook(true));
    ASSERT_NE(Excel::shared(), nullptr);
    Workbook& wb = Excel::shared()->activeWorkbook();
    wb.sheet(0).setCell(1, 1, Cell::text(QStringLiteral("MNN")));
    QTemporaryDir dir;
    const QString first = Excel::shared()->saveForViewing(dir.path(), QStringLiteral("Образец"));
    const QString second = Excel::shared()->saveForViewing(dir.path(), QStringLiteral("Образец"));
    EXPECT_TRUE(first.endsWith(QStringLiteral("/Образец.xlsx")));
    EXPECT_TRUE(second.endsWith(QStringLiteral("/Образец (2).xlsx")));
    EXPECT_EQ(readSheet(second).cell(1, 1).text(), QStringLiteral("MNN"));
    EXPECT_TRUE(excel_attach());
    Excel::quit();
    EXPECT_EQ(Excel::shared(), nullptr);
}

} // namespace
} // namespace medorin::office

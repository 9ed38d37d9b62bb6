// Word documents we write, read back by python-docx (dump_docx.py): paragraphs, fonts, the
// Form 71 head with its merges, widths in points, heading row, borders and page set-up.
#include "office/docx.h"
#include "officetest.h"

#include "error.h"

#include <QJsonArray>
#include <QTemporaryDir>

namespace medorin::office {
namespace {

// The head of Form 71 is built as a 7×11 table, saved, and read back by python-docx through
// dump_docx.py. The merges are placed so the reader sees rows of 6, 8 and 11 cells.
TEST(Docx, ParagraphsTablesMergesAndPageAsPythonDocxReadsThem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("форма71.docx"));
    DocxDocument doc;
    doc.setLandscape(true);
    doc.setMargins(40, 40, 40, 40);
    doc.setDefaultFont(QStringLiteral("Times New Roman"), 10);
    // Each "\r" ends a paragraph, so "\r\r" gives this paragraph and an empty one. Quotes, & and
    // angle brackets must come back unchanged.
    doc.appendText(QStringLiteral("Раздел III. Сведения о качестве \"фармакотерапии\" & <прочее>\r\r"));
    // Text without "\r" goes into the current paragraph. The bold Arial run and the default "
    // обычный" run therefore form one paragraph, read back with bold flags [true, false].
    doc.appendText(QStringLiteral("Жирный"), {.fontName = QStringLiteral("Arial"), .sizePt = 14, .bold = true});
    doc.appendText(QStringLiteral(" обычный\r"));
    DocxTable& t = doc.addTable(7, 11);
    // Widths are in points and come back as the table grid.
    t.setColumnWidths({42, 240, 140, 60, 60, 40, 40, 40, 40, 40, 40});
    t.setBorders(true, true);
    t.setHeadingRows(1);
    t.setSpaceAfter(0);
    // Rows and columns are numbered from 1.
    for (int c = 1; c <= 11; ++c) t.setText(1, c, QString::number(c));
    t.setText(2, 1, QStringLiteral("№ строки"));
    t.setText(2, 6, QStringLiteral("Потребность в коррекции фармакотерапии"));
    t.setText(3, 7, QStringLiteral("Не требуется"));
    t.setText(4, 6, QStringLiteral("больным амб.-поликл. учр."));
    for (int r = 1; r <= 5; ++r) t.setRowAlignment(r, HAlign::Center, VAlign::Center);
    // These are the horizontal merges: row 2 spans columns 6..11, and row 3 has three pairs. Then
    // columns 5 down to 1 are merged vertically over rows 2..4.
    t.merge(2, 6, 2, 11);
    t.merge(3, 10, 3, 11);
    t.merge(3, 8, 3, 9);
    t.merge(3, 6, 3, 7);
    for (int c = 5; c >= 1; --c) t.merge(2, c, 4, c);
    // A merge of row 2, columns 5..6 would overlap both the vertical merge of column 5 and the row
    // 2 span, so it throws instead.
    EXPECT_THROW(t.merge(2, 5, 2, 6), Error); // would cut the merges above
    t.setText(6, 2, QStringLiteral("Болезни системы кровообращения"));
    t.setText(6, 4, QStringLiteral("12"));
    t.setAlignment(6, 4, HAlign::Right);
    doc.save(path);

    const QJsonObject got = test::pythonJson(QStringLiteral("dump_docx.py"), {path});
    const QJsonArray paras = got[QStringLiteral("paragraphs")].toArray();
    ASSERT_GE(paras.size(), 4);
    EXPECT_EQ(paras[0].toObject()[QStringLiteral("text")].toString(),
              QStringLiteral("Раздел III. Сведения о качестве \"фармакотерапии\" & <прочее>"));
    EXPECT_EQ(paras[1].toObject()[QStringLiteral("text")].toString(), QString());
    const QJsonObject mixed = paras[2].toObject();
    EXPECT_EQ(mixed[QStringLiteral("text")].toString(), QStringLiteral("Жирный обычный"));
    EXPECT_EQ(mixed[QStringLiteral("bold")].toArray(), QJsonArray({true, false}));
    EXPECT_EQ(mixed[QStringLiteral("fonts")].toArray()[0].toString(), QStringLiteral("Arial"));
    EXPECT_EQ(mixed[QStringLiteral("sizes")].toArray()[0].toDouble(), 14);
    EXPECT_EQ(got[QStringLiteral("default_font")].toArray(), QJsonArray({QStringLiteral("Times New Roman"), 10}));

    const QJsonObject table = got[QStringLiteral("tables")].toArray()[0].toObject();
    EXPECT_EQ(table[QStringLiteral("grid")].toArray(), QJsonArray({42, 240, 140, 60, 60, 40, 40, 40, 40, 40, 40}));
    const QJsonArray rows = table[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 7);
    EXPECT_TRUE(rows[0].toObject()[QStringLiteral("header")].toBool());
    EXPECT_FALSE(rows[1].toObject()[QStringLiteral("header")].toBool());
    auto cells = [&](int r) { return rows[r - 1].toObject()[QStringLiteral("cells")].toArray(); };
    // row 2: five titles (vertical merge starts) and one cell spanning 6..11
    ASSERT_EQ(cells(2).size(), 6);
    EXPECT_EQ(cells(2)[0].toObject()[QStringLiteral("vmerge")].toString(), QStringLiteral("restart"));
    EXPECT_EQ(cells(2)[5].toObject()[QStringLiteral("span")].toInt(), 6);
    EXPECT_EQ(cells(2)[5].toObject()[QStringLiteral("text")].toString(), QStringLiteral("Потребность в коррекции фармакотерапии"));
    EXPECT_EQ(cells(2)[5].toObject()[QStringLiteral("jc")].toString(), QStringLiteral("center"));
    EXPECT_EQ(cells(2)[5].toObject()[QStringLiteral("valign")].toString(), QStringLiteral("center"));
    // row 3: continued merges in 1..5, then three pairs; the text of column 7 moved into 6–7
    ASSERT_EQ(cells(3).size(), 8);
    EXPECT_EQ(cells(3)[0].toObject()[QStringLiteral("vmerge")].toString(), QStringLiteral("continue"));
    EXPECT_EQ(cells(3)[5].toObject()[QStringLiteral("span")].toInt(), 2);
    EXPECT_EQ(cells(3)[5].toObject()[QStringLiteral("text")].toString(), QStringLiteral("Не требуется"));
    // Row 4 only continues columns 1..5, so its 11 cells stay separate.
    ASSERT_EQ(cells(4).size(), 11);
    EXPECT_EQ(cells(6)[1].toObject()[QStringLiteral("text")].toString(), QStringLiteral("Болезни системы кровообращения"));
    EXPECT_EQ(cells(6)[3].toObject()[QStringLiteral("jc")].toString(), QStringLiteral("right"));
    EXPECT_EQ(table[QStringLiteral("borders")].toObject()[QStringLiteral("insideH")].toString(), QStringLiteral("single"));

    const QJsonObject section = got[QStringLiteral("section")].toObject();
    EXPECT_TRUE(section[QStringLiteral("orientation")].toString().contains(QStringLiteral("LANDSCAPE")));
    // In landscape, the page width is the long side of A4, about 841.9 points.
    EXPECT_NEAR(section[QStringLiteral("width")].toDouble(), 841.9, 0.1);
    EXPECT_EQ(section[QStringLiteral("margins")].toArray(), QJsonArray({40, 40, 40, 40}));
}

// The table refuses zero rows, a row beyond the table, and a negative width. Saving into a folder
// that does not exist throws Error.
TEST(Docx, BadTablesAreRefused) {
    EXPECT_THROW(DocxTable(0, 3), Error);
    DocxTable t(2, 2);
    EXPECT_THROW(t.setText(3, 1, QStringLiteral("x")), Error);
    EXPECT_THROW(t.setColumnWidth(1, -5), Error);
    QTemporaryDir dir;
    DocxDocument doc;
    EXPECT_THROW(doc.save(dir.filePath(QStringLiteral("нет/папки/x.docx"))), Error);
}

} // namespace
} // namespace medorin::office

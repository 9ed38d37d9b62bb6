// Form 71 (section III) from statistics rows: grouping by category, period ends, short and full
// format; the Word table read back by python-docx; the command line (icd, consult, form71, form313
// with the PDF read back by pdftotext).
#include "consult/form71.h"

#include "db/sqltext.h"
#include "officetest.h"
#include "testhome.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::consult;

namespace {

// Fixture over the test database. It writes rows straight into ready494 and renders form71 results
// as text, so each expectation reads as one semicolon-separated line per form line.
class Form71Test : public test::DbTest {
protected:
    // One statistics row: code, date, counters kf pk p0 s0 p1 s1 p2 s2.
    void row(const char* code, const QDate& date, std::array<int, 8> k,
             const QString& guid = QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}")) {
        // The counter array follows the column order kf, pk, p0, s0, p1, s1, p2, s2. id_main494 is
        // always 0 here. The guid defaults to one fixed value, so a row given another guid shows
        // that rows are not filtered by guid.
        db().exec(bindSql(QStringLiteral("INSERT INTO ready494 (id_main494, mkb, kf, pk, p0, s0, p1, s1, p2, s2, date_, guid) "
                                         "VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {code, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], date, guid}));
    }
    // Runs form71 over the period and passes each row through form71Line, so tests compare plain
    // strings and not row structs.
    QStringList lines(const QDate& from, const QDate& to, bool shortFormat) {
        QStringList out;
        for (const Form71Row& r : form71(db(), from, to, shortFormat)) out << form71Line(r);
        return out;
    }
};

const QString Circulation = QStringLiteral("9;I00-I99;Болезни системы кровообращения;");

TEST_F(Form71Test, SumsPerLineWithBothPeriodEndsIncluded) {
    row("I10", QDate(2024, 1, 1), {1, 0, 0, 0, 0, 1, 0, 0});
    row("I10.9", QDate(2024, 6, 30), {0, 1, 1, 0, 0, 0, 0, 0}); // same category, same line
    row("i25.1", QDate(2024, 3, 1), {1, 0, 0, 0, 0, 0, 0, 1},
        QStringLiteral("{BBBBBBBB-0000-0000-0000-000000000002}")); // a colleague's row, typed in lower case
    row("I10", QDate(2024, 7, 1), {1, 0, 0, 0, 0, 0, 1, 0});      // the day after the period
    row("I10", QDate(2023, 12, 31), {1, 0, 0, 0, 0, 0, 1, 0});    // the day before
    row("E11.9", QDate(2024, 2, 2), {0, 1, 0, 1, 0, 0, 0, 0});
    row("XYZ", QDate(2024, 2, 2), {1, 0, 0, 0, 0, 0, 0, 1});       // a category of no line counts nowhere

    EXPECT_EQ(lines(QDate(2024, 1, 1), QDate(2024, 6, 30), true),
              (QStringList{QStringLiteral("4;E00-E90;Болезни эндокринной системы, расстройства питания и нарушения обмена "
                                          "веществ;0;1;0;1;0;0;0;0"),
                           Circulation + QStringLiteral("2;1;1;0;0;1;0;1")}));

    // The full format always gives the 22 form lines. A line without data keeps its number, range
    // and name, followed by eight empty counter fields.
    const QStringList full = lines(QDate(2024, 1, 1), QDate(2024, 6, 30), false);
    ASSERT_EQ(full.size(), 22); // every line of the form, in order
    EXPECT_EQ(full[0], QStringLiteral("1;A00-B99;Некоторые инфекционные и паразитарные болезни;;;;;;;;"));
    EXPECT_EQ(full[8], Circulation + QStringLiteral("2;1;1;0;0;1;0;1"));
    EXPECT_EQ(full[21].section(u';', 0, 1), QStringLiteral("22;U00-U85"));

    // A period with no rows gives an empty short list, not a list of zero lines.
    EXPECT_TRUE(lines(QDate(2025, 1, 1), QDate(2025, 12, 31), true).isEmpty());
}

// Both queries count orphans, so "0" means each mkb_494 row has a mkb_short494 row with the same
// numb. It also means each distinct MKB_1 in mkb_list appears as an mkb494 in mkb_494.
TEST_F(Form71Test, EveryCategoryOfTheClassifierBelongsToExactlyOneLine) {
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM mkb_494 m LEFT JOIN mkb_short494 s ON s.numb = m.numb "
                                         "WHERE s.numb IS NULL")),
              QStringLiteral("0"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(DISTINCT MKB_1) FROM mkb_list WHERE MKB_1 NOT IN "
                                         "(SELECT mkb494 FROM mkb_494)")),
              QStringLiteral("0"));
}

// Builds a two-row result and writes it as a Word document. The file is then checked through the
// JSON that dump_docx.py extracts from it.
TEST_F(Form71Test, WordTableHasTheHeadMergesWidthsAndRowsInOrder) {
    row("J18.9", QDate(2024, 5, 5), {1, 0, 0, 1, 0, 0, 0, 0});
    row("I10", QDate(2024, 5, 5), {0, 1, 0, 0, 0, 0, 1, 0});
    const QList<Form71Row> rows = form71(db(), QDate(2024, 1, 1), QDate(2024, 12, 31), true);
    ASSERT_EQ(rows.size(), 2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f71.docx"));
    int steps = 0;
    // The progress callback is expected twice for the two result rows.
    writeForm71Document(rows, path, [&] { ++steps; });
    EXPECT_EQ(steps, 2);

    const QJsonObject got = test::pythonJson(QStringLiteral("dump_docx.py"), {path});
    EXPECT_EQ(got[QStringLiteral("paragraphs")].toArray()[0].toObject()[QStringLiteral("text")].toString(),
              QStringLiteral("Раздел III. Сведения о качестве проводимой  фармакотерапии "));
    const QJsonObject section = got[QStringLiteral("section")].toObject();
    EXPECT_TRUE(section[QStringLiteral("orientation")].toString().contains(QStringLiteral("LANDSCAPE")));
    EXPECT_EQ(section[QStringLiteral("margins")].toArray(), QJsonArray({40, 40, 40, 40}));
    EXPECT_EQ(got[QStringLiteral("default_font")].toArray(), QJsonArray({"Times New Roman", 10}));

    const QJsonObject table = got[QStringLiteral("tables")].toArray()[0].toObject();
    // Eleven grid columns: line number, name, code, two count columns and six correction columns.
    EXPECT_EQ(table[QStringLiteral("grid")].toArray(), QJsonArray({42, 240, 140, 60, 60, 40, 40, 40, 40, 40, 40}));
    EXPECT_EQ(table[QStringLiteral("borders")].toObject()[QStringLiteral("insideH")].toString(), QStringLiteral("single"));
    const QJsonArray trs = table[QStringLiteral("rows")].toArray();
    // Five head rows followed by one table row for each result row.
    ASSERT_EQ(trs.size(), 7); // result rows + 5
    // Collects the text of each cell in table row r. Merged cells appear as they are stored, so a
    // spanned row has fewer cells.
    auto texts = [&](int r) {
        QStringList out;
        for (const auto& c : trs[r].toObject()[QStringLiteral("cells")].toArray())
            out << c.toObject()[QStringLiteral("text")].toString();
        return out;
    };
    EXPECT_TRUE(trs[0].toObject()[QStringLiteral("header")].toBool());
    EXPECT_EQ(texts(0), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    // Row 1 has only six cells because its last cell spans the six correction columns.
    EXPECT_EQ(texts(1), (QStringList{"№ строки", "Наименование отдельных болезней", "Код по МКБ-10",
                                     "Число консульти- рованных больных", "Число экспертиз медицин- ских карт",
                                     "Потребность в коррекции фармакотерапии"}));
    const QJsonArray row2 = trs[1].toObject()[QStringLiteral("cells")].toArray();
    // The first column starts a vertical merge here. That is why row 2 repeats it as empty
    // continuation cells.
    EXPECT_EQ(row2[0].toObject()[QStringLiteral("vmerge")].toString(), QStringLiteral("restart"));
    EXPECT_EQ(row2[5].toObject()[QStringLiteral("span")].toInt(), 6);
    EXPECT_EQ(row2[5].toObject()[QStringLiteral("jc")].toString(), QStringLiteral("center"));
    // Five empty cells for the vertically merged columns, then the three correction groups. Each
    // group spans two columns in the next row.
    EXPECT_EQ(texts(2), (QStringList{"", "", "", "", "", "Не требуется", "Требуется частичная", "Требуется полная"}));
    EXPECT_EQ(texts(3).mid(5), (QStringList{"больным амб.-поликл. учр.", "больным стационаров", "больным амб.-поликл. учр.",
                                            "больным стационаров", "больным амб.-поликл. учр.", "больным стационаров"}));
    // Row 4 repeats the column numbers of row 0 above the data.
    EXPECT_EQ(texts(4), texts(0));
    // The data rows put the name before the code, unlike form71Line. I10 {0,1,0,0,0,0,1,0} gives 0
    // consulted, 1 card, then 0;0;0;0;1;0.
    EXPECT_EQ(texts(5), (QStringList{"9", "Болезни системы кровообращения", "I00-I99", "0", "1", "0", "0", "0", "0", "1", "0"}));
    EXPECT_EQ(texts(6).mid(0, 4), (QStringList{"10", "Болезни органов дыхания", "J00-J99", "1"}));
    const QJsonArray data = trs[5].toObject()[QStringLiteral("cells")].toArray();
    EXPECT_EQ(data[1].toObject()[QStringLiteral("jc")].toString(), QStringLiteral("left"));
    EXPECT_EQ(data[4].toObject()[QStringLiteral("jc")].toString(), QStringLiteral("center"));
}

// The command line on a fresh home: the Part's example case in and out again.
TEST(ConsultCli, AddListForm71AndForm313) {
    // Each run gets a fresh home directory, so the first saved case gets id 1.
    QTemporaryDir home;
    const QString json = home.filePath(QStringLiteral("case.json"));
    QFile f(json);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The example case: two codes, eight indicator values v1..v8 and a consultation date inside
    // the form71 period used below.
    f.write(R"({"regim": "pk", "fio": "Смирнов Олег Павлович", "vogr": "71", "sex": "Мужской", "job": "s",
               "numb_hist": "5521", "profil": "Кардиология", "obrah": "1", "gosp": "0",
               "ds": "ИБС. Постинфарктный кардиосклероз", "mkb": "I25.1, I10", "osob": "ЧСС 52",
               "v1": "1", "v2": "1", "v3": "0", "v4": "2", "v5": "1", "v6": "0", "v7": "1", "v8": "1",
               "korr": "2", "rekom": "Снизить дозу бисопролола", "date_kons": "2024-10-15"})");
    f.close();

    // runCli runs the program against the given home. `consult add` reads the JSON file and prints
    // the new record's id.
    const test::CliResult add = test::runCli(home.path(), {QStringLiteral("consult"), QStringLiteral("add"), json});
    ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
    EXPECT_EQ(add.out.trimmed(), QStringLiteral("1"));
    // The list line holds id, name, sex, history number, diagnosis, codes, date and mode, for
    // consultations dated within the from/to range.
    const test::CliResult list = test::runCli(home.path(), {"consult", "list", "--from", "2024-10-15", "--to", "2024-10-15"});
    EXPECT_EQ(list.out.trimmed(), QStringLiteral("1;Смирнов Олег Павлович;Мужской;5521;ИБС. Постинфарктный "
                                                 "кардиосклероз;I25.1, I10;2024-10-15;pk"));
    const test::CliResult f71 = test::runCli(home.path(), {"form71", "--from", "2024-01-01", "--to", "2024-12-31"});
    EXPECT_EQ(f71.out.trimmed(), Circulation + QStringLiteral("2;0;0;0;0;0;0;2"));
    // With --code, icd prints the code and its name separated by a semicolon.
    const test::CliResult icd = test::runCli(home.path(), {"icd", "I25.1", "--code"});
    EXPECT_EQ(icd.out.trimmed(), QStringLiteral("I25.1;Атеросклеротическая болезнь сердца"));

    const QString pdf = home.filePath(QStringLiteral("1.pdf"));
    const test::CliResult print = test::runCli(home.path(), {"form313", "1", "--pdf", pdf});
    ASSERT_EQ(print.exitCode, 0) << print.err.toStdString();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    // simplified() collapses pdftotext's line breaks and runs of spaces, so each phrase can be
    // matched as one string.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    for (const char* s : {"Форма N 313/у", "от 22.10.2003 г. N 494", "ПРОТОКОЛ КОНСУЛЬТАЦИИ", "Смирнов Олег Павлович",
                          "5521 (Кардиология)", "I25.1, I10", "ЧСС 52", "стационар - 2", "повторное - 2",
                          "3 - требуется изменение схемы лечения", "Снизить дозу бисопролола",
                          "\"15\" Октябрь 2024 г.", "Medorin"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    // pdfinfo reports the document title, an A4 page size and no encryption.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString props = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(props.contains(QStringLiteral("Medorin Document"))) << props.toStdString();
    EXPECT_TRUE(props.contains(QStringLiteral("(A4)")));
    EXPECT_TRUE(props.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+no"))));

    // the save's checks hold on the command line too
    QFile bad(json);
    // The same file is rewritten with an empty code list, so the add below fails in the save's own
    // checks.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(R"({"regim": "pk", "mkb": ""})");
    bad.close();
    const test::CliResult refused = test::runCli(home.path(), {QStringLiteral("consult"), QStringLiteral("add"), json});
    // A refused save exits with 2 and prints the check's message on stderr.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err.trimmed(), QStringLiteral("Нет МКБ."));
}

} // namespace

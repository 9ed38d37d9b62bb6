// medorin-cli sheet: the first worksheet as tab-separated text.
#include "officetest.h"

#include <QTemporaryDir>

namespace medorin::test {
namespace {

// Both fixtures hold the same sheet. Cells are separated by tabs and rows end with a newline. The
// empty row 4 comes out as an empty line, and the last row keeps its four leading empty cells as
// tabs. A file that is not a workbook gives a non-zero exit code and the message on stderr.
TEST(SheetCommand, PrintsTheFirstSheetOfXlsxAndXls) {
    QTemporaryDir home;
    const QString expected = QStringLiteral(
        "МНН\tЦена\tДата\t\tФлаг\n"
        "Амоксициллин\t1234.5\t2024-03-15\t\t%1\n"
        "Ацетилсалициловая кислота «Кардио»\t0.1\t1999-12-31 23:59:30\t42\t%2\n"
        "\n"
        "\t\t\t\tпоследняя\n");
    struct Case {
        const char* file;
        QString out;
    };
    // Only the flag column differs: the .xlsx file prints booleans as TRUE/FALSE, while the .xls
    // file holds them as numbers 1/0.
    const Case cases[] = {{"mixed.xlsx", expected.arg(QStringLiteral("TRUE"), QStringLiteral("FALSE"))},
                          {"mixed.xls", expected.arg(QStringLiteral("1"), QStringLiteral("0"))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const CliResult r = runCli(home.path(), {QStringLiteral("sheet"), officeFixture(QString::fromLatin1(c.file))});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
    }
    const CliResult bad = runCli(home.path(), {QStringLiteral("sheet"), officeFixture(QStringLiteral("text.xlsx"))});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("Файл не является книгой Excel"))) << bad.err.toStdString();
}

} // namespace
} // namespace medorin::test

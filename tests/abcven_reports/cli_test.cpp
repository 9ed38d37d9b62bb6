// The command line: abc … --docx/--txt and consumption export|import|batches|remove.
#include "../abcven_engine/abcfixture.h"
#include "home.h"
#include "testhome.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace medorin;

namespace {

class ConsumptionCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(files.isValid());
        ASSERT_EQ(test::runCli(dir.path(), {"init"}).exitCode, 0);
        const QString key = Home(dir.path()).setting(conf::DataKey2);
        for (const QString& sql : test::abcFixtureStatements(key)) ASSERT_EQ(cli({"sql", sql}).exitCode, 0);
    }
    test::CliResult cli(const QStringList& args) {
        const test::CliResult r = test::runCli(dir.path(), args);
        EXPECT_TRUE(r.exitCode == 0 || !r.err.isEmpty()) << args.join(u' ').toStdString();
        return r;
    }
    QString lines() { return cli({"sql", "SELECT COUNT(*) FROM abc_ven"}).out.trimmed(); }
    QTemporaryDir dir, files;
};

} // namespace

TEST_F(ConsumptionCliTest, ReportsExportImportBatchesAndRemoval) {
    const QString docx = files.filePath(QStringLiteral("abc.docx")), txt = files.filePath(QStringLiteral("abc.txt"));
    test::CliResult r = cli({"abc", "--by", "mnn", "--docx", docx, "--txt", txt});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_GT(QFile(docx).size(), 0);
    EXPECT_GT(QFile(txt).size(), 0);
    r = cli({"abc", "--by", "mnn", "--txt", txt});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Файл с таким названием уже имеется!")));
    r = cli({"abc", "--by", "mnn", "--from", "2024-01-01", "--to", "2024-12-31", "--docx", docx + "3"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Мало данных для экспорта.")));

    const QString book = files.filePath(QStringLiteral("lines.xlsx"));
    r = cli({"consumption", "export", "--from", "2024-01-01", "--to", "2024-12-31", book});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Строк: 5"));
    r = cli({"consumption", "import", book, "--comment", "копия"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList out = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}$")).match(out[0]).hasMatch()) << out[0].toStdString();
    EXPECT_EQ(out[1], QStringLiteral("Строк: 5"));
    EXPECT_EQ(lines(), QStringLiteral("12"));
    r = cli({"consumption", "batches"});
    EXPECT_TRUE(r.out.startsWith(out[0] + u';')) << r.out.toStdString();
    EXPECT_TRUE(r.out.trimmed().endsWith(QStringLiteral(";копия")));

    // a rows-to-skip that is not a number is refused before anything is read
    r = cli({"consumption", "import", book, "--foreign", "--skip", "x"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(lines(), QStringLiteral("12"));

    r = cli({"consumption", "remove", out[0]});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Удалено строк: 5"));
    EXPECT_EQ(lines(), QStringLiteral("7"));
    EXPECT_TRUE(cli({"consumption", "batches"}).out.isEmpty());
    EXPECT_EQ(cli({"consumption", "frobnicate"}).exitCode, 2);
}

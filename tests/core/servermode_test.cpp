// The same program on a MariaDB server: a real mariadbd on a unix socket in a temporary folder.
#include "db/database.h"
#include "db/sqltext.h"
#include "mariadbserver.h"
#include "nastyvalues.h"
#include "testhome.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::test;

TEST(ServerMode, StartUpAndRoundingAgainstARealServer) {
    MariaDbServer server;
    ASSERT_TRUE(server.ready()) << server.log().toStdString();
    QTemporaryDir homeDir;
    {
        Home home(homeDir.path());
        home.setSetting(conf::DbMode, QStringLiteral("server"));
        home.setSetting(conf::DbSocket, server.socket());
    }
    const CliResult init = runCli(homeDir.path(), {QStringLiteral("init")});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    EXPECT_EQ(init.out, QStringLiteral("created\n"));
    EXPECT_EQ(runCli(homeDir.path(), {QStringLiteral("init")}).out, QStringLiteral("exists\n"));
    const CliResult crcl = runCli(homeDir.path(), {QStringLiteral("crcl"), QStringLiteral("--weight"), QStringLiteral("70"),
                                                   QStringLiteral("--age"), QStringLiteral("40"),
                                                   QStringLiteral("--creatinine"), QStringLiteral("88"),
                                                   QStringLiteral("--sex"), QStringLiteral("f")});
    EXPECT_EQ(crcl.out, QStringLiteral("82,64 мл/мин\n")) << crcl.err.toStdString();
    // the embedded data folder was never made: everything lives on the server
    EXPECT_FALSE(QFile::exists(homeDir.filePath(QStringLiteral("data"))));

    // in-process: the same Db class, cp1251 text round trip through the server
    Home home(homeDir.path());
    OpenResult opened = openDatabase(home);
    EXPECT_FALSE(opened.created);
    EXPECT_EQ(opened.db->scalar(QStringLiteral("select name_polzovatel from reg where id=1")),
              QStringLiteral("Незарегистрированный пользователь"));
    EXPECT_FALSE(opened.db->isEmbedded());
}

namespace {

void pointAt(const QString& homeDir, const MariaDbServer& server) {
    Home home(homeDir);
    home.setSetting(conf::DbMode, QStringLiteral("server"));
    home.setSetting(conf::DbSocket, server.socket());
}

CliResult cli(const QString& home, QStringList args) { return runCli(home, args); }

} // namespace

// A server configured against every assumption of the statements: the session sets its own mode,
// so quoted literals, GROUP BY and values mean what the program wrote.
TEST(ServerMode, SessionModeIsSetWhateverTheServersMode) {
    MariaDbServer server({QStringLiteral(
        "--sql-mode=NO_BACKSLASH_ESCAPES,ANSI_QUOTES,PIPES_AS_CONCAT,ONLY_FULL_GROUP_BY,STRICT_ALL_TABLES")});
    ASSERT_TRUE(server.ready()) << server.log().toStdString();
    QTemporaryDir homeDir;
    pointAt(homeDir.path(), server);
    ASSERT_EQ(cli(homeDir.path(), {QStringLiteral("init")}).out, QStringLiteral("created\n"));
    QStringList expected;
    for (const QString& v : nastyValues()) {
        if (v.contains(QChar(0))) continue; // a program argument cannot hold NUL
        const CliResult add = cli(homeDir.path(), {QStringLiteral("consumption"), QStringLiteral("add"), QStringLiteral("--inn"), v,
                                                   QStringLiteral("--trade"), v, QStringLiteral("--form"), v,
                                                   QStringLiteral("--qty"), QStringLiteral("2"), QStringLiteral("--price"),
                                                   QStringLiteral("1,25"), QStringLiteral("--ven"), QStringLiteral("V"),
                                                   QStringLiteral("--atx"), v, QStringLiteral("--dep"), v,
                                                   QStringLiteral("--date"), QStringLiteral("2025-02-03"),
                                                   QStringLiteral("--fin"), v});
        ASSERT_EQ(add.exitCode, 0) << v.toStdString() << ": " << add.err.toStdString();
        expected << QStringList{add.out.trimmed(), v, v, v, QStringLiteral("2"), QStringLiteral("1.25"), QStringLiteral("V"), v, v,
                                QStringLiteral("2025-02-03"), v}
                        .join(u';');
    }
    const CliResult list = cli(homeDir.path(), {QStringLiteral("consumption"), QStringLiteral("list")});
    EXPECT_EQ(list.out, expected.join(u'\n') + u'\n') << list.err.toStdString();
    const CliResult abc = cli(homeDir.path(), {QStringLiteral("abc"), QStringLiteral("--by"), QStringLiteral("mnn")});
    EXPECT_EQ(abc.exitCode, 0) << abc.err.toStdString();
    EXPECT_EQ(abc.out.count(u'\n'), expected.size());
    EXPECT_TRUE(abc.out.startsWith(QStringLiteral("1;"))) << abc.out.toStdString();

    // A batch large enough to have the server rebuild abc_ven's indexes once: the workbook
    // written on the workstation comes back whole and the indexes are on again.
    const QString sql = QStringLiteral("sql");
    ASSERT_EQ(cli(homeDir.path(), {sql, QStringLiteral(
        "INSERT INTO abc_ven (Name_MNN, Name_torg, Lek_forma, Quantity, Price_one, VEN, Date_) "
        "SELECT CONCAT('Препарат ', seq), 'Торг', 'таб.', seq % 7 + 1, seq / 8, 'E', '2025-03-01' "
        "FROM seq_1_to_1500")}).exitCode, 0);
    const int lines = expected.size() + 1500;
    QTemporaryDir files;
    const QString book = files.filePath(QStringLiteral("lines.xlsx"));
    const CliResult exported = cli(homeDir.path(), {QStringLiteral("consumption"), QStringLiteral("export"), book});
    EXPECT_EQ(exported.out, QStringLiteral("Строк: %1\n").arg(lines)) << exported.err.toStdString();
    const CliResult imported = cli(homeDir.path(), {QStringLiteral("consumption"), QStringLiteral("import"), book});
    EXPECT_TRUE(imported.out.endsWith(QStringLiteral("Строк: %1\n").arg(lines))) << imported.err.toStdString();
    EXPECT_EQ(cli(homeDir.path(), {sql, QStringLiteral("SELECT COUNT(*), SUM(Quantity * Price_one) FROM abc_ven WHERE guid_import IS NULL")}).out,
              cli(homeDir.path(), {sql, QStringLiteral("SELECT COUNT(*), SUM(Quantity * Price_one) FROM abc_ven WHERE guid_import IS NOT NULL")}).out);
    EXPECT_FALSE(cli(homeDir.path(), {sql, QStringLiteral("SHOW INDEX FROM abc_ven")}).out.contains(QStringLiteral("disabled")));
}

// Two workstations on one server: each one's working rows (interaction list, ABC items and
// ranking) are its own, so parallel runs give what each gives alone.
TEST(ServerMode, TwoWorkstationsRunChecksAndAnalysesInParallel) {
    MariaDbServer server;
    ASSERT_TRUE(server.ready()) << server.log().toStdString();
    QTemporaryDir a, b;
    pointAt(a.path(), server);
    pointAt(b.path(), server);
    ASSERT_EQ(cli(a.path(), {QStringLiteral("init")}).out, QStringLiteral("created\n"));
    ASSERT_EQ(cli(b.path(), {QStringLiteral("init")}).out, QStringLiteral("exists\n"));
    QStringList rows;
    for (int i = 0; i < 60; ++i)
        rows << bindSql(QStringLiteral("(?, ?, '-', ?, ?, ?, ?, '2025-01-01')"),
                        {QStringLiteral("МНН ") + QString::number(i), QStringLiteral("Т ") + QString::number(i % 20), i % 7 + 1,
                         i * 13 % 101 + 1, QStringLiteral("VEN").mid(i % 3, 1),
                         i % 2 ? QStringLiteral("Хирургия") : QStringLiteral("Терапия")});
    ASSERT_EQ(cli(a.path(), {QStringLiteral("sql"), QStringLiteral("INSERT INTO abc_ven (Name_MNN, Name_torg, Lek_forma, "
                                                                   "Quantity, Price_one, VEN, Depatment, Date_) VALUES ") +
                                                        rows.join(u',')})
                  .exitCode,
              0);
    struct Job {
        QString home;
        QStringList args;
        QString alone;
    };
    std::vector<Job> jobs{
        {a.path(), {QStringLiteral("abc"), QStringLiteral("--by"), QStringLiteral("mnn"), QStringLiteral("--dep"), QStringLiteral("Хирургия")}, {}},
        {b.path(), {QStringLiteral("abc"), QStringLiteral("--by"), QStringLiteral("torg"), QStringLiteral("--dep"), QStringLiteral("Терапия")}, {}},
        {a.path(), {QStringLiteral("interactions"), QStringLiteral("Кордарон"), QStringLiteral("Варфарин"), QStringLiteral("Симвастатин")}, {}},
        {b.path(), {QStringLiteral("interactions"), QStringLiteral("Клопидогрел"), QStringLiteral("Омепразол")}, {}},
    };
    for (Job& j : jobs) {
        const CliResult r = cli(j.home, j.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        ASSERT_FALSE(r.out.isEmpty());
        j.alone = r.out;
    }
    ASSERT_NE(jobs[0].alone, jobs[1].alone);
    for (int round = 0; round < 6; ++round) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (const Job& j : jobs) {
            auto p = std::make_unique<QProcess>();
            p->start(binPath(QStringLiteral("medorin-cli")), QStringList{QStringLiteral("--home"), j.home} + j.args);
            running.push_back(std::move(p));
        }
        for (size_t k = 0; k < jobs.size(); ++k) {
            ASSERT_TRUE(running[k]->waitForFinished(60000));
            EXPECT_EQ(QString::fromUtf8(running[k]->readAllStandardOutput()), jobs[k].alone)
                << "round " << round << ", job " << k << ": " << running[k]->readAllStandardError().toStdString();
        }
    }
}

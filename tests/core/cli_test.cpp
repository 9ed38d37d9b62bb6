// The command line and the database's life cycle in a home, through real processes.
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::test;

// Runs init twice on the same home. The first run answers "created" and the second "exists". An
// edit made through sql between the two runs must still be there, so the second init does not
// rebuild the database.
TEST(FirstStart, CreatesTheDatabaseOnceAndReusesIt) {
    QTemporaryDir home;
    // runCli starts the program as a separate process on the given home and returns its exit code,
    // stdout and stderr.
    const CliResult first = runCli(home.path(), {QStringLiteral("init")});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, QStringLiteral("created\n"));
    // what the user does in between must survive the next start
    ASSERT_EQ(runCli(home.path(), {QStringLiteral("sql"), QStringLiteral("UPDATE inf SET znachenie='мой текст' "
                                                                          "WHERE name='tab1'")})
                  .exitCode,
              0);
    const CliResult second = runCli(home.path(), {QStringLiteral("init")});
    EXPECT_EQ(second.out, QStringLiteral("exists\n"));
    const CliResult tab = runCli(home.path(), {QStringLiteral("sql"), QStringLiteral("select znachenie from inf where name='tab1'")});
    EXPECT_EQ(tab.out, QStringLiteral("мой текст\n"));
    // the initial account is there and active
    const CliResult reg = runCli(home.path(), {QStringLiteral("sql"), QStringLiteral("select id, activ from reg")});
    // sql prints each row on its own line with tab-separated columns, so "1\t1" is one account
    // with id 1 and activ 1.
    EXPECT_EQ(reg.out, QStringLiteral("1\t1\n"));
}

// No init comes first: the very first sql call on an empty home must make the database with its
// delivered rows.
TEST(FirstStart, EveryDeliveredKeyExists) {
    QTemporaryDir home;
    const CliResult r = runCli(home.path(), {QStringLiteral("sql"), QStringLiteral("select name from inf order by name")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList keys = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Each listed key has to be among inf's names; extra names do not fail the test.
    for (const char* k : {"tab1", "tab2", "tab3", "tab4", "tab5", "tab6", "tab7", "tab8", "id_user_on_site_update",
                          "script_upd", "NPR_inet_id", "fg1", "fg2", "fg3", "fg4", "fg5"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(k))) << k;
    // readme rows 1 to 8 must each have a positive wigth and height, hence the count of 8.
    const CliResult help = runCli(home.path(), {QStringLiteral("sql"), QStringLiteral("select count(*) from readme where id between 1 and 8 and wigth > 0 and height > 0")});
    EXPECT_EQ(help.out, QStringLiteral("8\n"));
}

// th.db() opens the home in this test process, so a second process on that home must exit non-zero
// with the "already running" text. The free second home shows the refusal is per home, not global.
TEST(SingleInstance, ASecondProgramOnTheSameHomeIsRefused) {
    TestHome th;
    th.db(); // this process now holds the home
    const CliResult r = runCli(th.path(), {QStringLiteral("init")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Программа уже запущена"))) << r.err.toStdString();
    // another home is free
    QTemporaryDir other;
    EXPECT_EQ(runCli(other.path(), {QStringLiteral("init")}).exitCode, 0);
}

// The crcl command takes a decimal comma in its input and prints one in its output. Without --sex
// it gives the male value. The expected values match (140 − age) × weight / (72 × creatinine /
// 88): 100 × 70 / 72 = 97,22, and for f that times 0.85 = 82,64. Zero creatinine, non-numeric
// weight, a missing option and an unknown sex each exit 2 with nothing on stdout.
TEST(Calculator, CommandLineShowsWhatTheWindowShows) {
    QTemporaryDir home;
    struct Case {
        QStringList args;
        int exitCode;
        QString out;
    };
    const QList<Case> cases = {
        {{"--weight", "70", "--age", "40", "--creatinine", "88", "--sex", "m"}, 0, "97,22 мл/мин\n"},
        {{"--weight", "70", "--age", "40", "--creatinine", "88", "--sex", "f"}, 0, "82,64 мл/мин\n"},
        {{"--weight", "70", "--age", "40", "--creatinine", "88"}, 0, "97,22 мл/мин\n"},
        {{"--weight", "72,5", "--age", "65", "--creatinine", "110", "--sex", "m"}, 0, "60,42 мл/мин\n"},
        {{"--weight", "70", "--age", "40", "--creatinine", "0"}, 2, ""},
        {{"--weight", "abc", "--age", "40", "--creatinine", "88"}, 2, ""},
        {{"--age", "40", "--creatinine", "88"}, 2, ""},
        {{"--weight", "70", "--age", "40", "--creatinine", "88", "--sex", "x"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = runCli(home.path(), QStringList{QStringLiteral("crcl")} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        // A refused input must always explain itself on stderr, never fail silently.
        if (c.exitCode != 0) EXPECT_FALSE(r.err.isEmpty());
    }
}

// Exit codes tell failures apart: a failing statement gives 1 with the server's text naming the
// column, and an unknown command gives 2.
TEST(CommandLine, FailuresAreReportedNotHidden) {
    QTemporaryDir home;
    const CliResult bad = runCli(home.path(), {QStringLiteral("sql"), QStringLiteral("select nonsense from reg")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("nonsense")));
    const CliResult unknown = runCli(home.path(), {QStringLiteral("no-such-command")});
    EXPECT_EQ(unknown.exitCode, 2);
    const CliResult version = runCli(home.path(), {QStringLiteral("version")});
    // trimmed() drops the trailing newline, so only the text has to equal the MEDORIN_VERSION
    // macro.
    EXPECT_EQ(version.out.trimmed(), QStringLiteral(MEDORIN_VERSION));
}

// Records the row count and max(ver) of info, then cuts its MyISAM index file to 1024 bytes. The
// next start must still answer the same query with the same output, so the table is repaired when
// opened rather than refused.
TEST(FirstStart, ADamagedTableIsRepairedWhenOpenedNotRefused) {
    QTemporaryDir home;
    ASSERT_EQ(runCli(home.path(), {QStringLiteral("init")}).exitCode, 0);
    const QString before = runCli(home.path(), {QStringLiteral("sql"), QStringLiteral("select count(*), max(ver) from info")}).out;
    ASSERT_FALSE(before.isEmpty());
    // a power cut leaves the index file cut short
    QFile index(home.filePath(QStringLiteral("data/medor/info.MYI")));
    ASSERT_TRUE(index.resize(1024));
    const CliResult after = runCli(home.path(), {QStringLiteral("sql"), QStringLiteral("select count(*), max(ver) from info")});
    EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
    EXPECT_EQ(after.out, before);
}

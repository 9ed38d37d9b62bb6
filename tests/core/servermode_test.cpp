// The same program on a MariaDB server: a real mariadbd on a unix socket in a temporary folder.
#include "db/database.h"
#include "mariadbserver.h"
#include "testhome.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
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

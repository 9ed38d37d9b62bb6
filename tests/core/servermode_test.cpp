// The same program on a MariaDB server: a real mariadbd on a unix socket in a temporary folder.
#include "db/database.h"
#include "testhome.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::test;

namespace {

class MariaDbServer {
public:
    MariaDbServer() {
        QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
        m_socket = m_dir.filePath(QStringLiteral("s.sock"));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("/usr/sbin/mariadbd"),
                        {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + m_dir.filePath(QStringLiteral("data")),
                         QStringLiteral("--socket=") + m_socket, QStringLiteral("--skip-networking"),
                         QStringLiteral("--skip-grant-tables"), QStringLiteral("--user=root"),
                         QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("p.pid")),
                         QStringLiteral("--lc-messages-dir=/usr/share/mysql"), QStringLiteral("--lc-messages=ru_RU"),
                         QStringLiteral("--character-set-server=cp1251"),
                         QStringLiteral("--collation-server=cp1251_general_ci"),
                         QStringLiteral("--key_buffer_size=8M"), QStringLiteral("--innodb-buffer-pool-size=8M")});
        QDeadlineTimer deadline(20000);
        while (!QFile::exists(m_socket) && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
            QThread::msleep(20);
    }
    ~MariaDbServer() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) m_process.kill();
    }
    bool ready() const { return QFile::exists(m_socket); }
    QString socket() const { return m_socket; }
    QString log() { return QString::fromUtf8(m_process.readAll()); }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_process;
};

} // namespace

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

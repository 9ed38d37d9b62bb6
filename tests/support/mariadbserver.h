#pragma once
// A real mariadbd for server-mode tests: its own data folder and unix socket in a temporary
// folder, no networking, stopped when the object goes.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace medorin::test {

class MariaDbServer {
public:
    explicit MariaDbServer(const QStringList& extraArguments = {}) {
        QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
        m_socket = m_dir.filePath(QStringLiteral("s.sock"));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("/usr/sbin/mariadbd"),
                        QStringList{QStringLiteral("--no-defaults"),
                                    QStringLiteral("--datadir=") + m_dir.filePath(QStringLiteral("data")),
                                    QStringLiteral("--socket=") + m_socket, QStringLiteral("--skip-networking"),
                                    QStringLiteral("--skip-grant-tables"), QStringLiteral("--user=root"),
                                    QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("p.pid")),
                                    QStringLiteral("--lc-messages-dir=/usr/share/mysql"),
                                    QStringLiteral("--lc-messages=ru_RU"),
                                    QStringLiteral("--character-set-server=cp1251"),
                                    QStringLiteral("--collation-server=cp1251_general_ci"),
                                    QStringLiteral("--key_buffer_size=8M"),
                                    QStringLiteral("--innodb-buffer-pool-size=8M")} +
                            extraArguments);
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

} // namespace medorin::test

#include "serverprocess.h"
#include "testhome.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace medorin::test {

ServerProcess::ServerProcess() = default;
ServerProcess::~ServerProcess() { stop(); }

int ServerProcess::admin(const QStringList& args) {
    QProcess p;
    p.start(binPath(QStringLiteral("medorin-server")), QStringList{QStringLiteral("--home"), home(), QStringLiteral("admin")} + args);
    if (!p.waitForFinished(120000)) return -1;
    lastOutput = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool ServerProcess::start(const QStringList& extra) {
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    if (m_process.isOpen()) m_log += m_process.readAllStandardError(); // what an earlier run left
    m_process.start(binPath(QStringLiteral("medorin-server")),
                    QStringList{QStringLiteral("--home"), home(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + extra);
    if (!m_process.waitForStarted(30000)) return false;
    static const QRegularExpression listening(QStringLiteral("listening 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray out;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        out += m_process.readAllStandardOutput();
        const auto m = listening.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            m_port = m.captured(1).toInt();
            return true;
        }
    }
    return false;
}

QString ServerProcess::log() {
    // while it runs, the pipe is read into the buffer only when waited on
    m_process.setReadChannel(QProcess::StandardError);
    while (m_process.state() == QProcess::Running && m_process.waitForReadyRead(100)) m_log += m_process.readAllStandardError();
    m_process.setReadChannel(QProcess::StandardOutput);
    m_log += m_process.readAllStandardError();
    return QString::fromUtf8(m_log);
}

void ServerProcess::stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    m_log += m_process.readAllStandardError();
    m_port = 0;
}

} // namespace medorin::test

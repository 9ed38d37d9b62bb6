#include "testhome.h"

#include <QDir>

namespace medorin::test {

QString buildDir() {
    const QString env = qEnvironmentVariable("MEDORIN_BUILD_DIR");
    return env.isEmpty() ? QDir(Home::binDir() + QStringLiteral("/..")).canonicalPath() : env;
}

QString sourceDir() {
    const QString env = qEnvironmentVariable("MEDORIN_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(MEDORIN_TEST_SOURCE_DIR) : env;
}

QString binPath(const QString& name) { return buildDir() + QStringLiteral("/bin/") + name; }

CliResult runCli(const QString& home, const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.start(binPath(QStringLiteral("medorin-cli")), QStringList{QStringLiteral("--home"), home} + args);
    CliResult r;
    if (!p.waitForStarted(30000)) {
        r.err = QStringLiteral("medorin-cli did not start");
        return r;
    }
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(300000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TestHome::TestHome() {
    if (!m_dir.isValid()) throw std::runtime_error("no temporary folder");
    m_home = std::make_unique<Home>(m_dir.path());
}

TestHome::~TestHome() {
    m_db.reset();
}

Db& TestHome::db() {
    if (!m_db) {
        m_home->lockExclusive();
        m_db = openDatabase(*m_home).db;
    }
    return *m_db;
}

} // namespace medorin::test

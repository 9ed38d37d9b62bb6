#pragma once
// A fresh home in a temporary folder with the delivered database opened in it.
// Each test runs in its own process (gtest_discover_tests), so each gets its own
// embedded server on its own data folder.
#include "db/database.h"
#include "db/db.h"
#include "home.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace medorin::test {

// Build folder (for build/bin/medorin-cli and friends) and source folder (fixtures).
QString buildDir();
QString sourceDir();
QString binPath(const QString& name);

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};
// Runs build/bin/medorin-cli --home HOME args... and collects its UTF-8 output.
CliResult runCli(const QString& home, const QStringList& args, const QByteArray& input = {});

class TestHome {
public:
    TestHome();
    ~TestHome();
    Home& home() { return *m_home; }
    QString path() const { return m_home->path(); }
    // Opens (and on first call creates) the database in this home.
    Db& db();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Home> m_home;
    std::unique_ptr<Db> m_db;
};

// Fixture: a fresh home with its database open.
class DbTest : public ::testing::Test {
protected:
    TestHome th;
    Db& db() { return th.db(); }
};

} // namespace medorin::test

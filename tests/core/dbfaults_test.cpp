// The database layer under faults: a creation killed half-way, damaged tables, the server's
// backup copies, the first start's output, home's permissions, scripts with comments.
#include "db/database.h"
#include "db/sqltext.h"
#include "db/tablefiles.h"
#include "keyvalue.h"
#include "nastyvalues.h"
#include "testhome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace medorin;
using namespace medorin::test;

namespace {

int mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// What a whole database holds: tables, routines, rows of the delivered reference tables.
QString shapeSql() {
    return QStringLiteral("SELECT (SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'medor'), "
                          "(SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = 'medor'), "
                          "(SELECT COUNT(*) FROM vzaumod2), (SELECT COUNT(*) FROM p450_1), (SELECT COUNT(*) FROM mkb_list)");
}

// Sets flags in the state byte of a MyISAM index header, as a kill during a repair leaves them.
void markCrashed(const QString& indexFile, uchar flags) {
    QFile f(indexFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(26));
    const uchar state = uchar(f.read(1).at(0)) | flags;
    ASSERT_TRUE(f.seek(26));
    f.write(reinterpret_cast<const char*>(&state), 1);
}

} // namespace

TEST(SplitScript, DelimiterRightAfterACommentLine) {
    const QStringList s = splitScript(QStringLiteral("-- routines\nDELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; END//\n"
                                                     "# done\nDELIMITER ;\nSELECT 2;"));
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0], QStringLiteral("CREATE PROCEDURE p() BEGIN SELECT 1; END"));
    EXPECT_EQ(s[1], QStringLiteral("SELECT 2"));
}

TEST(FirstStart, InitPrintsOnlyCreatedAndHomeIsTheOwnersAlone) {
    QTemporaryDir dir;
    // home given after the command name; medorin.conf written by hand, readable by all
    QFile conf(dir.filePath(QStringLiteral("medorin.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[database]\nmode=embedded\n");
    conf.close();
    QFile::setPermissions(conf.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QProcess p;
    p.start(binPath(QStringLiteral("medorin-cli")), {QStringLiteral("init"), QStringLiteral("--home"), dir.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("created\n"));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString()); // the server's complaints went to its log
    EXPECT_EQ(mode(dir.path()), 0700);
    EXPECT_EQ(mode(conf.fileName()), 0600);
    EXPECT_EQ(mode(dir.filePath(QStringLiteral("server.log"))), 0600);
    // a setting written into a new file: owner-only from the start
    QTemporaryDir other;
    Home home(other.path());
    home.setSetting(conf::DbPassword, QStringLiteral("секрет"));
    EXPECT_EQ(mode(home.file(QStringLiteral("medorin.conf"))), 0600);
    EXPECT_EQ(runCli(dir.path(), {QStringLiteral("init")}).out, QStringLiteral("exists\n"));
}

TEST(FirstStart, KilledCreationIsRedoneAtTheNextStart) {
    QTemporaryDir whole, killed;
    ASSERT_EQ(runCli(whole.path(), {QStringLiteral("init")}).out, QStringLiteral("created\n"));

    // Killed as soon as the creation has begun: a database exists, half made.
    QProcess p;
    p.start(binPath(QStringLiteral("medorin-cli")), {QStringLiteral("--home"), killed.path(), QStringLiteral("init")});
    const QString mark = killed.filePath(QStringLiteral("data/medor/medorin_creation.frm"));
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(mark) && !deadline.hasExpired() && p.state() != QProcess::NotRunning) QThread::usleep(500);
    ASSERT_TRUE(QFile::exists(mark));
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished();
    ASSERT_TRUE(QFileInfo::exists(killed.filePath(QStringLiteral("data/medor"))));

    EXPECT_EQ(runCli(killed.path(), {QStringLiteral("init")}).out, QStringLiteral("created\n"));
    EXPECT_EQ(runCli(killed.path(), {QStringLiteral("init")}).out, QStringLiteral("exists\n"));
    const CliResult a = runCli(whole.path(), {QStringLiteral("sql"), QStringLiteral("SELECT COUNT(*) FROM vzaumod2")});
    const CliResult b = runCli(killed.path(), {QStringLiteral("sql"), QStringLiteral("SELECT COUNT(*) FROM vzaumod2")});
    EXPECT_EQ(a.out, b.out);
    const QStringList shapeQuery{QStringLiteral("sql"), shapeSql()};
    EXPECT_EQ(runCli(killed.path(), shapeQuery).out, runCli(whole.path(), shapeQuery).out);
    EXPECT_FALSE(QFile::exists(mark));
}

namespace {

// Every table's rows (CHECKSUM TABLE), its next AUTO_INCREMENT and the routines of a home's database.
QString contentsOf(const QString& home) {
    QString out = runCli(home, {QStringLiteral("sql"),
                                QStringLiteral("SELECT TABLE_NAME, AUTO_INCREMENT, TABLE_ROWS FROM information_schema.TABLES "
                                               "WHERE TABLE_SCHEMA = 'medor' ORDER BY 1")}).out;
    QStringList tables;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) tables << line.section(u'\t', 0, 0);
    out += runCli(home, {QStringLiteral("sql"), QStringLiteral("CHECKSUM TABLE ") + tables.join(QStringLiteral(", ")) +
                                                    QStringLiteral(" EXTENDED")}).out;
    out += runCli(home, {QStringLiteral("sql"), QStringLiteral("SELECT ROUTINE_NAME, MD5(ROUTINE_DEFINITION) FROM "
                                                               "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = 'medor' ORDER BY 1")}).out;
    return out;
}

// A copy of the installed scripts and table files, to change one of them.
void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (f.isDir()) copyFolder(f.filePath(), to + u'/' + f.fileName());
        else QFile::copy(f.filePath(), to + u'/' + f.fileName());
    }
}

} // namespace

// The first start copies the table files made from the delivered scripts at build time; what it
// gives is the scripts' database exactly. Files that do not check (a damaged one, scripts changed
// since) are left aside and the scripts run.
TEST(FirstStart, TableFilesGiveTheScriptsDatabaseAndAreUsedOnlyWhenTheyCheck) {
    const QString installed = buildDir() + QStringLiteral("/db");
    const QString version = runCli(QTemporaryDir().path(), {QStringLiteral("sql"), QStringLiteral("SELECT VERSION()")}).out.trimmed();
    ASSERT_TRUE(tablefiles::usable(tablefiles::installedDir(installed), installed, version)) << version.toStdString();
    QTemporaryDir fromFiles, fromScripts, damaged, changed, install;
    // killed half-way through the copy: the next start makes it whole
    QProcess killed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MEDORIN_CRASH_AT"), QStringLiteral("table-file-copied#40"));
    killed.setProcessEnvironment(env);
    killed.start(binPath(QStringLiteral("medorin-cli")), {QStringLiteral("--home"), fromFiles.path(), QStringLiteral("init")});
    ASSERT_TRUE(killed.waitForFinished(60000));
    ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFile::exists(fromFiles.filePath(QStringLiteral("data/medor/medorin_creation.frm"))));
    ASSERT_EQ(runCli(fromFiles.path(), {QStringLiteral("init")}).out, QStringLiteral("created\n"));

    // the same scripts without table files beside them
    copyFolder(installed, install.filePath(QStringLiteral("db")));
    qputenv("MEDORIN_DB_DIR", install.filePath(QStringLiteral("db")).toUtf8());
    ASSERT_EQ(runCli(fromScripts.path(), {QStringLiteral("init")}).out, QStringLiteral("created\n"));
    const QString expected = contentsOf(fromScripts.path());
    EXPECT_EQ(contentsOf(fromFiles.path()), expected);

    // table files beside them with one byte changed: not used
    copyFolder(tablefiles::installedDir(installed), install.filePath(QStringLiteral("db_tables")));
    EXPECT_TRUE(tablefiles::usable(install.filePath(QStringLiteral("db_tables")), install.filePath(QStringLiteral("db")), version));
    QFile mkb(install.filePath(QStringLiteral("db_tables/mkb_list.MYD")));
    ASSERT_TRUE(mkb.open(QIODevice::ReadWrite));
    ASSERT_TRUE(mkb.seek(100));
    const char flipped = char(mkb.peek(1).at(0) ^ 0x20);
    mkb.write(&flipped, 1);
    mkb.close();
    EXPECT_FALSE(tablefiles::usable(install.filePath(QStringLiteral("db_tables")), install.filePath(QStringLiteral("db")), version));
    ASSERT_EQ(runCli(damaged.path(), {QStringLiteral("init")}).out, QStringLiteral("created\n"));
    EXPECT_EQ(contentsOf(damaged.path()), expected);

    // intact table files, but the scripts changed since they were made: not used either
    QFile::remove(mkb.fileName());
    QFile::copy(tablefiles::installedDir(installed) + QStringLiteral("/mkb_list.MYD"), mkb.fileName());
    ASSERT_TRUE(tablefiles::usable(install.filePath(QStringLiteral("db_tables")), install.filePath(QStringLiteral("db")), version));
    QFile data(install.filePath(QStringLiteral("db/data/850_backup.sql")));
    ASSERT_TRUE(data.open(QIODevice::Append));
    data.write("\nINSERT INTO `arhiv` (`name`) VALUES ('vrem');\n");
    data.close();
    EXPECT_FALSE(tablefiles::usable(install.filePath(QStringLiteral("db_tables")), install.filePath(QStringLiteral("db")), version));
    ASSERT_EQ(runCli(changed.path(), {QStringLiteral("init")}).out, QStringLiteral("created\n"));
    EXPECT_EQ(runCli(changed.path(), {QStringLiteral("sql"), QStringLiteral("SELECT COUNT(*) FROM arhiv WHERE name = 'vrem'")}).out,
              QStringLiteral("1\n"));
    qunsetenv("MEDORIN_DB_DIR");
}

// Homes created at the same moment (tests, or several users of one machine) copy the same table
// files at once; each database must get exactly its own whole copy.
TEST(FirstStart, TableFilesCopiedIntoSeveralDatabasesAtOnceStayWhole) {
    const QString installed = tablefiles::installedDir(buildDir() + QStringLiteral("/db"));
    QTemporaryDir first, second;
    for (int round = 0; round < 3; ++round) {
        QString failure;
        QThread* other = QThread::create([&] {
            try {
                tablefiles::copyInto(installed, second.path());
            } catch (const Error& e) {
                failure = e.fullText();
            }
        });
        other->start();
        tablefiles::copyInto(installed, first.path());
        other->wait();
        delete other;
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        const QStringList copied = QDir(first.path()).entryList(QDir::Files);
        ASSERT_FALSE(copied.isEmpty());
        ASSERT_EQ(QDir(second.path()).entryList(QDir::Files), copied);
        for (const QString& name : copied) {
            QFile source(installed + u'/' + name), a(first.filePath(name)), b(second.filePath(name));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly) && a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            const QByteArray bytes = source.readAll();
            ASSERT_EQ(a.readAll(), bytes) << name.toStdString();
            ASSERT_EQ(b.readAll(), bytes) << name.toStdString();
        }
    }
}

TEST_F(DbTest, UnfinishedDatabaseHoldingUserDataIsNeverDropped) {
    db().exec(QStringLiteral("INSERT INTO abc_ven (Name_MNN) VALUES (?)"), {QStringLiteral("Амоксициллин")});
    db().exec(QStringLiteral("CREATE TABLE medorin_creation (started DATETIME NOT NULL) ENGINE=MyISAM"));
    ASSERT_TRUE(creationUnfinished(db(), QStringLiteral("medor")));
    try {
        openDatabase(th.home());
        ADD_FAILURE() << "an unfinished database with user data was taken";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("не было завершено"))) << e.fullText().toStdString();
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Name_MNN FROM abc_ven")), QStringLiteral("Амоксициллин"));
}

TEST(DamagedTables, CrashedDuringRepairIsRepairedWithANoticeAndBackupsGo) {
    QTemporaryDir dir;
    ASSERT_EQ(runCli(dir.path(), {QStringLiteral("init")}).out, QStringLiteral("created\n"));
    ASSERT_EQ(runCli(dir.path(), {QStringLiteral("sql"), QStringLiteral("INSERT INTO abc_ven (Name_MNN) VALUES ('Альфа'), ('Бета')")})
                  .exitCode,
              0);
    const QString tables = dir.filePath(QStringLiteral("data/medor/"));
    // "marked as crashed and last repair failed": what a kill during the automatic repair leaves
    markCrashed(tables + QStringLiteral("abc_ven.MYI"), 2 | 4);
    // a backup copy an earlier automatic repair left beside a table that is now sound
    QFile bak(tables + QStringLiteral("abc_dep-261213040000.BAK"));
    ASSERT_TRUE(bak.open(QIODevice::WriteOnly));
    bak.write("old rows");
    bak.close();

    Home home(dir.path());
    QStringList told;
    OpenResult opened = openDatabase(home, [&](const QString& table) { told << table; });
    EXPECT_EQ(told, QStringList{QStringLiteral("abc_ven")});
    EXPECT_EQ(opened.repaired, QStringList{QStringLiteral("abc_ven")});
    EXPECT_TRUE(opened.unrepaired.isEmpty());
    EXPECT_EQ(opened.db->scalar(QStringLiteral("SELECT GROUP_CONCAT(Name_MNN ORDER BY Auto) FROM abc_ven")),
              QStringLiteral("Альфа,Бета"));
    EXPECT_FALSE(QFile::exists(bak.fileName()));
    EXPECT_TRUE(QDir(tables).entryList({QStringLiteral("*.BAK")}, QDir::Files).isEmpty());
}

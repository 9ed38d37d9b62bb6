// Archives are data: crafted dumps run nothing, damaged tables are refused by name, sizes are
// limited, a killed restore leaves old or new tables and no scratch, and an archive of table files
// restores into a real MariaDB server too.
#include "consult/consultation.h"
#include "consult/exchange.h"
#include "db/bulkinsert.h"
#include "db/pipeload.h"
#include "db/tablecopy.h"
#include "error.h"
#include "exchange/backup.h"
#include "mariadbserver.h"
#include "sevenzip.h"
#include "session.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::test;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Packs every file of folder into archive with password.
QString packFolder(const QString& folder, const QString& archive, const QString& password) {
    SevenZip::add(archive, QDir(folder).entryList(QDir::Files), folder, password);
    return archive;
}

// The archive unpacked, changed by `change` and packed again under a new name.
QString repacked(const QString& archive, const QString& password, const QString& target,
                 const std::function<void(const QString& folder)>& change) {
    QTemporaryDir folder;
    SevenZip::extract(archive, folder.path(), password);
    change(folder.path() + u'/');
    return packFolder(folder.path(), target, password);
}

const QByteArray AbcDepCreate = "CREATE TABLE `abc_dep` (\n  `id` int(11) NOT NULL AUTO_INCREMENT,\n"
                                "  `name_` varchar(255) DEFAULT NULL,\n  PRIMARY KEY (`id`)\n) ENGINE=MyISAM;\n";

class ArchiveTest : public DbTest {
protected:
    QString password() { return backup::archivePassword(th.home()); }
    QString guid() { return activeAccount(db()).guid; }
    QStringList databases() {
        QStringList out;
        for (const Row& r : db().query(QStringLiteral("SHOW DATABASES"))) out << r.text(0);
        return out;
    }
    QString table(const QString& name) {
        QStringList rows;
        for (const Row& r : db().query(QStringLiteral("SELECT * FROM `") + name + QStringLiteral("` ORDER BY 1"))) {
            QStringList cells;
            for (int c = 0; c < r.size(); ++c) cells << (r.isNull(c) ? QStringLiteral("NULL") : r.text(c));
            rows << cells.join(u'|');
        }
        return rows.join(u'\n');
    }
    void fill(const QString& name, int rows, const QString& prefix) {
        QStringList values;
        for (int i = 0; i < rows; ++i) values << bindSql(QStringLiteral("(?)"), {prefix + QString::number(i) + QStringLiteral(" отделение")});
        db().exec(QStringLiteral("INSERT INTO `") + name + QStringLiteral("` (name_) VALUES ") + values.join(u','));
    }
    // Nothing of a refused restore remains: no scratch database, no unpacked files.
    void expectNoScratch(const char* what) {
        EXPECT_FALSE(databases().contains(QStringLiteral("temp"))) << what;
        EXPECT_FALSE(databases().contains(QStringLiteral("temp_old"))) << what;
        EXPECT_FALSE(QFileInfo::exists(backup::unpackFolder(th.home()))) << what;
        EXPECT_FALSE(QFileInfo::exists(th.home().file(QStringLiteral("archive-read")))) << what;
    }
    QTemporaryDir out;
};

} // namespace

// Dumps that would run statements of their own if their text were executed: each is refused as
// damaged and nothing of it happens.
TEST_F(ArchiveTest, CraftedDumpsRunNothing) {
    const QString outside = out.filePath(QStringLiteral("written-outside.txt"));
    const QByteArray file = outside.toUtf8();
    const struct {
        const char* what;
        QByteArray rows;
    } cases[] = {
        {"DELIMITER", "DELIMITER $$\nCREATE DATABASE pwned$$\nSELECT 1 INTO OUTFILE '" + file + "'$$\nDELIMITER ;\n"},
        {"a version comment", "INSERT INTO `abc_dep` VALUES (1,X'41') /*!50000 ; CREATE DATABASE pwned */;\n"},
        {"a statement after a literal", "INSERT INTO `abc_dep` VALUES (1,X'41');CREATE DATABASE pwned;\n"},
        {"a quote that ends early", "INSERT INTO `abc_dep` VALUES (1,'a\\');CREATE DATABASE pwned;-- ');\n"},
        {"a query for a value", "INSERT INTO `abc_dep` VALUES (1,(SELECT LOAD_FILE('/etc/passwd')));\n"},
    };
    fill(QStringLiteral("abc_dep"), 3, QStringLiteral("рабочее "));
    const QString before = table(QStringLiteral("abc_dep"));
    for (const auto& c : cases) {
        QTemporaryDir stage;
        writeFile(stage.filePath(QStringLiteral("base.vtx")), "abc_dep\r\n");
        writeFile(stage.filePath(QStringLiteral("abc_dep.sql")), AbcDepCreate + c.rows);
        const QString archive = packFolder(stage.path(), out.filePath(QStringLiteral("crafted.7z")), password());
        try {
            backup::restoreArchive(db(), th.home(), archive);
            ADD_FAILURE() << c.what;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::FileFormat) << c.what;
            EXPECT_TRUE(e.message().contains(QStringLiteral("abc_dep"))) << c.what << e.fullText().toStdString();
        }
        EXPECT_FALSE(databases().contains(QStringLiteral("pwned"))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(outside)) << c.what;
        EXPECT_EQ(table(QStringLiteral("abc_dep")), before) << c.what;
        expectNoScratch(c.what);

        // the same rows as a colleague's consultation archive
        QTemporaryDir consult;
        QByteArray rows = c.rows;
        rows.replace("abc_dep", "ready494");
        writeFile(consult.filePath(QStringLiteral("ready494.sql")),
                  "CREATE TABLE `ready494` (\n  `id` int(11) NOT NULL AUTO_INCREMENT,\n  `mkb` varchar(100) DEFAULT NULL,\n"
                  "  PRIMARY KEY (`id`)\n) ENGINE=MyISAM;\n" + rows);
        const QString colleague = packFolder(consult.path(), out.filePath(QStringLiteral("consult.7z")), QStringLiteral("п"));
        EXPECT_THROW(consult::importArchive(db(), th.home(), guid(), colleague, QStringLiteral("п")), Error) << c.what;
        EXPECT_FALSE(databases().contains(QStringLiteral("pwned"))) << c.what;
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM ready494")), QStringLiteral("0")) << c.what;
        EXPECT_TRUE(db().query(QStringLiteral("SHOW TABLES LIKE 'ready494\\_'")).isEmpty()) << c.what;
    }
}

// The saved copy of a table that is not what was saved: the restore names the table and leaves
// the working tables as they were (the repair that once salvaged what it could is damage now).
TEST_F(ArchiveTest, DamagedTableFilesAreRefusedByName) {
    fill(QStringLiteral("abc_dep"), 1010, QStringLiteral("в копии "));
    fill(QStringLiteral("abc_finans"), 1005, QStringLiteral("источник "));
    const QString saved = table(QStringLiteral("abc_dep"));
    const QString good = backup::makeArchive(db(), th.home(), guid());
    fill(QStringLiteral("abc_dep"), 2, QStringLiteral("после копии "));
    const QString before = table(QStringLiteral("abc_dep"));

    auto myd = [](const QString& folder) { return folder + QStringLiteral("abc_dep.MYD"); };
    const struct {
        const char* what;
        std::function<void(const QString&)> change;
    } cases[] = {
        {"cut short", [&](const QString& f) { writeFile(myd(f), readFile(myd(f)).chopped(7)); }},
        {"halved", [&](const QString& f) { writeFile(myd(f), readFile(myd(f)).left(readFile(myd(f)).size() / 2)); }},
        {"overwritten", [&](const QString& f) {
             QByteArray b = readFile(myd(f));
             for (qsizetype i = b.size() / 3; i < b.size() / 3 + 40; ++i) b[i] = 'Z';
             writeFile(myd(f), b);
         }},
        {"emptied", [&](const QString& f) { writeFile(myd(f), {}); }},
        {"swapped with another table's", [&](const QString& f) { writeFile(myd(f), readFile(f + QStringLiteral("abc_finans.MYD"))); }},
        {"definition of another table", [&](const QString& f) {
             writeFile(f + QStringLiteral("abc_dep.frm"), readFile(f + QStringLiteral("main494.frm")));
         }},
    };
    for (const auto& c : cases) {
        const QString damaged = repacked(good, password(), out.filePath(QStringLiteral("damaged.7z")), c.change);
        try {
            backup::restoreArchive(db(), th.home(), damaged);
            ADD_FAILURE() << c.what;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::FileFormat) << c.what;
            EXPECT_TRUE(e.message().contains(QStringLiteral("«abc_dep»"))) << c.what << ": " << e.fullText().toStdString();
        }
        EXPECT_EQ(table(QStringLiteral("abc_dep")), before) << c.what;
        expectNoScratch(c.what);
    }
    // the archive as made restores whole
    const backup::RestoreResult r = backup::restoreArchive(db(), th.home(), good);
    EXPECT_TRUE(r.verified);
    EXPECT_EQ(table(QStringLiteral("abc_dep")), saved);
}

TEST_F(ArchiveTest, DamagedConsultationArchiveAddsNothing) {
    const QString colleague = QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
    consult::EntryValues e;
    e.modeText = QString::fromUtf16(consult::ModeProtocol);
    e.date = QDate(2024, 3, 9);
    e.conclusionText = QString::fromUtf16(consult::ConclusionPartial);
    for (int i = 0; i < 40; ++i) {
        e.fio = QStringLiteral("Пациент %1").arg(i);
        e.mkb = QStringLiteral("I10, E11.9");
        consult::saveConsultation(db(), consult::prepare(e), colleague);
    }
    const QString path = out.filePath(QStringLiteral("коллега.7z"));
    ASSERT_TRUE(consult::exportArchive(db(), th.home(), colleague, path, QStringLiteral("п"), true).moved);
    db().runScript(QStringLiteral("DELETE FROM main494; DELETE FROM ready494"));
    const QString halved = repacked(path, QStringLiteral("п"), out.filePath(QStringLiteral("halved.7z")), [](const QString& f) {
        const QByteArray b = readFile(f + QStringLiteral("main494.MYD"));
        writeFile(f + QStringLiteral("main494.MYD"), b.left(b.size() / 2));
    });
    try {
        consult::importArchive(db(), th.home(), guid(), halved, QStringLiteral("п"));
        ADD_FAILURE();
    } catch (const Error& err) {
        EXPECT_TRUE(err.message().contains(QStringLiteral("«main494»"))) << err.fullText().toStdString();
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM ready494")), QStringLiteral("0"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM main494")), QStringLiteral("0"));
    const consult::ImportResult r = consult::importArchive(db(), th.home(), guid(), path, QStringLiteral("п"));
    EXPECT_TRUE(r.verified);
    EXPECT_EQ(r.added313, 40u);
}

// An archive of an older version has no manifest: what can be checked is, and it says so.
TEST_F(ArchiveTest, ArchiveWithoutManifestRestoresUnverified) {
    fill(QStringLiteral("abc_dep"), 5, QStringLiteral("старый архив "));
    const QString saved = table(QStringLiteral("abc_dep"));
    const QString old = repacked(backup::makeArchive(db(), th.home(), guid()), password(), out.filePath(QStringLiteral("old.7z")),
                                 [](const QString& f) { QFile::remove(f + QStringLiteral("manifest.txt")); });
    db().exec(QStringLiteral("DELETE FROM abc_dep"));
    const backup::RestoreResult r = backup::restoreArchive(db(), th.home(), old);
    EXPECT_FALSE(r.verified);
    EXPECT_EQ(table(QStringLiteral("abc_dep")), saved);
}

TEST_F(ArchiveTest, SizesAreLimitedBeforeAnythingIsUnpacked) {
    th.home().setSetting("limits/archiveTableMb", QStringLiteral("1"));
    const struct {
        const char* what;
        QString file;
        QByteArray content;
        QString expected;
    } cases[] = {
        {"a huge list of names", QStringLiteral("base.vtx"), QByteArray(8 << 20, 'a'), QStringLiteral("слишком велик")},
        {"a table over the limit", QStringLiteral("abc_dep.sql"), AbcDepCreate + QByteArray(3 << 20, ' '),
         QStringLiteral("«abc_dep» в архиве больше допустимого (1 МБ)")},
        {"a file of another kind", QStringLiteral("run.sh"), "#!/bin/sh\n", QStringLiteral("посторонний файл")},
    };
    for (const auto& c : cases) {
        QTemporaryDir stage;
        if (c.file != QStringLiteral("base.vtx")) writeFile(stage.filePath(QStringLiteral("base.vtx")), "abc_dep\r\n");
        writeFile(stage.filePath(c.file), c.content);
        const QString archive = packFolder(stage.path(), out.filePath(QStringLiteral("big.7z")), password());
        EXPECT_LT(QFileInfo(archive).size(), 64 * 1024) << c.what; // small on the wire
        try {
            backup::restoreArchive(db(), th.home(), archive);
            ADD_FAILURE() << c.what;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(c.expected)) << c.what << ": " << e.fullText().toStdString();
        }
        expectNoScratch(c.what);
    }
}

// Every value kind survives both saved forms, read back as data into the program's own table;
// the digest of what was saved is the digest of what was read.
TEST_F(ArchiveTest, BothFormsLoadAsDataWithTheSavedDigest) {
    db().exec(QStringLiteral("CREATE TABLE mix (id INT AUTO_INCREMENT PRIMARY KEY, txt VARCHAR(50), bin VARBINARY(20), "
                             "num DOUBLE, d DATE, t DATETIME, big BIGINT, UNIQUE KEY(txt)) ENGINE=MyISAM DEFAULT CHARSET=cp1251"));
    db().exec(QStringLiteral("INSERT INTO mix (txt, bin, num, d, t, big) VALUES (?, UNHEX('00FF27225C0D0A'), 2.5, ?, "
                             "'2024-02-29 23:59:58', -9000000000), ('Ёжик \"в\" тумане; \\\\', NULL, NULL, NULL, NULL, NULL), "
                             "(NULL, '', 0.1, NULL, NULL, 0)"),
              {QStringLiteral("Анальгин 'таб.'"), QDate(2024, 2, 29)});
    // the bytes a text form of rows must escape, the text \N and "" beside NULL, doubles at their limits
    db().exec(QStringLiteral("INSERT INTO mix (txt, bin, num) VALUES (?, UNHEX('5C4E'), ?), (?, UNHEX('00FF090A5C'), ?), "
                             "('', NULL, ?), (?, UNHEX('5C30'), ?)"),
              {QStringLiteral("таб\tперевод\nслеш\\N\r"), 0.1 + 0.2, QStringLiteral("\\N"), 1e308, 5e-324,
               QStringLiteral("a") + QChar(0) + QStringLiteral("я\\"), -1.7976931348623157e308});
    const int rows = 7;
    db().exec(QStringLiteral("CREATE DATABASE temp"));
    const QString sql = QStringLiteral("SELECT id, txt, HEX(bin), num, d, t, big FROM ");
    // A pipe cannot be made where the pipes' folder is a file (as on a file system without named
    // pipes): the rows then go as INSERTs.
    const struct {
        bool dump, pipes;
    } cases[] = {{false, true}, {true, true}, {false, false}};
    for (const auto [dump, pipes] : cases) {
        SCOPED_TRACE(pipes);
        QFile blocker(PipeLoad::pipeFolder());
        if (!pipes) {
            QDir(PipeLoad::pipeFolder()).removeRecursively();
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        QTemporaryDir folder;
        tablecopy::Saved saved;
        if (dump) saved = {tablecopy::Form::Dump, tablecopy::writeDump(db(), QStringLiteral("medor"), QStringLiteral("mix"),
                                                                        folder.filePath(QStringLiteral("mix.sql")))};
        else saved = tablecopy::copyOut(db(), QStringLiteral("medor"), {QStringLiteral("mix")}, folder.path())[0];
        EXPECT_EQ(saved.form, dump ? tablecopy::Form::Dump : tablecopy::Form::TableFiles);
        EXPECT_EQ(saved.digest.rows, rows);
        const tablecopy::Loaded loaded = tablecopy::copyIn(db(), {QStringLiteral("temp"), QStringLiteral("mix")},
                                                           {QStringLiteral("medor"), QStringLiteral("mix")}, folder.path(),
                                                           QStringLiteral("mix"), out.filePath(QStringLiteral("read")));
        EXPECT_EQ(loaded.digest, saved.digest) << dump;
        const ResultSet a = db().query(sql + QStringLiteral("medor.mix ORDER BY id")), b = db().query(sql + QStringLiteral("temp.mix ORDER BY id"));
        ASSERT_EQ(b.size(), rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 7; ++c) {
                EXPECT_EQ(a[r].isNull(c), b[r].isNull(c)) << dump << r << c;
                EXPECT_EQ(a[r].bytes(c), b[r].bytes(c)) << dump << r << c;
            }
        // the same doubles and bytes by the server's own comparison, not only the same text
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM medor.mix a JOIN temp.mix b ON a.id = b.id AND a.num <=> b.num "
                                             "AND BINARY a.txt <=> BINARY b.txt AND a.bin <=> b.bin")),
                  QString::number(rows))
            << dump;
        EXPECT_THROW(db().exec(QStringLiteral("INSERT INTO temp.mix (txt) VALUES (?)"), {QStringLiteral("Анальгин 'таб.'")}), Error);
        EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("read"))));
        if (!pipes) blocker.remove();
    }
    // a saved column the program's table does not have is refused, naming it
    db().exec(QStringLiteral("ALTER TABLE medor.mix DROP COLUMN big"));
    QTemporaryDir folder;
    tablecopy::writeDump(db(), QStringLiteral("temp"), QStringLiteral("mix"), folder.filePath(QStringLiteral("mix.sql")));
    try {
        tablecopy::copyIn(db(), {QStringLiteral("temp"), QStringLiteral("mix2")}, {QStringLiteral("medor"), QStringLiteral("mix")},
                          folder.path(), QStringLiteral("mix"), out.filePath(QStringLiteral("read")));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_TRUE(e.detail().contains(QStringLiteral("big"))) << e.fullText().toStdString();
    }
    EXPECT_TRUE(db().query(QStringLiteral("SHOW TABLES FROM temp LIKE 'mix2'")).isEmpty());
}

// Tens of thousands of rows, some of a megabyte, go through the helper's stream whole (many
// statements, the stream's buffer emptied between rows); a helper killed half-way through its
// rows is refused, and nothing of the table it was reading stays.
TEST_F(ArchiveTest, ManyRowsComeThroughTheHelperWholeAndAHelperKilledHalfWayIsRefused) {
    db().exec(QStringLiteral("CREATE TABLE many (id INT AUTO_INCREMENT PRIMARY KEY, txt VARCHAR(60), body MEDIUMTEXT, "
                             "num DOUBLE, KEY(txt)) ENGINE=MyISAM DEFAULT CHARSET=cp1251"));
    {
        BulkInsert rows(db(), QStringLiteral("`many`"), {QStringLiteral("txt"), QStringLiteral("body"), QStringLiteral("num")});
        const QString big(1 << 20, u'щ');
        for (int i = 0; i < 30000; ++i) {
            rows.addText(QStringLiteral("Препарат №") + QString::number(i % 977));
            if (i % 7000 == 3) rows.addText(big);
            else if (i % 3) rows.addText(QStringLiteral("строка ") + QString::number(i));
            else rows.addNull();
            rows.addNumber(i / 7.0);
            rows.endRow();
        }
        rows.flush();
    }
    db().exec(QStringLiteral("CREATE DATABASE temp"));
    QTemporaryDir folder;
    const tablecopy::Saved saved = tablecopy::copyOut(db(), QStringLiteral("medor"), {QStringLiteral("many")}, folder.path())[0];
    ASSERT_EQ(saved.form, tablecopy::Form::TableFiles);
    const QString read = out.filePath(QStringLiteral("read"));
    const tablecopy::Loaded loaded = tablecopy::copyIn(db(), {QStringLiteral("temp"), QStringLiteral("many")},
                                                       {QStringLiteral("medor"), QStringLiteral("many")}, folder.path(),
                                                       QStringLiteral("many"), read);
    EXPECT_EQ(loaded.digest, saved.digest);
    EXPECT_EQ(loaded.digest.rows, 30000);
    EXPECT_EQ(db().query(QStringLiteral("CHECKSUM TABLE temp.many"))[0].text(1),
              db().query(QStringLiteral("CHECKSUM TABLE medor.many"))[0].text(1));
    EXPECT_EQ(db().query(QStringLiteral("CHECK TABLE temp.many"))[0].text(3), QStringLiteral("OK"));

    qputenv("MEDORIN_CRASH_AT", "tableread-row#20000"); // for the helper, which inherits it
    try {
        tablecopy::copyIn(db(), {QStringLiteral("temp"), QStringLiteral("many2")}, {QStringLiteral("medor"), QStringLiteral("many")},
                          folder.path(), QStringLiteral("many"), read);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::FileFormat);
        EXPECT_TRUE(e.message().contains(QStringLiteral("«many»"))) << e.fullText().toStdString();
    }
    qunsetenv("MEDORIN_CRASH_AT");
    EXPECT_TRUE(db().query(QStringLiteral("SHOW TABLES FROM temp LIKE 'many2'")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(read));
}

// The helper reads a table in pieces (the first one, then as many rows as all before): every row
// comes over once at any count, the counts a piece ends on exactly among them, from a table with
// holes (deleted rows).
TEST_F(ArchiveTest, TheHelpersPiecesTakeEveryRowOnce) {
    db().exec(QStringLiteral("CREATE DATABASE temp"));
    const int piece = tablecopy::HelperPieceRows;
    for (const int rows : {0, piece, 2 * piece, 4 * piece, 4 * piece + 1}) {
        SCOPED_TRACE(rows);
        db().exec(QStringLiteral("DROP TABLE IF EXISTS pieces"));
        db().exec(QStringLiteral("CREATE TABLE pieces (id INT AUTO_INCREMENT PRIMARY KEY, txt VARCHAR(40), num DOUBLE) "
                                 "ENGINE=MyISAM DEFAULT CHARSET=cp1251"));
        {
            // one row in ten more, removed again below: holes all through the data file
            BulkInsert insert(db(), QStringLiteral("`pieces`"), {QStringLiteral("txt"), QStringLiteral("num")});
            for (int i = 0; i < rows + rows / 9; ++i) {
                insert.addText(QStringLiteral("строка ") + QString::number(i));
                insert.addNumber(i / 3.0);
                insert.endRow();
            }
            insert.flush();
        }
        db().exec(QStringLiteral("DELETE FROM pieces WHERE id % 10 = 5 LIMIT ") + QString::number(rows / 9));
        ASSERT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM pieces")), QString::number(rows));
        QTemporaryDir folder;
        const tablecopy::Saved saved =
            tablecopy::copyOut(db(), QStringLiteral("medor"), {QStringLiteral("pieces")}, folder.path())[0];
        const tablecopy::Loaded loaded = tablecopy::copyIn(db(), {QStringLiteral("temp"), QStringLiteral("pieces")},
                                                           {QStringLiteral("medor"), QStringLiteral("pieces")}, folder.path(),
                                                           QStringLiteral("pieces"), out.filePath(QStringLiteral("read")));
        EXPECT_EQ(loaded.digest, saved.digest);
        EXPECT_EQ(loaded.digest.rows, rows);
        // the same rows, none twice: the keys of both sides are the same set
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM medor.pieces a JOIN temp.pieces b ON a.id = b.id "
                                             "AND a.txt = b.txt AND a.num = b.num")),
                  QString::number(rows));
    }
}

// ---- whole programs: kills, server mode, the password ----------------------------------

namespace {

struct Cli {
    QString home;
    QString run(const QString& sqlText) { return runCli(home, {QStringLiteral("sql"), sqlText}).out; }
};

// medorin-cli ARGS with $MEDORIN_CRASH_AT set: it is killed at that point.
int runKilledAt(const QString& home, const QString& point, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MEDORIN_CRASH_AT"), point);
    p.setProcessEnvironment(env);
    p.start(binPath(QStringLiteral("medorin-cli")), QStringList{QStringLiteral("--home"), home} + args);
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::CrashExit ? -1 : p.exitCode();
}

} // namespace

// A restore killed after its tables were rebuilt, or after the swap: the next start finds the old
// or the whole new content and no scratch database or unpacked file.
TEST(ArchiveCli, KilledRestoreLeavesOldOrNewAndNoScratch) {
    QTemporaryDir homeDir, place;
    Cli cli{homeDir.path()};
    cli.run(QStringLiteral("DELETE FROM abc_dep; INSERT INTO abc_dep (name_) VALUES ('в копии')"));
    const CliResult made = runCli(cli.home, {QStringLiteral("backup"), QStringLiteral("--local"), place.path()});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // the archive is the owner's alone
    EXPECT_EQ(QFileInfo(made.out.trimmed()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    const struct {
        const char* point;
        const char* expected;
    } cases[] = {{"pipe-load", "после копии\n"}, {"restore-loaded", "после копии\n"}, {"restore-swapped", "в копии\n"}};
    for (const auto& c : cases) {
        cli.run(QStringLiteral("DELETE FROM abc_dep; INSERT INTO abc_dep (name_) VALUES ('после копии')"));
        EXPECT_EQ(runKilledAt(cli.home, QLatin1String(c.point),
                              {QStringLiteral("restore"), QStringLiteral("--from"), made.out.trimmed()}),
                  -1)
            << c.point;
        EXPECT_EQ(cli.run(QStringLiteral("SELECT name_ FROM abc_dep")), QString::fromUtf8(c.expected)) << c.point;
        EXPECT_EQ(cli.run(QStringLiteral("SHOW DATABASES LIKE 'temp%'")), QString()) << c.point;
        EXPECT_FALSE(QFileInfo::exists(QDir(cli.home).filePath(QStringLiteral("Downloads/restore")))) << c.point;
        EXPECT_FALSE(QFileInfo::exists(QDir(cli.home).filePath(QStringLiteral("sqlfiles/pipes")))) << c.point;
    }
}

// An archive of table files made on an embedded installation restores into, and merges into, a
// database on a MariaDB server: the helper reads the files in a private server.
TEST(ArchiveCli, EmbeddedArchiveGoesIntoAServerDatabase) {
    MariaDbServer server;
    ASSERT_TRUE(server.ready()) << server.log().toStdString();
    QTemporaryDir embeddedHome, serverHome, place, files;
    {
        Home home(serverHome.path());
        home.setSetting(conf::DbMode, QStringLiteral("server"));
        home.setSetting(conf::DbSocket, server.socket());
    }
    Cli embedded{embeddedHome.path()}, shared{serverHome.path()};
    embedded.run(QStringLiteral("INSERT INTO abc_dep (name_) VALUES ('Кардиология \"№1\"'), ('Неврология')"));
    const QString before = embedded.run(QStringLiteral("SELECT * FROM abc_dep ORDER BY id"));
    const CliResult made = runCli(embedded.home, {QStringLiteral("backup"), QStringLiteral("--local"), place.path()});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    QTemporaryDir look;
    SevenZip::extract(made.out.trimmed(), look.path(), QStringLiteral("804913"));
    ASSERT_TRUE(QFileInfo::exists(look.filePath(QStringLiteral("abc_dep.MYD")))); // the embedded form

    shared.run(QStringLiteral("INSERT INTO abc_dep (name_) VALUES ('на сервере')"));
    CliResult r = runCli(shared.home, {QStringLiteral("restore"), QStringLiteral("--from"), made.out.trimmed()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(shared.run(QStringLiteral("SELECT * FROM abc_dep ORDER BY id")), before);
    EXPECT_EQ(shared.run(QStringLiteral("SHOW DATABASES LIKE 'temp%'")), QString());

    // the consultation exchange the same way; the password comes from a file, never an argument
    const QString passwordFile = files.filePath(QStringLiteral("p.txt"));
    writeFile(passwordFile, "пароль с пробелом\n");
    const QString consultation = files.filePath(QStringLiteral("c.json"));
    writeFile(consultation, R"({"regim": "pk", "fio": "Иванов И. И.", "vogr": "71", "sex": "Мужской", "job": "s",
               "numb_hist": "5521", "profil": "Кардиология", "obrah": "1", "gosp": "0", "ds": "Гипертония", "mkb": "I10",
               "osob": "", "v1": "1", "v2": "1", "v3": "0", "v4": "2", "v5": "1", "v6": "0", "v7": "1", "v8": "1",
               "korr": "2", "rekom": "Снизить дозу", "date_kons": "2024-03-09"})");
    r = runCli(embedded.home, {QStringLiteral("consult"), QStringLiteral("add"), consultation});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString archive = files.filePath(QStringLiteral("494.7z"));
    EXPECT_NE(runCli(embedded.home, {QStringLiteral("consult"), QStringLiteral("export"), archive, QStringLiteral("--password"),
                                     QStringLiteral("x")})
                  .exitCode,
              0); // a password argument is refused
    r = runCli(embedded.home, {QStringLiteral("consult"), QStringLiteral("export"), archive, QStringLiteral("--with-313"),
                               QStringLiteral("--password-file"), passwordFile});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QFileInfo(archive).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    r = runCli(shared.home, {QStringLiteral("consult"), QStringLiteral("import"), archive}, "пароль с пробелом\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("ready494 1\nmain494 1\n"));
    EXPECT_EQ(shared.run(QStringLiteral("SELECT fio FROM main494")), QStringLiteral("Иванов И. И.\n"));
}

// 7z gets the password through a pipe: its arguments, which every user can read, never hold it.
TEST_F(ArchiveTest, PasswordNeverInTheArchiversArguments) {
    const QString log = out.filePath(QStringLiteral("args.log"));
    const QString wrapper = out.filePath(QStringLiteral("7z"));
    writeFile(wrapper, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log.toUtf8() + "'\nexec 7z \"$@\"\n");
    QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("MEDORIN_7Z", wrapper.toUtf8());
    th.home().setSetting(backup::PasswordKey, QStringLiteral("тайна-12345"));
    fill(QStringLiteral("abc_dep"), 2, QStringLiteral("с паролем "));
    const QString saved = table(QStringLiteral("abc_dep"));
    const QString archive = backup::makeArchive(db(), th.home(), guid());
    db().exec(QStringLiteral("DELETE FROM abc_dep"));
    backup::restoreArchive(db(), th.home(), archive);
    qunsetenv("MEDORIN_7Z");
    EXPECT_EQ(table(QStringLiteral("abc_dep")), saved);
    const QString args = QString::fromUtf8(readFile(log));
    EXPECT_TRUE(args.contains(QStringLiteral("\nx\n")) && args.contains(QStringLiteral("a\n"))) << args.toStdString();
    EXPECT_FALSE(args.contains(QStringLiteral("тайна"))) << args.toStdString();
    // and the archive really is encrypted with it
    EXPECT_THROW(SevenZip::extract(archive, out.filePath(QStringLiteral("x")), QStringLiteral("другой")), Error);
}

// A start after a crash removes what the cut-off work left: scratch databases and tables,
// unpacked and staged files.
TEST(ArchiveCli, NextStartRemovesLeftovers) {
    QTemporaryDir homeDir;
    Cli cli{homeDir.path()};
    cli.run(QStringLiteral("CREATE DATABASE temp; CREATE DATABASE temp_old; CREATE TABLE ready494_ (x INT); "
                           "CREATE TABLE main494_ (x INT)"));
    for (const char* f : {"Downloads/restore", "consult-import", "backup-staging", "archive-read/server"})
        QDir().mkpath(QDir(cli.home).filePath(QLatin1String(f)));
    EXPECT_EQ(cli.run(QStringLiteral("SHOW DATABASES LIKE 'temp%'; SHOW TABLES LIKE '%494\\_'")), QString());
    for (const char* f : {"Downloads/restore", "consult-import", "backup-staging", "archive-read"})
        EXPECT_FALSE(QFileInfo::exists(QDir(cli.home).filePath(QLatin1String(f)))) << f;
}

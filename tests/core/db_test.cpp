/*
 * Tests the database layer on its own. Script splitting, cp1251 conversion, literal quoting and
 * placeholder binding are checked as pure functions. A live connection from the DbTest fixture,
 * which provides db() and its home th, is used for strict refusals, scripts and routines, the
 * key/value tables, reading dates and numbers back, and limits on file access. The last test
 * checks that the initial thread's stack bounds are looked up once and cached, and that the cached
 * answer equals glibc's own.
 */
#include "db/columnwidths.h"
#include "db/cp1251.h"
#include "db/db.h"
#include "db/stackbounds.h"
#include "db/sqltext.h"
#include "keyvalue.h"
#include "testhome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <pthread.h>

using namespace medorin;
using medorin::test::DbTest;

// A semicolon inside '', "" or `` quotes, or inside a comment, never splits. A comment is kept at
// the start of the statement that follows it. Empty statements vanish. DELIMITER lines switch the
// terminator and are dropped, and a final statement without a semicolon is kept.
TEST(SplitScript, SplitsLikeASqlClient) {
    struct Case {
        const char* script;
        QStringList expected;
    };
    const Case cases[] = {
        {"select 1; select 2;", {"select 1", "select 2"}},
        {"insert into t values ('a;b', \"c;d\", `e;f`); select 3", {"insert into t values ('a;b', \"c;d\", `e;f`)", "select 3"}},
        {"select 'it''s; here'; select \"x\\\";y\"", {"select 'it''s; here'", "select \"x\\\";y\""}},
        {"-- comment; still comment\nselect 1; # another; one\n/* block; */ select 2;",
         {"-- comment; still comment\nselect 1", "# another; one\n/* block; */ select 2"}},
        {"-- only a comment;\n;;  ;", {}},
        {"DELIMITER //\nCREATE PROCEDURE p() BEGIN select 1; select 2; END//\nDELIMITER ;\nselect 3;",
         {"CREATE PROCEDURE p() BEGIN select 1; select 2; END", "select 3"}},
        {"select 1", {"select 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(splitScript(QString::fromUtf8(c.script)), c.expected);
    }
}

// «», №, – and ё all have cp1251 bytes and round-trip. ö has none, so encode throws an Encoding
// error naming that character, while foldToCp1251 replaces it with a plain o.
TEST(Cp1251, RoundTripsCyrillicAndRefusesWhatItCannotHold) {
    const QString text = QStringLiteral("Ёжик «в» тумане №5 – ё");
    EXPECT_EQ(cp1251::decode(cp1251::encode(text)), text);
    try {
        cp1251::encode(QStringLiteral("Waldenström"));
        FAIL() << "expected an encoding error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Encoding);
        EXPECT_TRUE(e.message().contains(QStringLiteral("ö")));
    }
    EXPECT_EQ(cp1251::foldToCp1251(QStringLiteral("Waldenström")), QStringLiteral("Waldenstrom"));
}

// Each value has to come back unchanged both from a bare SELECT of quoted(v) and after an INSERT
// and SELECT. The values mix both quote kinds, backslashes, semicolons, CR LF and an empty string.
TEST_F(DbTest, QuotedRoundTripsAwkwardValuesExactly) {
    const QStringList values = {QStringLiteral("a\"b'c\\d;e"), QStringLiteral("Иванов \"Пётр\" \\ ' ;"),
                                QStringLiteral("\\"), QStringLiteral("\"\""), QStringLiteral("line1\r\nline2"),
                                QString()};
    db().exec(QStringLiteral("CREATE TABLE q (v TEXT) ENGINE=MyISAM DEFAULT CHARSET=cp1251"));
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT ") + quoted(v)), v);
        db().exec(QStringLiteral("DELETE FROM q"));
        db().exec(QStringLiteral("INSERT INTO q VALUES (") + quoted(v) + u')');
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT v FROM q")), v);
    }
}

// The server's error text has to be Russian. The second statement fails because "ö" cannot be
// carried in cp1251.
TEST_F(DbTest, FailingStatementThrowsWithTheServersRussianText) {
    try {
        db().exec(QStringLiteral("select nonsense from reg"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Database);
        EXPECT_TRUE(e.message().contains(QStringLiteral("Неизвестный столбец"))) << e.fullText().toStdString();
    }
    EXPECT_THROW(db().exec(QStringLiteral("select \"ö\"")), Error);
}

// Every connection is strict: a value that does not fit is an error, never a cut or a zero, and
// the column widths the windows and checks use are the server's own.
TEST_F(DbTest, OverLongOrMalformedValuesAreRefusedNotCut) {
    // Each insert breaks exactly one rule: six letters into VARCHAR(5), an empty string into INT,
    // February 31, and a value outside the SET. Each must throw, and no row may be left behind.
    db().exec(QStringLiteral("CREATE TABLE strict_t (name VARCHAR(5), n INT, d DATE, s SET('1','0')) ENGINE=MyISAM"));
    for (const QString& insert : {QStringLiteral("INSERT INTO strict_t (name) VALUES ('шесть!')"),
                                  QStringLiteral("INSERT INTO strict_t (n) VALUES ('')"),
                                  QStringLiteral("INSERT INTO strict_t (d) VALUES ('2024-02-31')"),
                                  QStringLiteral("INSERT INTO strict_t (s) VALUES ('?')")})
        EXPECT_THROW(db().exec(insert), Error) << insert.toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM strict_t")), QStringLiteral("0"));
    // Only character columns get a width, so n, d and s are absent from the map. For the non-text
    // column id, columnWidth answers 0.
    EXPECT_EQ(columnWidths(db(), QStringLiteral("strict_t")), (QMap<QString, int>{{QStringLiteral("name"), 5}}));
    EXPECT_EQ(columnWidth(db(), QStringLiteral("mail"), QStringLiteral("e-mail")), 255);
    EXPECT_EQ(columnWidth(db(), QStringLiteral("mail"), QStringLiteral("id")), 0);
}

// The first insert runs and the second fails. The third never runs, and MyISAM keeps the first, so
// group_concat gives "1".
TEST_F(DbTest, ScriptStopsAtTheFirstFailureAndKeepsWhatRan) {
    db().exec(QStringLiteral("CREATE TABLE s (v INT) ENGINE=MyISAM"));
    EXPECT_THROW(db().runScript(QStringLiteral("insert into s values (1); insert into nowhere values (2); "
                                               "insert into s values (3);")),
                 Error);
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(v) from s")), QStringLiteral("1"));
}

// The DELIMITER block keeps the semicolon after SELECT inside the procedure body. CALL returns a
// result set plus a status result, and the following SELECT checks the connection is not left
// waiting on it.
TEST_F(DbTest, RoutinesCanBeCreatedAndCalled) {
    db().runScript(QStringLiteral("DELIMITER //\nCREATE PROCEDURE two() BEGIN SELECT 1+1 AS r; END//\n"
                                  "DELIMITER ;\n"));
    EXPECT_EQ(db().scalar(QStringLiteral("CALL two()")), QStringLiteral("2"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 3")), QStringLiteral("3")); // connection still usable
}

// A missing inf key reads as an empty string, a written status reads back as written, and a fresh
// database has proxy_on = "0".
TEST_F(DbTest, KeyValueTables) {
    EXPECT_EQ(readInf(db(), QStringLiteral("no such key")), QString());
    writeStatus(db(), QStringLiteral("ver"), QStringLiteral("2.0.0.1"));
    EXPECT_EQ(readStatus(db(), QStringLiteral("ver")), QStringLiteral("2.0.0.1"));
    EXPECT_EQ(readProperty(db(), QStringLiteral("proxy_on")), QStringLiteral("0"));
}

// Text is bound in double quotes, and its own "?" and "%1" are neither refilled nor expanded.
// nullptr and an invalid QDate or QDateTime bind as NULL. A "?" inside quotes, backticks or any
// comment style stays. An escaped \' does not end a string. Too few or too many values throw.
TEST(BindSql, FillsPlaceholdersOnceAndOnlyOutsideQuotesAndComments) {
    EXPECT_EQ(bindSql(QStringLiteral("SELECT ?, ?, ?, ?, ?"), {QStringLiteral("a?%1"), 5, 2.5, nullptr, QDate(2024, 2, 29)}),
              QStringLiteral("SELECT \"a?%1\", 5, 2.5, NULL, \"2024-02-29\""));
    EXPECT_EQ(bindSql(QStringLiteral("SELECT '?', \"?\", `?`, ? -- ?\n/* ? */ # ?"), {1}),
              QStringLiteral("SELECT '?', \"?\", `?`, 1 -- ?\n/* ? */ # ?"));
    EXPECT_EQ(bindSql(QStringLiteral("SELECT 'a\\'?' , ?"), {2}), QStringLiteral("SELECT 'a\\'?' , 2"));
    EXPECT_EQ(bindSql(QStringLiteral("SELECT ?, ?, ?"), {QDateTime(QDate(2024, 2, 9), QTime(7, 5, 3)), QDateTime(), QDate()}),
              QStringLiteral("SELECT \"2024-02-09 07:05:03\", NULL, NULL"));
    // A three-digit year is padded to four digits, as the server's date format needs.
    EXPECT_EQ(sqlDate(QDate(987, 6, 5)), QStringLiteral("\"0987-06-05\""));
    EXPECT_THROW(bindSql(QStringLiteral("SELECT ?, ?"), {1}), Error);
    EXPECT_THROW(bindSql(QStringLiteral("SELECT ?"), {1, 2}), Error);
}

// Numbers are written with 17 significant digits as printf's %.17g does, so every double comes back
// from the server exactly.
TEST_F(DbTest, BoundNumbersComeBackExactly) {
    // The list covers signed zero, values with no short decimal form (0.1, 1/3), the smallest
    // subnormal and the largest double.
    for (double v : {0.0, -0.0, 1.0, 2.5, 0.1, 1.0 / 3.0, 100000.0, 1e15, 123456789012.3456, 1e20, -2.5e-7,
                     5e-324, 1.7976931348623157e308}) {
        SCOPED_TRACE(v);
        char printed[40];
        std::snprintf(printed, sizeof printed, "%.17g", v);
        EXPECT_EQ(sqlNumber(v), QLatin1String(printed));
        // The server turns the bound number and the printed text into doubles; "1" means the 17
        // digits parse back to the same value.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT ? = ?"), {v, QString::fromLatin1(printed)}), QStringLiteral("1"));
    }
}

// A DATE read as a moment gives midnight. NULL, zero dates, non-date text and month 13 give
// invalid values for both readers, and hour 25 makes the moment invalid.
TEST_F(DbTest, DatesAndMomentsAreReadFromTheServersText) {
    const ResultSet rs = db().query(QStringLiteral(
        "SELECT CAST('2024-02-29' AS DATE), CAST('2024-02-29 23:59:58' AS DATETIME), NULL, '0000-00-00', "
        "'0000-00-00 00:00:00', 'вчера', '2024-13-01 10:00:00', '2024-02-29 25:00:00'"));
    const Row& r = rs[0];
    EXPECT_EQ(r.date(0), QDate(2024, 2, 29));
    EXPECT_EQ(r.dateTime(0), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(r.date(1), QDate(2024, 2, 29));
    EXPECT_EQ(r.dateTime(1), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
    for (int c = 2; c <= 6; ++c) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(r.date(c).isValid());
        EXPECT_FALSE(r.dateTime(c).isValid());
    }
    EXPECT_FALSE(r.dateTime(7).isValid());
}

// The values include %N patterns, a NUL character, ® (which cp1251 can hold) and a string shaped
// like a second statement. Each must be stored and then found by equality in both directions, by
// id and by value.
TEST_F(DbTest, BoundValuesAreStoredAndFoundExactly) {
    db().exec(QStringLiteral("CREATE TEMPORARY TABLE nasty (id INT, v VARCHAR(100)) DEFAULT CHARSET=cp1251"));
    const QStringList values = {QStringLiteral("%1"), QStringLiteral("%10"), QStringLiteral("\""), QStringLiteral("'"),
                                QStringLiteral("\\"), QStringLiteral(";"), QStringLiteral("--"),
                                QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("р-р 0,9%10 мл"),
                                QStringLiteral("Мазь 1%2 ?"), QStringLiteral("Аудитин® Форте"),
                                QStringLiteral("x\"); DROP TABLE nasty; --")};
    for (int i = 0; i < values.size(); ++i)
        db().exec(QStringLiteral("INSERT INTO nasty (id, v) VALUES (?, ?)"), {i, values[i]});
    for (int i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].toStdString());
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT v FROM nasty WHERE id=?"), {i}), values[i]);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT id FROM nasty WHERE v=?"), {values[i]}), QString::number(i));
    }
}

// Statements (received scripts among them) reach no file of the machine: only the server's own
// folder of home.
TEST_F(DbTest, StatementsTouchFilesOnlyInTheirOwnFolderOfHome) {
    // The file lies outside home. LOAD_FILE must return NULL, INTO OUTFILE must throw without
    // creating the file, and both forms of LOAD DATA must throw, with no row reaching inf.
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("secret.txt"));
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("patient data");
    f.close();
    EXPECT_EQ(db().query(QStringLiteral("SELECT LOAD_FILE(?)"), {secret})[0].isNull(0), true);
    EXPECT_THROW(db().exec(QStringLiteral("SELECT 1 INTO OUTFILE ?"), {outside.filePath(QStringLiteral("out.txt"))}), Error);
    EXPECT_FALSE(QFile::exists(outside.filePath(QStringLiteral("out.txt"))));
    EXPECT_THROW(db().exec(QStringLiteral("LOAD DATA INFILE ? INTO TABLE inf"), {secret}), Error);
    EXPECT_THROW(db().exec(QStringLiteral("LOAD DATA LOCAL INFILE ? INTO TABLE inf"), {secret}), Error);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM inf WHERE name LIKE 'patient%'")), QStringLiteral("0"));
    // the folder of its own works, and belongs to home
    const QString own = QDir(Db::fileExchangeDir()).filePath(QStringLiteral("own.txt"));
    EXPECT_TRUE(own.startsWith(QDir(th.path()).absolutePath())) << own.toStdString();
    db().exec(QStringLiteral("SELECT 'x' INTO OUTFILE ?"), {own});
    EXPECT_TRUE(QFile::exists(own));
}

// Statements on the initial thread must not make glibc parse /proc/self/maps each time: the
// database library's stack question is answered once, and the answer is glibc's own.
TEST_F(DbTest, StatementsOnTheInitialThreadAskForItsStackOnce) {
    // The first statement makes sure the one lookup has happened before the counter is read. Three
    // hundred bound statements later the count is still 1.
    db().scalar(QStringLiteral("SELECT 1"));
    const unsigned before = stackbounds::initialThreadLookups();
    for (int i = 0; i < 300; ++i) db().scalar(QStringLiteral("SELECT ?"), {i});
    EXPECT_EQ(before, 1u); // the library's question reached this program's answer, once
    EXPECT_EQ(stackbounds::initialThreadLookups(), 1u);

    void* cachedLowest = nullptr;
    std::size_t cachedSize = 0;
    stackbounds::initialStack(&cachedLowest, &cachedSize);
    pthread_attr_t attr;
    // Asking glibc directly on the initial thread gives the reference bounds. The cached lowest
    // address and size must match them exactly.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0); // asked from here: glibc's answer
    void* lowest = nullptr;
    std::size_t size = 0;
    ASSERT_EQ(pthread_attr_getstack(&attr, &lowest, &size), 0);
    pthread_attr_destroy(&attr);
    EXPECT_NE(cachedSize, 0u);
    EXPECT_EQ(cachedLowest, lowest);
    EXPECT_EQ(cachedSize, size);
}

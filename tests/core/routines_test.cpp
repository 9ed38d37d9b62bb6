#include "routines.h"
#include "programinfo.h"
#include "testhome.h"
#include "textformat.h"

#include <gtest/gtest.h>

using namespace medorin;
using medorin::test::DbTest;

TEST(SharedRoutines, LineBreaksOnlyCrLfPairs) {
    struct Case {
        QString in, semicolon, blank;
    };
    const Case cases[] = {
        {"", "", ""},
        {"a\r\nb", "a; b", "a b"},
        {"a\rb\nc", "a\rb\nc", "a\rb\nc"}, // lone CR and lone LF stay
        {"\r\n\r\n", "; ; ", "  "},
        {"\n\r\nx\r", "\n; x\r", "\n x\r"},
        {"Жалобы:\r\nтошнота", "Жалобы:; тошнота", "Жалобы: тошнота"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(replace_crlf_semicolon(c.in), c.semicolon);
        EXPECT_EQ(replace_crlf_blank(c.in), c.blank);
        EXPECT_EQ(replace_crlf_blank2(c.in), c.blank);
    }
}

TEST(SharedRoutines, CheckEmail) {
    struct Case {
        const char* address;
        bool ok;
    };
    const Case cases[] = {
        {"ivanov@mail.ru", true},
        {"a.b-c_d@my-host.info", true},
        {"x@ab.cd", true},
        {"x@a.cd", false},        // domain part shorter than 5
        {"x@abcdef", false},      // no point after @
        {"x@abcd.e", false},      // one character after the first point
        {"@mail.ru", false},      // nothing before @
        {"иванов@mail.ru", false}, // Cyrillic
        {"ivanov@почта.рф", false},
        {"iva nov@mail.ru", false},
        {"ivanov.mail.ru", false},
        {"a@b@mail.ru", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(check_email(QString::fromUtf8(c.address)), c.ok);
    }
}

TEST(SharedRoutines, FixCyrillicDigitsTrim) {
    // "Привет" as cp1251 bytes read as Latin-1
    const QString latin = QString::fromLatin1(QByteArray::fromHex("cff0e8e2e5f2"));
    EXPECT_EQ(fix_cyrillic(latin), QStringLiteral("Привет"));
    const QString yo = QString::fromLatin1(QByteArray::fromHex("a8b8"));
    EXPECT_EQ(fix_cyrillic(yo), yo); // Ё and ё stay as they came
    EXPECT_EQ(fix_cyrillic(QStringLiteral("abc 123")), QStringLiteral("abc 123"));
    EXPECT_EQ(digits_only(QStringLiteral("+7 (912) 345-67-89")), QStringLiteral("79123456789"));
    EXPECT_EQ(digits_only(QStringLiteral("2.0.0.12")), QStringLiteral("20012"));
    EXPECT_EQ(trim_sql(QStringLiteral("  a b \t\n  ")), QStringLiteral("a b \t\n"));
    EXPECT_EQ(trim_sql(QStringLiteral("   ")), QString());
}

TEST(SharedRoutines, RunAndWait) {
    EXPECT_TRUE(run_and_wait(QStringLiteral("true"), {}));
    EXPECT_TRUE(run_and_wait(QStringLiteral("false"), {})); // the exit code is not examined
    EXPECT_FALSE(run_and_wait(QStringLiteral("no-such-program-medorin"), {}));
}

TEST(TextFormat, NumbersAsTheProgramWritesAndReadsThem) {
    setDecimalSeparator(u',');
    EXPECT_EQ(formatNumber(97.22), QStringLiteral("97,22"));
    EXPECT_EQ(formatNumber(3), QStringLiteral("3"));
    EXPECT_EQ(formatNumber(1e20), QStringLiteral("1E20"));
    EXPECT_EQ(formatNumber(0.00001), QStringLiteral("1E-5"));
    EXPECT_EQ(formatNumber(-0.5), QStringLiteral("-0,5"));
    EXPECT_EQ(parseNumber(QStringLiteral(" 12,5 ")), 12.5);
    EXPECT_FALSE(parseNumber(QStringLiteral("12.5")).has_value()); // the point is not the separator
    EXPECT_FALSE(parseNumber(QStringLiteral("abc")).has_value());
    EXPECT_FALSE(parseNumber(QString()).has_value());
    setDecimalSeparator(u'.');
    EXPECT_EQ(formatNumber(97.22), QStringLiteral("97.22"));
    EXPECT_EQ(parseNumber(QStringLiteral("12.5")), 12.5);
    setDecimalSeparator(u',');
}

TEST(TextFormat, DatesAndGuids) {
    EXPECT_EQ(shortDateFormat(), QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(formatShortDate(QDate(2012, 3, 7)), QStringLiteral("07.03.2012"));
    EXPECT_EQ(parseShortDate(QStringLiteral("07.03.2012")), QDate(2012, 3, 7));
    setShortDateFormat(QStringLiteral("dd/MM/yyyy")); // a "/" system gets points
    EXPECT_EQ(formatShortDate(QDate(2012, 3, 7)), QStringLiteral("07.03.2012"));
    setShortDateFormat(QStringLiteral("dd.MM.yyyy"));
    const QString g = newGuid();
    EXPECT_EQ(g.size(), 38);
    EXPECT_TRUE(isGuid(g)) << g.toStdString();
    EXPECT_FALSE(isGuid(g.toLower()));
    EXPECT_NE(newGuid(), g);
}

TEST_F(DbTest, Round2ThroughTheServer) {
    struct Case {
        const char* in;
        const char* out;
    };
    // out == nullptr: a binary-fraction case where only the server's ROUND() decides
    const Case cases[] = {{"12", "12"}, {"12,5", "12,5"}, {"1,005", nullptr}, {"2,675", nullptr},
                          {"-3,14159", "-3,14"}, {"97,2222", "97,22"}, {"0,125", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // What the server's own floating-point ROUND gives is the reference.
        QString serverLiteral = QString::fromUtf8(c.in);
        serverLiteral.replace(u',', u'.');
        QString server = db().scalar(QStringLiteral("SELECT ROUND(?, 2)"), {serverLiteral});
        EXPECT_EQ(round2_sql(db(), QString::fromUtf8(c.in)), formatNumber(server.toDouble()));
        if (c.out) EXPECT_EQ(round2_sql(db(), QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
    EXPECT_THROW(round2_sql(db(), QStringLiteral("abc")), Error);
}

TEST(ProgramIdentity, NamesTheSystemAndAHostOfAtMostFifteenCharacters) {
    EXPECT_FALSE(operatingSystemName().isEmpty());
    EXPECT_LE(computerName().size(), 15);
    EXPECT_EQ(fileVersion(), QStringLiteral(MEDORIN_VERSION));
}

TEST_F(DbTest, SecondConnectionSeesTheSameDatabase) {
    db().exec(QStringLiteral("UPDATE inf SET znachenie='из первого' WHERE name='tab1'"));
    const auto second = openSecondConnection(th.home());
    EXPECT_EQ(second->scalar(QStringLiteral("select znachenie from inf where name='tab1'")), QStringLiteral("из первого"));
}

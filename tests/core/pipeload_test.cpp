// Rows through LOAD DATA from a pipe: every byte, NULL and number arrives as given, a refusal by
// the strict server half-way ends the load with the server's text (never a hang), and no pipe
// stays behind.
#include "db/db.h"
#include "db/pipeload.h"
#include "error.h"
#include "testhome.h"

#include <QDir>
#include <gtest/gtest.h>

#include <charconv>

using namespace medorin;
using medorin::test::DbTest;

namespace {

class PipeLoadTest : public DbTest {
protected:
    void SetUp() override {
        db().exec(QStringLiteral("CREATE TABLE piped (id INT AUTO_INCREMENT PRIMARY KEY, txt VARCHAR(40), body MEDIUMTEXT, "
                                 "bin VARBINARY(8), num DOUBLE, d DATE, KEY(txt)) ENGINE=MyISAM DEFAULT CHARSET=cp1251"));
    }
    const QStringList columns{QStringLiteral("txt"), QStringLiteral("body"), QStringLiteral("bin"), QStringLiteral("num"),
                              QStringLiteral("d")};
    qint64 count() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM piped")).toLongLong(); }
    bool noPipeLeft() { return QDir(PipeLoad::pipeFolder()).entryList(QDir::System | QDir::Files).isEmpty(); }
};

// Bytes of a literal, NULs included.
template <size_t N>
QByteArray raw(const char (&text)[N]) {
    return QByteArray(text, qsizetype(N - 1));
}

QByteArray number(double v) {
    char text[32];
    return QByteArray(text, std::to_chars(text, text + sizeof text, v).ptr - text);
}

} // namespace

TEST_F(PipeLoadTest, EveryByteNullAndNumberArrivesAsGiven) {
    ASSERT_TRUE(PipeLoad::available(db()));
    struct Case {
        QByteArray txt; // "\N" here is the two characters, never NULL
        bool txtNull;
        QByteArray bin;
        double num;
    };
    const Case cases[] = {
        {raw("tab\there\nline\\slash\r"), false, raw("\x00\xff\t\n\\"), 0.1 + 0.2},
        {QByteArray("\\N"), false, QByteArray("\\N"), 1e308},
        {QByteArray("\\"), false, QByteArray("\\\\"), 5e-324},
        {QByteArray(), false, QByteArray(), -1.7976931348623157e308},
        {QByteArray(), true, QByteArray("\\0"), 0.1},
        {raw("NULL"), false, raw("\x00"), 123456789.123456789},
        {raw("\xff\xe0 \x00 end"), false, raw("\t"), -0.0},
    };
    {
        PipeLoad rows(db(), QStringLiteral("`piped`"), columns);
        for (const Case& c : cases) {
            if (c.txtNull) rows.addNull();
            else rows.addEncoded(c.txt);
            rows.addEncoded(c.txt + c.txt); // a MEDIUMTEXT of the same bytes twice
            rows.addEncoded(c.bin);
            rows.addEncoded(number(c.num));
            rows.addNull();
            rows.endRow();
        }
        EXPECT_EQ(rows.finish(), qint64(std::size(cases)));
    }
    const ResultSet rs = db().query(QStringLiteral("SELECT txt, HEX(txt), HEX(body), HEX(bin), d FROM piped ORDER BY id"));
    ASSERT_EQ(rs.size(), int(std::size(cases)));
    for (int i = 0; i < rs.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(rs[i].isNull(0), c.txtNull);
        if (!c.txtNull) EXPECT_EQ(rs[i].bytes(1), c.txt.toHex().toUpper());
        EXPECT_EQ(rs[i].bytes(2), (c.txt + c.txt).toHex().toUpper());
        EXPECT_EQ(rs[i].bytes(3), c.bin.toHex().toUpper());
        EXPECT_TRUE(rs[i].isNull(4));
        // the double itself, not a rounding of its text
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT num = ? FROM piped WHERE id = ?"), {c.num, i + 1}), QStringLiteral("1"));
    }
    EXPECT_TRUE(noPipeLeft());

    // no rows: no statement, nothing stored
    PipeLoad none(db(), QStringLiteral("`piped`"), columns);
    EXPECT_EQ(none.finish(), 0);
    EXPECT_EQ(count(), qint64(std::size(cases)));
}

// Far more rows than the pipe holds: the load that the server refuses half-way (a value wider than
// its column) throws the server's text while rows are still being written; one given up without
// finish() ends too; neither leaves its pipe.
TEST_F(PipeLoadTest, ARefusalHalfWayEndsTheLoadAndNothingHangs) {
    auto fill = [&](PipeLoad& rows, int n, int wrongAt) {
        for (int i = 0; i < n; ++i) {
            rows.addEncoded(i == wrongAt ? QByteArray(41, 'x') : QByteArray::number(i));
            rows.addEncoded(QByteArray(200, 'b'));
            rows.addNull();
            rows.addEncoded(number(i * 0.5));
            rows.addEncoded("2024-02-29");
            rows.endRow();
        }
    };
    try {
        PipeLoad rows(db(), QStringLiteral("`piped`"), columns);
        fill(rows, 200000, 5000);
        rows.finish();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Database);
        EXPECT_TRUE(e.message().contains(QStringLiteral("txt"))) << e.fullText().toStdString();
    }
    EXPECT_LT(count(), 5001);
    EXPECT_TRUE(noPipeLeft());

    db().exec(QStringLiteral("TRUNCATE TABLE piped"));
    {
        PipeLoad rows(db(), QStringLiteral("`piped`"), columns);
        fill(rows, 30000, -1);
        rows.addEncoded("cut off mid-row");
    }
    EXPECT_TRUE(noPipeLeft());
    EXPECT_LE(count(), 30000); // what the server took before the end stays (no transactions)

    PipeLoad whole(db(), QStringLiteral("`piped`"), columns);
    db().exec(QStringLiteral("TRUNCATE TABLE piped"));
    fill(whole, 30000, -1);
    EXPECT_EQ(whole.finish(), 30000);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM piped WHERE txt = CAST(num * 2 AS CHAR) AND d = '2024-02-29'")),
              QStringLiteral("30000"));
}

// Rows through prepared multi-row statements: every value kind stored as given, statements cut by
// rows and by bytes, a streaming writer holding only an unfinished statement, and a refused row.
#include "db/bulkinsert.h"
#include "db/db.h"
#include "error.h"
#include "testhome.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace medorin;
using medorin::test::DbTest;

namespace {

class BulkInsertTest : public DbTest {
protected:
    void SetUp() override {
        db().exec(QStringLiteral("CREATE TABLE bulk (id INT AUTO_INCREMENT PRIMARY KEY, txt VARCHAR(40), body MEDIUMTEXT, "
                                 "bin VARBINARY(8), num DOUBLE, d DATE, t DATETIME, n INT, KEY(txt)) "
                                 "ENGINE=MyISAM DEFAULT CHARSET=cp1251"));
    }
    const QStringList columns{QStringLiteral("txt"), QStringLiteral("body"), QStringLiteral("bin"), QStringLiteral("num"),
                              QStringLiteral("d"),   QStringLiteral("t"),    QStringLiteral("n")};
    qint64 count() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM bulk")).toLongLong(); }
};

} // namespace

TEST_F(BulkInsertTest, EveryKindOfValueIsStoredAsGiven) {
    const double numbers[] = {0.1, 0.1 + 0.2, 1e-300, -1.7976931348623157e308, 123456789.123456789, 5e-324};
    {
        BulkInsert rows(db(), QStringLiteral("`bulk`"), columns);
        for (double v : numbers) {
            rows.addText(QStringLiteral("Ёжик 'в' \"тумане\"; \\ ?"));
            rows.addText(QString());
            rows.addEncoded(QByteArray("\x00\xff'\\\x98", 5));
            rows.addNumber(v);
            rows.addDate(QDate(2024, 2, 29));
            rows.addDateTime(QDate(999, 1, 2), QTime(3, 4, 5)); // a year of three digits
            rows.addNull();
            rows.endRow();
        }
        EXPECT_EQ(count(), 0); // held until flushed
        rows.flush();
        EXPECT_EQ(rows.rowsStored(), qint64(std::size(numbers)));
    }
    const ResultSet rs = db().query(QStringLiteral("SELECT txt, body, HEX(bin), num, d, t, n FROM bulk ORDER BY id"));
    ASSERT_EQ(rs.size(), int(std::size(numbers)));
    for (int i = 0; i < rs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rs[i].text(0), QStringLiteral("Ёжик 'в' \"тумане\"; \\ ?"));
        EXPECT_FALSE(rs[i].isNull(1));
        EXPECT_EQ(rs[i].text(1), QString());
        EXPECT_EQ(rs[i].text(2), QStringLiteral("00FF275C98"));
        // the double itself, not a rounding of its text
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT num = ? FROM bulk WHERE id = ?"), {numbers[i], i + 1}), QStringLiteral("1"));
        EXPECT_EQ(rs[i].text(4), QStringLiteral("2024-02-29"));
        EXPECT_EQ(rs[i].text(5), QStringLiteral("0999-01-02 03:04:05"));
        EXPECT_TRUE(rs[i].isNull(6));
    }
}

// 20,000 rows in statements of up to 8,192 rows, and ten 1.5 MB texts that cut statements by
// their bytes: streamed, only an unfinished statement is ever held; every row arrives once.
TEST_F(BulkInsertTest, StatementsAreCutByRowsAndBytesAndEveryRowArrivesOnce) {
    BulkInsert rows(db(), QStringLiteral("`bulk`"), columns);
    rows.setStreaming(true);
    QList<qint64> after;
    rows.setAfterStatement([&](qint64 stored) { after << stored; });
    const QString big(1500 * 1024, u'ж');
    for (int i = 0; i < 20000; ++i) {
        rows.addText(QString::number(i));
        if (i % 2000 == 7) rows.addText(big);
        else rows.addNull();
        rows.addNull();
        rows.addNumber(i * 0.5);
        rows.addNull();
        rows.addNull();
        rows.addNumber(i);
        rows.endRow();
        EXPECT_LE(rows.rowsHeld(), 8192);
    }
    rows.flush();
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.last(), 20000);
    EXPECT_GE(after.size(), 5); // three by rows alone
    EXPECT_EQ(count(), 20000);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(DISTINCT n) FROM bulk WHERE txt = CAST(n AS CHAR) AND num = n * 0.5")),
              QStringLiteral("20000"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM bulk WHERE CHAR_LENGTH(body) = ?"), {qint64(big.size())}),
              QStringLiteral("10"));
}

TEST_F(BulkInsertTest, ARefusedRowThrowsWithTheServersTextAndAWrongRowIsRefusedAtOnce) {
    BulkInsert rows(db(), QStringLiteral("`bulk`"), columns, 2);
    auto row = [&](const QString& txt) {
        rows.addText(txt);
        for (int c = 1; c < 7; ++c) rows.addNull();
        rows.endRow();
    };
    row(QStringLiteral("a"));
    row(QStringLiteral("b"));
    row(QString(41, u'x')); // wider than VARCHAR(40): the strict session refuses it
    try {
        rows.flush();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Database);
        EXPECT_TRUE(e.message().contains(QStringLiteral("txt"))) << e.fullText().toStdString();
    }
    EXPECT_EQ(count(), 2); // the statement before it stays done

    BulkInsert other(db(), QStringLiteral("`bulk`"), columns);
    other.addText(QStringLiteral("only one value"));
    EXPECT_THROW(other.endRow(), Error);
    EXPECT_THROW(other.addText(QStringLiteral("€ ✓")), Error); // ✓ is not in cp1251
}

// ENCODE()/DECODE() and the collation's comparisons done in the program agree with the server's
// own, byte for byte, on texts that stress them.
#include "db/bytecollation.h"
#include "db/cp1251.h"
#include "db/db.h"
#include "db/sqlcrypt.h"
#include "db/sqltext.h"
#include "testhome.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace medorin;

namespace {

class InMemoryTextTest : public test::DbTest {};

QByteArray randomBytes(QRandomGenerator& rng, int size) {
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) out[i] = char(rng.bounded(256));
    return out;
}

TEST_F(InMemoryTextTest, EncodeAndDecodeAgreeWithTheServer) {
    QRandomGenerator rng(31);
    // keys with blanks and tabs (skipped by the server's hash), Cyrillic and a long one
    const QStringList keys{QStringLiteral("medorin-key"), QStringLiteral(" с пробелом\tи табом "), QString(300, u'ж'),
                           QStringLiteral("x")};
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const SqlCrypt crypt(key);
        EXPECT_TRUE(crypt.agreesWith(db()));
        for (int round = 0; round < 20; ++round) {
            const QByteArray plain = round == 0 ? QByteArray() : randomBytes(rng, 1 + round * 13);
            const QString hex = QString::fromLatin1(plain.toHex());
            const ResultSet rs = db().query(bindSql(QStringLiteral("SELECT ENCODE(") + (plain.isEmpty() ? QStringLiteral("''") : QStringLiteral("0x") + hex) +
                                                        QStringLiteral(", ?)"),
                                                    {key}));
            const QByteArray stored = rs[0].bytes(0);
            EXPECT_EQ(crypt.encode(plain), stored);
            EXPECT_EQ(crypt.decode(stored), plain);
        }
    }
    // another key decodes into something else, and the check says so
    EXPECT_NE(SqlCrypt(QStringLiteral("a")).decode(SqlCrypt(QStringLiteral("b")).encode("Варфарин")), QByteArray("Варфарин"));
}

TEST_F(InMemoryTextTest, CollationComparesAndSearchesAsTheServer) {
    const auto c = ByteCollation::named(db(), QString());
    ASSERT_TRUE(c);
    EXPECT_FALSE(ByteCollation::named(db(), QStringLiteral("cp1251_general_nopad_ci")));
    EXPECT_FALSE(ByteCollation::named(db(), QStringLiteral("utf8mb4_general_ci")));
    ASSERT_TRUE(ByteCollation::ofColumn(db(), "mkb_list", "ILLNAME"));
    // texts that differ in case, Ё/Е, trailing blanks, control bytes below the blank, and symbols
    const QStringList texts{"", " ", "  ", "а", "А", "а ", "а\t", "а\x01", "аб", "аБ", "ё", "Ё", "е", "ж", "z", "Z",
                            "%", "_", "!", "Е ёж", "еж", "ежик ", "ёжик", "1", "10", "1 0", "я", "Я", "ь", "ъ"};
    for (qsizetype i = 0; i < texts.size(); ++i)
        for (qsizetype j = 0; j < texts.size(); ++j) {
            const QByteArray a = cp1251::encode(texts[i]), b = cp1251::encode(texts[j]);
            const ResultSet rs = db().query(
                QStringLiteral("SELECT STRCMP(CONVERT(? USING cp1251), CONVERT(? USING cp1251)), "
                               "LOCATE(CONVERT(? USING cp1251), CONVERT(? USING cp1251)) > 0, "
                               "CONVERT(? USING cp1251) LIKE CONCAT(CONVERT(? USING cp1251), '%')"),
                {texts[i], texts[j], texts[j], texts[i], texts[i], texts[j]});
            SCOPED_TRACE(("[" + texts[i] + "] [" + texts[j] + "]").toStdString());
            EXPECT_EQ(c->compare(a, b), rs[0].integer(0));
            if (!texts[j].contains(u'%') && !texts[j].contains(u'_'))
                EXPECT_EQ(c->mapped(a).contains(c->mapped(b)), rs[0].integer(1) == 1);
            if (!texts[j].contains(u'%') && !texts[j].contains(u'_'))
                EXPECT_EQ(c->mapped(a).startsWith(c->mapped(b)), rs[0].integer(2) == 1);
        }
}

} // namespace

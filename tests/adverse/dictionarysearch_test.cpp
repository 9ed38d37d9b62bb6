// Dictionary searches: containment for trade names and manufacturers, prefix for INNs, ICD-10 by
// name or code prefix; typed wildcards are plain characters.
#include "adverse/dictionarysearch.h"
#include "adverse/notification.h"
#include "icdindex.h"
#include "db/db.h"
#include "testhome.h"

#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::adverse;

namespace {

QStringList names(const QList<DictionaryEntry>& entries) {
    QStringList out;
    for (const auto& e : entries) out << e.name;
    return out;
}

class DictionarySearchTest : public medorin::test::DbTest {};

TEST_F(DictionarySearchTest, InnByPrefixTradeNamesAndFirmsByContainment) {
    const QStringList inn = names(searchDictionary(db(), SearchPurpose::Mnn, QStringLiteral("цин")));
    EXPECT_FALSE(inn.contains(QStringLiteral("Амоксициллин")));
    for (const QString& n : inn) EXPECT_TRUE(n.startsWith(QStringLiteral("Цин"), Qt::CaseInsensitive)) << n.toStdString();
    EXPECT_TRUE(names(searchDictionary(db(), SearchPurpose::Mnn2, QStringLiteral("амокс"))).contains(QStringLiteral("Амоксициллин")));

    const QStringList torg = names(searchDictionary(db(), SearchPurpose::Torg, QStringLiteral("цин")));
    EXPECT_TRUE(torg.contains(QStringLiteral("Азитромицин")));
    for (const QString& n : torg) EXPECT_TRUE(n.contains(QStringLiteral("цин"), Qt::CaseInsensitive));
    EXPECT_EQ(torg, names(searchDictionary(db(), SearchPurpose::Torg2, QStringLiteral("цин"))));

    EXPECT_TRUE(names(searchDictionary(db(), SearchPurpose::Firm, QStringLiteral("венгрия")))
                    .contains(QStringLiteral("Гедеон Рихтер ОАО (Венгрия)")));
    EXPECT_TRUE(searchDictionary(db(), SearchPurpose::Firm2, QStringLiteral("%")).isEmpty());
    const int all = db().scalar(QStringLiteral("SELECT COUNT(*) FROM firm_name")).toInt();
    EXPECT_EQ(searchDictionary(db(), SearchPurpose::Firm, QString()).size(), all);
}

TEST_F(DictionarySearchTest, DiseasesByNameOrCodePrefix) {
    const auto byName = searchDictionary(db(), SearchPurpose::Mkb, QStringLiteral("пневмония"));
    ASSERT_FALSE(byName.isEmpty());
    for (const auto& e : byName) EXPECT_TRUE(e.name.contains(QStringLiteral("пневмония"), Qt::CaseInsensitive));
    const auto byCode = searchDiseaseCode(db(), QStringLiteral("j18"));
    ASSERT_FALSE(byCode.isEmpty());
    for (const auto& e : byCode) EXPECT_TRUE(e.code.startsWith(QStringLiteral("J18"))) << e.code.toStdString();
    EXPECT_TRUE(searchDiseaseCode(db(), QStringLiteral("J1_")).isEmpty());
    EXPECT_EQ(searchDiseaseCode(db(), QString()).size(), db().scalar(QStringLiteral("SELECT COUNT(*) FROM mkb_list")).toInt());
    EXPECT_EQ(appendDiagnosis(QString(), QStringLiteral("J18.9")), QStringLiteral("J18.9"));
    EXPECT_EQ(appendDiagnosis(QStringLiteral("J18.9"), QStringLiteral("I10")), QStringLiteral("J18.9 & I10"));
}

TEST_F(DictionarySearchTest, PurposesAndGroupsInStoredOrder) {
    for (const char* key : {"mkb", "mkb_dop", "torg_name", "mnn", "firm_name", "torg_name2", "mnn2", "firm_name2"}) {
        const auto p = purposeFromKey(QLatin1String(key));
        ASSERT_TRUE(p.has_value()) << key;
        EXPECT_EQ(purposeKey(*p), QLatin1String(key));
    }
    const QStringList groups = groupNames(db());
    ASSERT_GT(groups.size(), 10);
    for (int i = 0; i < groups.size(); ++i) EXPECT_EQ(groupId(db(), groups[i]), i + 1);
    EXPECT_EQ(groupId(db(), QString()), 0);
}

} // namespace

namespace {

// The classifier in memory finds the rows the statements find, in their order: every first
// letter a user types, longer words, case, Ё, blanks and the characters LIKE would take for
// wildcards; codes by every first letter and in lower case.
TEST_F(DictionarySearchTest, DiseasesInMemoryAgreeWithTheStatements) {
    db().exec(QStringLiteral("INSERT INTO mkb_list (id, MKB, ILLNAME) VALUES (900001, NULL, 'Без кода'), (900002, 'Q99.9 ', NULL), "
                             "(900003, 'q00', 'ёжиковая болезнь 100%_ ')"));
    IcdIndex index(db());
    ASSERT_TRUE(index.ready());
    auto same = [](const QList<DictionaryEntry>& a, const QList<DictionaryEntry>& b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].name != b[i].name || a[i].code != b[i].code) return false;
        return true;
    };
    QStringList names{QString(), QStringLiteral("пневмония"), QStringLiteral("ПНЕВМ"), QStringLiteral("Ежик"), QStringLiteral("100%"),
                      QStringLiteral("%_"), QStringLiteral("болезнь "), QStringLiteral(" "), QStringLiteral("кода")};
    for (char16_t c = u'а'; c <= u'я'; ++c) names << QString(QChar(c));
    names << QStringLiteral("ё");
    for (const QString& text : names) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(same(searchDiseaseName(db(), index, text), searchDictionary(db(), SearchPurpose::Mkb, text)));
    }
    QStringList codes{QString(), QStringLiteral("j18"), QStringLiteral("J18.9"), QStringLiteral("Q99.9 "), QStringLiteral("Q99.9  "),
                      QStringLiteral("I_0"), QStringLiteral("q")};
    for (char c = 'A'; c <= 'Z'; ++c) codes << QString(QChar(c));
    for (const QString& code : codes) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_TRUE(same(searchDiseaseCode(db(), index, code), searchDiseaseCode(db(), code)));
    }
    // a character the table cannot hold is refused as the statement refuses it
    EXPECT_THROW(searchDiseaseName(db(), index, QStringLiteral("β")), Error);
}

} // namespace

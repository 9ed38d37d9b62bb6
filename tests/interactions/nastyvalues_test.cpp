// Typed drug names that break statements built by substitution: the list's sorting table and the
// checks keep each of them exactly.
#include "home.h"
#include "interactions/interactionchecker.h"
#include "nastyvalues.h"
#include "testhome.h"

#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::interactions;
using medorin::test::DbTest;
using medorin::test::nastyValues;

TEST_F(DbTest, NastyNamesInTheDrugListAndTheCheck) {
    InteractionChecker checker(db(), th.home().setting(conf::DataKey1));
    // The list is made distinct and sorted through the working table when a drug is added.
    const QStringList list = nastyValues() + QStringList{nastyValues().first()};
    const AddResult added = checker.add(list, QString(), QStringLiteral("Варфарин"),
                                        {[](const QString&) { return false; }, [](const QString&) {}});
    ASSERT_TRUE(added.added);
    const QStringList& sorted = added.list;
    for (const QString& v : nastyValues()) EXPECT_EQ(sorted.count(v), 1) << v.toStdString();
    EXPECT_TRUE(sorted.contains(QStringLiteral("Варфарин")));
    // the pairs found in memory are those one bound query per pair finds on the server
    QStringList pairs;
    for (const QString& line : checker.calculate(sorted))
        if (line.startsWith(QStringLiteral("- "))) pairs << line;
    EXPECT_EQ(pairs, checker.pairLinesByQueries(sorted));
}

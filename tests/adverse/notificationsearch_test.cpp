// The notification search: name prefix, prescription period, drug group, and their combination.
#include "adverse/notificationsearch.h"
#include "adversefixture.h"
#include "db/db.h"

#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::adverse;
using namespace medorin::adverse::test;

namespace {

class SearchTest : public AdverseTest {
protected:
    void SetUp() override {
        const struct {
            const char* fio;
            QDate prescribed;
            int group; // position in drug_groop
        } rows[] = {{"Иванов И. И.", QDate(2012, 3, 1), 0},
                    {"Сиваков С. С.", QDate(2012, 3, 10), 1},
                    {"Иванова А. А.", QDate(2012, 2, 20), 1},
                    {"100% Петров", QDate(2012, 3, 5), 0}};
        const QStringList groups = groupNames(db());
        for (const auto& r : rows) {
            Form f = validForm();
            f.fio = QString::fromUtf8(r.fio);
            f.prescribed = r.prescribed;
            f.group = groups.at(r.group);
            // the reaction of the February prescription began in March
            f.onset = {QStringLiteral("05"), QStringLiteral("Март"), QStringLiteral("2012")};
            storeForm(f);
        }
        m_groups = groups;
    }
    QStringList found(const SearchCriteria& c) {
        QStringList out;
        for (const Record& r : searchNotifications(db(), c)) out << r.value(QStringLiteral("fio")).toString();
        out.sort();
        return out;
    }
    QStringList m_groups;
};

TEST_F(SearchTest, Criteria) {
    SearchCriteria none;
    EXPECT_EQ(found(none).size(), 4);

    SearchCriteria name;
    name.byName = true;
    name.namePrefix = QStringLiteral("Ив");
    EXPECT_EQ(found(name), (QStringList{QStringLiteral("Иванов И. И."), QStringLiteral("Иванова А. А.")}));
    name.namePrefix = QStringLiteral("100%");
    EXPECT_EQ(found(name), QStringList{QStringLiteral("100% Петров")});
    name.namePrefix = QStringLiteral("%");
    EXPECT_TRUE(found(name).isEmpty()); // a typed wildcard is a plain character

    SearchCriteria period;
    period.byPeriod = true;
    period.from = QDate(2012, 3, 1);
    period.to = QDate(2012, 3, 5);
    // both ends inclusive; the February prescription is not found although its reaction began in March
    EXPECT_EQ(found(period), (QStringList{QStringLiteral("100% Петров"), QStringLiteral("Иванов И. И.")}));

    SearchCriteria group;
    group.byGroup = true;
    group.group = m_groups.at(1);
    EXPECT_EQ(found(group), (QStringList{QStringLiteral("Иванова А. А."), QStringLiteral("Сиваков С. С.")}));
    group.group = QStringLiteral("нет такой группы");
    EXPECT_TRUE(found(group).isEmpty());

    SearchCriteria all = name;
    all.namePrefix = QStringLiteral("Ив");
    all.byPeriod = true;
    all.from = QDate(2012, 2, 1);
    all.to = QDate(2012, 3, 31);
    all.byGroup = true;
    all.group = m_groups.at(1);
    EXPECT_EQ(found(all), QStringList{QStringLiteral("Иванова А. А.")});
    EXPECT_EQ(foundNotice(2), QStringLiteral("Найдено 2 записей."));
}

} // namespace

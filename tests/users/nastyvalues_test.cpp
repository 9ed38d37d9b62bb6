// Typed texts that break statements built by substitution: profiles, the password, the key-value
// tables store and find each of them exactly.
#include "db/db.h"
#include "home.h"
#include "keyvalue.h"
#include "nastyvalues.h"
#include "testhome.h"
#include "users/users.h"

#include <gtest/gtest.h>

using namespace medorin;
using medorin::test::DbTest;
using medorin::test::nastyValues;

TEST_F(DbTest, NastyTextsInProfilesPasswordsAndSettings) {
    const QString key = th.home().setting(conf::DataKey1);
    for (const QString& v : nastyValues()) {
        SCOPED_TRACE(v.toStdString());
        UserProfile p;
        for (QString* f : {&p.fio_f, &p.fio_i, &p.fio_o, &p.fed_okrug, &p.obl_fed, &p.town, &p.phone_lich, &p.phone_work,
                           &p.adress_uchr, &p.address, &p.work_place, &p.dolgnost, &p.dop, &p.email})
            *f = v;
        const QString guid = createUser(db(), key, p, v, QDate(2025, 5, 6));
        std::optional<UserProfile> back = readProfile(db(), key, guid);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->fio_f, v);
        EXPECT_EQ(back->dop, v);
        EXPECT_EQ(back->adress_uchr, v);
        EXPECT_EQ(back->email, v);
        const std::optional<FoundUser> found = findUser(db(), key, v, v);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->guid, guid);
        EXPECT_FALSE(findUser(db(), key, v, v + QStringLiteral("%1")));

        p.town = QStringLiteral("%1") + v;
        updateUser(db(), key, guid, p, v + u'!');
        EXPECT_EQ(readProfile(db(), key, guid)->town, QStringLiteral("%1") + v);
        EXPECT_TRUE(findUser(db(), key, v, v + u'!'));

        writeInf(db(), QStringLiteral("tab1"), v);
        EXPECT_EQ(readInf(db(), QStringLiteral("tab1")), v);
        writeProperty(db(), QStringLiteral("proxy_server"), v);
        EXPECT_EQ(readProperty(db(), QStringLiteral("proxy_server")), v);
        EXPECT_EQ(readInf(db(), v), QString()); // a missing key, whatever its text
    }
}

TEST(Passwords, LongerThanTheColumnIsRefusedNotCut) {
    const QString longest(kPasswordMaxLength, u'я');
    EXPECT_EQ(checkPasswords(longest, longest), std::nullopt);
    const QString tooLong = longest + u'я';
    EXPECT_EQ(checkPasswords(tooLong, tooLong), usertext::PasswordTooLong);
}

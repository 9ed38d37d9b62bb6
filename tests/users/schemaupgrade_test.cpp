#include "db/db.h"
#include "schemaupgrade.h"
#include "home.h"
#include "passwordhash.h"
#include "users/users.h"
#include "testhome.h"

#include <gtest/gtest.h>

using namespace medorin;
using medorin::test::DbTest;

namespace {

class SchemaUpgradeTest : public DbTest {
protected:
    ResultSet column(const char* table, const char* name) {
        return db().query(QStringLiteral("SHOW COLUMNS FROM `") + QLatin1String(table) + QStringLiteral("` LIKE ?"),
                          {QString::fromLatin1(name)});
    }
    // Brings the tables back to the form of an early version.
    void makeOld() {
        db().runScript(QStringLiteral(
            "ALTER TABLE abc_ven DROP COLUMN guid, DROP COLUMN guid_import, MODIFY Lek_forma VARCHAR(100) NULL;"
            "ALTER TABLE main494 DROP INDEX guid_data;"
            "ALTER TABLE main494 DROP COLUMN guid_user, DROP COLUMN guid_data;"
            "ALTER TABLE ready494 DROP INDEX guid_data;"
            "ALTER TABLE ready494 DROP COLUMN guid_data;"
            "DROP TABLE abc_import;"
            "INSERT INTO abc_ven (Name_MNN, Lek_forma) VALUES ('Аспирин', 'табл.'), ('Парацетамол', 'табл.');"
            "UPDATE reg SET activ='0';"
            "INSERT INTO reg (id, guid, name_polzovatel, activ) VALUES (2, '{11111111-2222-3333-4444-555555555555}', 'Врач', '1');"));
    }
};

} // namespace

TEST_F(SchemaUpgradeTest, CurrentDatabaseGetsNoStatement) {
    EXPECT_EQ(upgradeSchema(db(), th.home().setting(conf::DataKey1)), QStringList());
}

TEST_F(SchemaUpgradeTest, OldDatabaseIsBroughtUpToDateOnce) {
    makeOld();
    const QStringList ran = upgradeSchema(db(), th.home().setting(conf::DataKey1));
    ASSERT_EQ(ran.size(), 11) << ran.join(u'\n').toStdString();
    EXPECT_TRUE(ran[0].contains(QStringLiteral("CHANGE `Lek_forma`")));
    EXPECT_TRUE(ran[1].contains(QStringLiteral("`main494` ADD `guid_user`")));
    EXPECT_TRUE(ran[2].contains(QStringLiteral("`main494` ADD `guid_data`")));
    EXPECT_TRUE(ran[3].contains(QStringLiteral("`ready494` ADD `guid_data`")));
    EXPECT_TRUE(ran[4].contains(QStringLiteral("`ready494` ADD UNIQUE")));
    EXPECT_TRUE(ran[5].contains(QStringLiteral("`main494` ADD UNIQUE")));
    EXPECT_TRUE(ran[6].contains(QStringLiteral("`abc_ven` ADD `guid`")));
    EXPECT_TRUE(ran[7].startsWith(QStringLiteral("UPDATE `abc_ven`")));
    EXPECT_TRUE(ran[8].contains(QStringLiteral("CREATE TABLE `abc_import`")));
    EXPECT_TRUE(ran[9].contains(QStringLiteral("`abc_import` ADD `in_progress`")));
    EXPECT_TRUE(ran[10].contains(QStringLiteral("`abc_ven` ADD `guid_import`")));
    EXPECT_EQ(column("abc_ven", "guid_import").size(), 1);

    EXPECT_EQ(column("abc_ven", "Lek_forma")[0].text(1), QStringLiteral("text"));
    EXPECT_EQ(column("ready494", "guid_data")[0].text(3), QStringLiteral("UNI"));
    EXPECT_EQ(column("main494", "guid_data")[0].text(3), QStringLiteral("UNI"));
    EXPECT_EQ(column("main494", "guid_user").size(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT group_concat(DISTINCT guid) FROM abc_ven")),
              QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM abc_import")), QStringLiteral("0"));

    EXPECT_EQ(upgradeSchema(db(), th.home().setting(conf::DataKey1)), QStringList());
}

TEST_F(SchemaUpgradeTest, MissingTableStopsTheUpgradeWithTheError) {
    db().exec(QStringLiteral("DROP TABLE main494"));
    EXPECT_THROW(upgradeSchema(db(), th.home().setting(conf::DataKey1)), Error);
}

// Notifications of older databases: rows kept, the MedDRA code and the report dates added, and the
// tables a MedDRA release is loaded into created.
TEST_F(SchemaUpgradeTest, NotificationsGetTheirMeddraCodeAndDatesAndTheMeddraTablesAppear) {
    db().runScript(QStringLiteral(
        "ALTER TABLE inf_adverse DROP COLUMN meddra_llt, DROP COLUMN date_stored, DROP COLUMN date_changed;"
        "DROP TABLE meddra_llt, meddra_pt, meddra_release;"
        "INSERT INTO inf_adverse (guid, fio) VALUES ('{G1}', 'Иванов');"));
    const QStringList ran = upgradeSchema(db(), th.home().setting(conf::DataKey1));
    ASSERT_EQ(ran.size(), 2) << ran.join(u'\n').toStdString();
    EXPECT_TRUE(ran[0].contains(QStringLiteral("`inf_adverse` ADD `meddra_llt`")));
    EXPECT_EQ(ran[1], QStringLiteral("310_meddra.sql"));
    for (const char* c : {"meddra_llt", "date_stored", "date_changed"}) EXPECT_EQ(column("inf_adverse", c).size(), 1) << c;
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT fio FROM inf_adverse WHERE guid='{G1}' AND meddra_llt IS NULL")), QStringLiteral("Иванов"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM meddra_llt")), QStringLiteral("0"));
    EXPECT_EQ(column("meddra_pt", "pt_soc_code").size(), 1);
    EXPECT_TRUE(upgradeSchema(db(), th.home().setting(conf::DataKey1)).isEmpty()); // once
}

TEST_F(SchemaUpgradeTest, RankingThroughTheOldViewAndNarrowSumsAreReplaced) {
    db().runScript(QStringLiteral(
        "ALTER TABLE abc_vrem MODIFY summa DECIMAL(15,4) NOT NULL;"
        "CREATE VIEW abc_vrem_rank AS SELECT * FROM abc_vrem;"));
    const QStringList ran = upgradeSchema(db(), th.home().setting(conf::DataKey1));
    EXPECT_TRUE(ran.contains(QStringLiteral("110_abcven.sql")));
    EXPECT_EQ(column("abc_vrem", "summa")[0].text(1), QStringLiteral("decimal(22,4)"));
    EXPECT_TRUE(db().query(QStringLiteral("SHOW FULL TABLES LIKE 'abc_vrem_rank'")).isEmpty());
    db().exec(QStringLiteral("INSERT INTO abc_vrem (name, torg, formVip, summa) VALUES ('А', '', '', 999999999999999.5)"));
    const ResultSet ranked = db().query(QStringLiteral("call abc1"));
    ASSERT_EQ(ranked.size(), 1);
    EXPECT_EQ(ranked[0].text(1), QStringLiteral("999999999999999.5000"));
    EXPECT_TRUE(upgradeSchema(db(), th.home().setting(conf::DataKey1)).isEmpty()); // once
}

TEST_F(SchemaUpgradeTest, ClearTextPasswordsAreHashedOnceAndStillSignIn) {
    const QString key = th.home().setting(conf::DataKey1);
    db().exec(QStringLiteral("INSERT INTO `user` (fio_f, pass, guid, activ) VALUES "
                             "(DECODE('Иванова',?), DECODE('старый пароль',?), '{11111111-2222-3333-4444-555555555555}', '1'), "
                             "(DECODE('Петров',?), '', '{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}', '1')"),
              {key, key, key});
    const QStringList ran = upgradeSchema(db(), key);
    EXPECT_EQ(ran.size(), 1) << ran.join(u'\n').toStdString();
    const QString stored = db().scalar(QStringLiteral("SELECT ENCODE(pass,?) FROM `user` WHERE fio_f=DECODE('Иванова',?)"), {key, key});
    EXPECT_TRUE(isPasswordHash(stored)) << stored.toStdString();
    EXPECT_TRUE(findUser(db(), key, QStringLiteral("Иванова"), QStringLiteral("старый пароль")).has_value());
    EXPECT_FALSE(findUser(db(), key, QStringLiteral("Иванова"), stored).has_value()); // the hash is no password
    EXPECT_FALSE(findUser(db(), key, QStringLiteral("Петров"), QString()).has_value());
    EXPECT_EQ(upgradeSchema(db(), key), QStringList()); // once
}

// Older databases cut a case's code list at 100 characters and had no "unknown" for liver and
// kidney pathology: the upgrade brings them to exactly the columns a new database is created with.
TEST_F(SchemaUpgradeTest, CodeListAndUnknownPathologyAgreeWithANewDatabase) {
    const auto types = [&] {
        return QStringList{column("main494", "mkb")[0].text(1), column("inf_adverse", "Gepatit")[0].text(1),
                           column("inf_adverse", "pochka")[0].text(1), column("inf_adverse", "Gepatit")[0].text(4)};
    };
    const QStringList created = types();
    EXPECT_EQ(created[0], QStringLiteral("text"));
    EXPECT_EQ(created[1], QStringLiteral("set('1','0','?')"));
    db().runScript(QStringLiteral("ALTER TABLE main494 MODIFY mkb VARCHAR(100) NULL;"
                                  "ALTER TABLE inf_adverse MODIFY Gepatit SET('1','0') NULL DEFAULT '0', "
                                  "MODIFY pochka SET('1','0') NULL DEFAULT '0'"));
    const QStringList ran = upgradeSchema(db(), th.home().setting(conf::DataKey1));
    ASSERT_EQ(ran.size(), 3) << ran.join(u'\n').toStdString();
    EXPECT_EQ(types(), created);
    const QString codes = QStringList(16, QStringLiteral("A00.0")).join(QStringLiteral(", "));
    db().exec(QStringLiteral("INSERT INTO main494 (mkb) VALUES (?)"), {codes});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT mkb FROM main494")), codes);
    EXPECT_TRUE(upgradeSchema(db(), th.home().setting(conf::DataKey1)).isEmpty());
}

TEST_F(SchemaUpgradeTest, ReferenceTablesGetTheirLiveChecksumOnce) {
    db().exec(QStringLiteral("ALTER TABLE tcfs CHECKSUM=0"));
    db().exec(QStringLiteral("ALTER TABLE mkb_list CHECKSUM=0"));
    const QStringList ran = upgradeSchema(db(), th.home().setting(conf::DataKey1));
    EXPECT_EQ(ran, (QStringList{"ALTER TABLE `mkb_list` CHECKSUM=1", "ALTER TABLE `tcfs` CHECKSUM=1"}));
    EXPECT_FALSE(db().query(QStringLiteral("CHECKSUM TABLE tcfs QUICK"))[0].isNull(1));
    EXPECT_TRUE(upgradeSchema(db(), th.home().setting(conf::DataKey1)).isEmpty());
}

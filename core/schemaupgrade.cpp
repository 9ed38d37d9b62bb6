#include "schemaupgrade.h"
#include "session.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "home.h"
#include "passwordhash.h"

#include <QFile>

namespace medorin {
namespace {

class Upgrade {
public:
    explicit Upgrade(Db& db) : m_db(db) {}

    // Columns of DESCRIBE: Field, Type, Null, Key, Default, Extra.
    ResultSet describe(const char* table, const char* column) {
        return m_db.query(QStringLiteral("DESCRIBE `") + QLatin1String(table) + QStringLiteral("` `") + QLatin1String(column) +
                          u'`');
    }
    // The statements of one step run together as one script.
    void run(const QStringList& statements) {
        m_db.runScript(statements.join(QStringLiteral(";\n")));
        m_ran << statements;
    }
    Db& db() { return m_db; }
    void noteRan(const QString& what) { m_ran << what; }
    QStringList ran() const { return m_ran; }

private:
    Db& m_db;
    QStringList m_ran;
};

} // namespace

QStringList upgradeSchema(Db& db, const QString& dataKey1) {
    Upgrade u(db);

    const ResultSet lekForma = u.describe("abc_ven", "Lek_forma");
    if (!lekForma.isEmpty() && lekForma[0].text(1).compare(QStringLiteral("text"), Qt::CaseInsensitive) != 0)
        u.run({QStringLiteral("ALTER TABLE `abc_ven` CHANGE `Lek_forma` `Lek_forma` TEXT CHARACTER SET cp1251 "
                              "COLLATE cp1251_general_ci NULL DEFAULT NULL")});

    if (u.describe("main494", "guid_user").isEmpty())
        u.run({QStringLiteral("ALTER TABLE `main494` ADD `guid_user` VARCHAR( 38 ) NULL DEFAULT NULL")});
    if (u.describe("main494", "guid_data").isEmpty())
        u.run({QStringLiteral("ALTER TABLE `main494` ADD `guid_data` VARCHAR( 38 ) NULL DEFAULT NULL")});
    if (u.describe("ready494", "guid_data").isEmpty())
        u.run({QStringLiteral("ALTER TABLE `ready494` ADD `guid_data` VARCHAR( 38 ) NULL DEFAULT NULL")});

    const ResultSet readyKey = u.describe("ready494", "guid_data");
    if (!readyKey.isEmpty() && readyKey[0].text(3).isEmpty()) {
        QStringList step{QStringLiteral("ALTER TABLE `ready494` ADD UNIQUE ( `guid_data`)")};
        // A second unique key on a column that already has one would only pile up indexes.
        const ResultSet mainKey = u.describe("main494", "guid_data");
        if (!mainKey.isEmpty() && mainKey[0].text(3).isEmpty())
            step << QStringLiteral("ALTER TABLE `main494` ADD UNIQUE ( `guid_data`)");
        u.run(step);
    }

    if (u.describe("abc_ven", "guid").isEmpty()) {
        u.run({QStringLiteral("ALTER TABLE `abc_ven` ADD `guid` VARCHAR( 38 ) NULL DEFAULT NULL"),
               bindSql(QStringLiteral("UPDATE `abc_ven` SET `guid`=?"), {activeAccount(db).guid})});
    }

    if (db.query(QStringLiteral("SHOW TABLES LIKE \"%abc_import%\"")).isEmpty())
        u.run({QStringLiteral("CREATE TABLE `abc_import` (`id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                              "`date_import` DATETIME NULL DEFAULT NULL, `autor_data` VARCHAR( 38 ) NULL DEFAULT NULL, "
                              "`comment` VARCHAR( 200 ) NULL DEFAULT NULL) ENGINE = myisam DEFAULT CHARSET=cp1251")});

    // A batch is listed as in progress from before its first line until its last (a crash part-way
    // leaves it for the next start to remove whole).
    if (u.describe("abc_import", "in_progress").isEmpty())
        u.run({QStringLiteral("ALTER TABLE `abc_import` ADD `in_progress` TINYINT NOT NULL DEFAULT 0")});

    if (u.describe("abc_ven", "guid_import").isEmpty())
        u.run({QStringLiteral("ALTER TABLE `abc_ven` ADD `guid_import` VARCHAR( 38 ) NULL")});

    // The ABC working tables' money columns, widened so that sums up to 10^18 are kept exactly
    // (older databases clipped them at 10^11 without a word).
    for (const char* table : {"abc_vrem", "abc_vrem2"}) {
        if (db.query(QStringLiteral("SHOW TABLES LIKE ?"), {QString::fromLatin1(table)}).isEmpty()) continue;
        const ResultSet summa = u.describe(table, "summa");
        if (!summa.isEmpty() && summa[0].text(1).compare(QStringLiteral("decimal(22,4)"), Qt::CaseInsensitive) != 0)
            u.run({QStringLiteral("ALTER TABLE `") + QLatin1String(table) + QStringLiteral("` MODIFY `summa` DECIMAL(22,4) NOT NULL")});
    }

    // Ranking procedures of older databases read the items through a view, which on a shared server
    // would read the shared table instead of the workstation's own: the delivered ones replace them.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE() AND "
                                 "TABLE_NAME = 'abc_vrem_rank'")) != QStringLiteral("0")) {
        QFile routines(Home::deliveredDbDir() + QStringLiteral("/routines/110_abcven.sql"));
        if (!routines.open(QIODevice::ReadOnly))
            throw Error(ErrorCode::NotFound, QStringLiteral("Не найдены процедуры ранжирования"), routines.fileName());
        db.runScript(QString::fromUtf8(routines.readAll()));
        u.noteRan(QStringLiteral("110_abcven.sql"));
    }

    // MedDRA coding of the reaction and the dates a regulator's report needs (first stored, last
    // changed), with the tables a subscriber's MedDRA release is loaded into.
    if (u.describe("inf_adverse", "meddra_llt").isEmpty())
        u.run({QStringLiteral("ALTER TABLE `inf_adverse` ADD `meddra_llt` VARCHAR(10) NULL DEFAULT NULL, "
                              "ADD `date_stored` DATETIME NULL DEFAULT NULL, ADD `date_changed` DATETIME NULL DEFAULT NULL")});
    if (db.query(QStringLiteral("SHOW TABLES LIKE 'meddra_llt'")).isEmpty()) {
        QFile meddra(Home::deliveredDbDir() + QStringLiteral("/schema/310_meddra.sql"));
        if (!meddra.open(QIODevice::ReadOnly))
            throw Error(ErrorCode::NotFound, QStringLiteral("Не найдено описание таблиц MedDRA"), meddra.fileName());
        db.runScript(QString::fromUtf8(meddra.readAll()));
        u.noteRan(QStringLiteral("310_meddra.sql"));
    }

    // Access passwords of older databases (and of directory entries from an older server) were
    // kept as they were typed: each becomes its hash once; the user signs in as before.
    const ResultSet clear = db.query(
        QStringLiteral("SELECT id, ENCODE(pass,?) FROM `user` WHERE pass IS NOT NULL AND pass<>'' AND "
                       "ENCODE(pass,?) NOT LIKE '$argon2id$%'"),
        {dataKey1, dataKey1});
    for (const Row& r : clear) {
        db.exec(QStringLiteral("UPDATE `user` SET pass=DECODE(?,?) WHERE id=?"), {hashPassword(r.text(1)), dataKey1, r.integer(0)});
        u.noteRan(QStringLiteral("password hash of user ") + QString::number(r.integer(0)));
    }

    // Every ICD-10 code a case counts is kept: a list of codes outgrew the 100 characters of old.
    const ResultSet caseCodes = u.describe("main494", "mkb");
    if (!caseCodes.isEmpty() && caseCodes[0].text(1).compare(QStringLiteral("text"), Qt::CaseInsensitive) != 0)
        u.run({QStringLiteral("ALTER TABLE `main494` MODIFY `mkb` TEXT NULL")});

    // Liver and kidney pathology may be unknown ("?"), as notifications of other programs report it.
    for (const char* column : {"Gepatit", "pochka"}) {
        const ResultSet pathology = u.describe("inf_adverse", column);
        if (!pathology.isEmpty() && !pathology[0].text(1).contains(QStringLiteral("'?'")))
            u.run({QStringLiteral("ALTER TABLE `inf_adverse` MODIFY `") + QLatin1String(column) +
                   QStringLiteral("` SET('1','0','?') NULL DEFAULT '0'")});
    }

    // Reference tables read into memory keep a live checksum, so a changed table is noticed
    // without reading it (the checksum of a table without one is NULL).
    QStringList present;
    for (const Row& r : db.query(QStringLiteral("SHOW TABLES"))) present << r.text(0);
    for (const Row& r : db.query(QStringLiteral("CHECKSUM TABLE `vzaumod2`, `p450_1`, `mkb_list`, `tcfs`, `rznls` QUICK")))
        for (const char* table : {"vzaumod2", "p450_1", "mkb_list", "tcfs", "rznls"})
            if (r.isNull(1) && r.text(0).section(u'.', -1) == QLatin1String(table) && present.contains(QLatin1String(table)))
                u.run({QStringLiteral("ALTER TABLE `") + QLatin1String(table) + QStringLiteral("` CHECKSUM=1")});

    return u.ran();
}

} // namespace medorin

#include "scratch.h"
#include "db/db.h"
#include "db/namedlock.h"
#include "db/pipeload.h"
#include "home.h"

#include <QDir>

namespace medorin {

namespace scratch {
QString restoreLock(const QString& database) { return QStringLiteral("medorin_restore_") + database; }
QString consultImportLock(const QString& database) { return QStringLiteral("medorin_consult_import_") + database; }
QString batchLock(const QString& batchGuid) { return QStringLiteral("medorin_batch_") + batchGuid; }
QString restoreFolder(const Home& home) { return home.file(QStringLiteral("Downloads/restore/")); }
QString backupStagingFolder(const Home& home) { return home.file(QStringLiteral("backup-staging/")); }
QString consultImportFolder(const Home& home) { return home.file(QStringLiteral("consult-import/")); }
QString consultExportFolder(const Home& home) { return home.file(QStringLiteral("consult-export/")); }
QString tableReadFolder(const Home& home) { return home.file(QStringLiteral("archive-read/")); }
} // namespace scratch

namespace {

bool databaseExists(Db& db, const QString& name) {
    return !db.query(QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME=?"), {name}).isEmpty();
}

bool tableExists(Db& db, const QString& table) {
    return !db.query(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=?"),
                     {table})
                .isEmpty();
}

bool columnExists(Db& db, const QString& table, const QString& column) {
    return !db.query(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() "
                                    "AND TABLE_NAME=? AND COLUMN_NAME=?"),
                     {table, column})
                .isEmpty();
}

} // namespace

QStringList removeLeftovers(Db& db, const Home& home) {
    QStringList removed;
    const QString working = db.scalar(QStringLiteral("SELECT DATABASE()"));
    if (NamedLock::isFree(db, scratch::restoreLock(working))) {
        for (const QString& name : {scratch::RestoreAside, scratch::RestoreDatabase}) {
            if (!databaseExists(db, name)) continue;
            db.exec(QStringLiteral("DROP DATABASE `") + name + u'`');
            removed << name;
        }
    }
    if (NamedLock::isFree(db, scratch::consultImportLock(working))) {
        for (const QString& name : {scratch::ImportReady, scratch::ImportMain}) {
            if (!tableExists(db, name)) continue;
            db.exec(QStringLiteral("DROP TABLE `") + name + u'`');
            removed << name;
        }
    }
    // Consumption lines of a batch whose import never finished: the batch goes whole.
    if (tableExists(db, QStringLiteral("abc_import")) && columnExists(db, QStringLiteral("abc_import"), QStringLiteral("in_progress"))) {
        bool any = false;
        for (const Row& r : db.query(QStringLiteral("SELECT `autor_data` FROM `abc_import` WHERE `in_progress` = 1"))) {
            const QString guid = r.text(0);
            if (!NamedLock::isFree(db, scratch::batchLock(guid))) continue;
            db.exec(QStringLiteral("DELETE FROM `abc_ven` WHERE `guid_import` = ?"), {guid});
            db.exec(QStringLiteral("DELETE FROM `abc_import` WHERE `autor_data` = ? AND `in_progress` = 1"), {guid});
            removed << guid;
            any = true;
        }
        // The import may have been cut off while the indexes were switched off for it.
        if (any) db.exec(QStringLiteral("ALTER TABLE `abc_ven` ENABLE KEYS"));
    }
    // The home is this program's alone (Home::lockExclusive): its scratch folders are free.
    for (const QString& f : {scratch::restoreFolder(home), scratch::backupStagingFolder(home), scratch::consultImportFolder(home),
                             scratch::consultExportFolder(home), scratch::tableReadFolder(home), PipeLoad::pipeFolder()}) {
        if (f.isEmpty() || !QDir(f).exists()) continue;
        QDir(f).removeRecursively();
        removed << f;
    }
    return removed;
}

} // namespace medorin

#pragma once
// Scratch places of work a crash can cut off, named once: the restore's scratch databases, the
// consultation import's scratch tables, the folders archives are staged and unpacked in, the
// pipes rows are loaded through (db/pipeload.h), and
// consumption import batches still in progress. Each piece of work holds its named lock
// (db/namedlock.h) while it runs; removeLeftovers(), run at every start, removes what belongs to
// work whose lock is free, i.e. work that ended without cleaning up.
#include <QString>

namespace medorin {

class Db;
class Home;

namespace scratch {
inline const QString RestoreDatabase = QStringLiteral("temp");
inline const QString RestoreAside = QStringLiteral("temp_old");
inline const QString ImportReady = QStringLiteral("ready494_");
inline const QString ImportMain = QStringLiteral("main494_");

QString restoreLock(const QString& database);
QString consultImportLock(const QString& database);
QString batchLock(const QString& batchGuid);

QString restoreFolder(const Home& home);       // an archive unpacked for a restore
QString backupStagingFolder(const Home& home); // table files gathered for a backup
QString consultImportFolder(const Home& home);
QString consultExportFolder(const Home& home);
QString tableReadFolder(const Home& home);     // the table-file reader's private server
} // namespace scratch

// Removes what work cut off by a crash left behind (see above). Returns what it removed, for the log.
QStringList removeLeftovers(Db& db, const Home& home);

} // namespace medorin

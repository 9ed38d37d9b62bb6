#pragma once
// Opening the program's database: the embedded server on home's data folder, or a MariaDB
// server named in medorin.conf. First start creates the schema from the delivered scripts;
// an existing database is never recreated or altered here.
#include "db/db.h"

#include <functional>
#include <memory>

namespace medorin {

class Home;

struct OpenResult {
    std::unique_ptr<Db> db;
    bool created = false;
    QStringList repaired;    // tables found damaged (or not closed properly) and sound again
    QStringList unrepaired;  // damaged tables that no form of REPAIR TABLE could mend
};

// Told the name of each damaged table before its (possibly long) check and repair begins.
using RepairNotice = std::function<void(const QString& table)>;

DbSettings dbSettingsFrom(const Home& home);

// Starts the embedded server when the settings say so (once per process), connects,
// creates the database when it is missing or its creation never finished (a start killed
// half-way), selects it, and checks and repairs the tables the server reports as damaged.
OpenResult openDatabase(const Home& home, const RepairNotice& notice = {});
// A second connection with the same settings (the backup window's ZConnection_local2).
std::unique_ptr<Db> openSecondConnection(const Home& home);

bool databaseExists(Db& db, const QString& name);
// A database whose creation began but never ended: it has no table at all, or still holds the
// creation mark that creation removes as its very last step.
bool creationUnfinished(Db& db, const QString& name);
// Creates `name` from the delivered scripts in deliveredDir: system tables for routines
// (embedded only), schema/*.sql, data/*.sql, routines/*.sql, each folder in file-name order.
// On the embedded server the schema and data scripts' result is copied instead from the table
// files made of them at build time, when they check (db/tablefiles.h). The creation mark is made first and removed last. A failure drops the half-made database
// and throws.
void createDatabase(Db& db, const QString& name, const QString& deliveredDir);

// Checks the tables that need it (embedded: those whose files say they were not closed
// properly or are marked damaged; server: those CHECK TABLE ... FAST finds) and repairs the
// damaged ones with REPAIR TABLE, then its EXTENDED and USE_FRM forms. dataDir (embedded only,
// "" on a server) also lets the backup copies an automatic repair leaves (*.BAK) be removed
// once their table checks clean.
void checkAndRepairTables(Db& db, const QString& dataDir, OpenResult& result, const RepairNotice& notice);

} // namespace medorin

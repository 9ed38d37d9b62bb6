#pragma once
// Opening the program's database: the embedded server on home's data folder, or a MariaDB
// server named in medorin.conf. First start creates the schema from the delivered scripts;
// an existing database is never recreated or altered here.
#include "db/db.h"

#include <memory>

namespace medorin {

class Home;

struct OpenResult {
    std::unique_ptr<Db> db;
    bool created = false;
};

DbSettings dbSettingsFrom(const Home& home);

// Starts the embedded server when the settings say so (once per process), connects,
// creates the database when it is missing and selects it.
OpenResult openDatabase(const Home& home);
// A second connection with the same settings (the backup window's ZConnection_local2).
std::unique_ptr<Db> openSecondConnection(const Home& home);

bool databaseExists(Db& db, const QString& name);
// Creates `name` from the delivered scripts in deliveredDir: system tables for routines
// (embedded only), schema/*.sql, data/*.sql, routines/*.sql, each folder in file-name order.
// A failure drops the half-made database and throws.
void createDatabase(Db& db, const QString& name, const QString& deliveredDir);

} // namespace medorin

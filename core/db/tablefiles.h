#pragma once
// The delivered database as table files, made at build time by running the delivered scripts
// (tools/make_table_files): a first start on the embedded server copies them into the new
// database's folder instead of running every statement (each CREATE TABLE alone costs the
// server several disk syncs). They are used only when their manifest says they were made from
// exactly the scripts of this installation by this server version and every file checks against
// its digest (BLAKE2b-256); otherwise the scripts run as before.
#include <QString>

namespace medorin::tablefiles {

// Where the installation keeps them: beside the delivered scripts' folder.
QString installedDir(const QString& deliveredDbDir);
// The digest over the names and contents of schema/, data/ and routines/ (*.sql, file-name order).
QString scriptsDigest(const QString& deliveredDbDir);
// Copies the table files of database folder `databaseDir` (not db.opt) into `to` with their
// manifest. Throws Error(Io) on failure.
void write(const QString& databaseDir, const QString& to, const QString& deliveredDbDir, const QString& serverVersion);
// Whether `dir` holds table files made from these scripts by this server version, each intact.
bool usable(const QString& dir, const QString& deliveredDbDir, const QString& serverVersion);
// Copies the files listed in the manifest of `dir` into a database folder, each written beside
// its place and renamed into it; throws Error(Io).
void copyInto(const QString& dir, const QString& databaseDir);
// A copy cut off leaves files of tables whose .frm never came; DROP DATABASE does not know them
// and would fail on the folder they keep. Removes them.
void removeTablelessFiles(const QString& databaseDir);

} // namespace medorin::tablefiles

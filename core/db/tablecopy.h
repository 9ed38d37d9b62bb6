#pragma once
// Per-table copy of MyISAM tables to a folder and back: the way the backup and the consultation
// exchange save tables and bring them back, in place of the old server's BACKUP TABLE / RESTORE
// TABLE.
//
//   tablecopy::copyOut(db, "medor", {"main494", "ready494"}, folder);   // files into folder
//   tablecopy::copyIn(db, "temp", "main494", folder, "main494");        // a table from them
//
// Two forms of a saved table:
// - table files: name.frm (definition) and name.MYD (rows), the server's own files, copied under a
//   read lock. The embedded server's data folder is this process's, so this is the form there.
// - a logical dump: name.sql, the table's CREATE TABLE and its rows as INSERT statements. A
//   separate MariaDB server keeps its files to itself, so in server mode the same tables are
//   saved this way (and any table that is not MyISAM).
// copyIn reads either form, so an archive made in one mode restores in the other.
#include <QString>
#include <QStringList>
#include <functional>

namespace medorin {
class Db;
}

namespace medorin::tablecopy {

enum class Form { TableFiles, Dump };

// The files one saved table occupies in a folder ("t.frm", "t.MYD" or "t.sql").
QStringList fileNames(const QString& table, Form form);
// The form in which `table` lies in folder; Error(NotFound) when neither is complete there.
Form savedForm(const QString& folder, const QString& table);

// Saves the tables of database into folder, all under one read lock (one consistent set).
// Table names must be plain identifiers (they become file names). step(i) after table i.
// Returns the form used per table, in order.
QList<Form> copyOut(Db& db, const QString& database, const QStringList& tables, const QString& folder,
                    const std::function<void(int)>& step = {});

// Makes `table` in database from the copy saved in folder under savedName: an existing table of
// that name is dropped first, so callers restore into a scratch database or under a scratch name
// and swap the result in by RENAME. Table files get their index rebuilt (REPAIR ... USE_FRM);
// Error(Database) when the server reports an error for them.
void copyIn(Db& db, const QString& database, const QString& table, const QString& folder,
            const QString& savedName);

// The server's data folder with a trailing "/" (embedded: this process's).
QString dataDir(Db& db);

} // namespace medorin::tablecopy

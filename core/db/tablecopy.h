#pragma once
// Per-table copy of tables to a folder and back: the way the backup and the consultation exchange
// save tables and bring them back, in place of the old server's BACKUP TABLE / RESTORE TABLE.
//
//   const auto saved = tablecopy::copyOut(db, "medor", {"main494", "ready494"}, folder);  // files + digests
//   const auto loaded = tablecopy::copyIn(db, {"temp", "main494"}, {"medor", "main494"}, folder, "main494", scratch);
//
// Two forms of a saved table:
// - table files: name.frm (definition) and name.MYD (rows), the server's own files, copied under a
//   read lock. The embedded server's data folder is this process's, so this is the form there.
// - a logical dump: name.sql, the table's CREATE TABLE and its rows as INSERT statements (numbers
//   as they are, every other value as a hex literal). A separate MariaDB server keeps its files to
//   itself, so in server mode the same tables are saved this way (and any table that is not MyISAM).
//
// A saved table is outside input and is read as data only: nothing of it is ever run. copyIn makes
// the table from the program's own definition (CREATE TABLE ... LIKE the working table), checks
// the saved columns and types against it, and stores the rows: on the embedded server through
// LOAD DATA from a pipe (db/pipeload.h), on a server as bound values (db/bulkinsert.h).
// Table files are opened by the helper program medorin-tableread in a private embedded server on
// a scratch folder, which hands the rows over as data on its output while the program stores
// them: so both forms load in both modes, and a malformed file cannot take the program down.
#include "archivecheck.h"
#include "db/bulkinsert.h"

#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

namespace medorin {
class Db;
}

namespace medorin::tablecopy {

enum class Form { TableFiles, Dump };

// The files one saved table occupies in a folder ("t.frm", "t.MYD" or "t.sql").
QStringList fileNames(const QString& table, Form form);
// The form in which `table` lies in folder; Error(NotFound) when neither is complete there.
Form savedForm(const QString& folder, const QString& table);
// The table a saved file belongs to ("t.MYD" → "t"); empty for any other name.
QString tableOfFile(const QString& fileName);

struct Saved {
    Form form = Form::TableFiles;
    RowDigest::Result digest; // the rows as saved
};

// Saves the tables of database into folder, all under one read lock (one consistent set), with
// the digest of each table's rows. Table names must be plain identifiers (they become file names).
// step(i) after table i.
QList<Saved> copyOut(Db& db, const QString& database, const QStringList& tables, const QString& folder,
                     const std::function<void(int)>& step = {});

// Writes the dump form of one table to path; returns the digest of its rows.
RowDigest::Result writeDump(Db& db, const QString& database, const QString& table, const QString& path);

struct TableName {
    QString database, table;
};

// Table files that needed mending are refused while they are read (copyIn throws): what was loaded
// is the rows as read.
struct Loaded {
    RowDigest::Result digest;  // the rows as read from the saved copy
};

// Makes target from the copy saved in folder under savedName: an existing table of that name is
// dropped first, the new one is made LIKE model (the program's own table), and the saved rows
// are inserted into it. Error(FileFormat) naming the table for a copy that cannot be read or
// does not fit model; the targets made are then dropped again. scratch: a folder the helper may
// use (removed afterwards). Tables saved as table files are all read by one run of the helper.
struct LoadJob {
    TableName target, model;
    QString savedName;
};
// keys: how the indexes are built after the rows (db/bulkinsert.h; Parallel for a caller that
// runs CHECK TABLE on the targets).
QList<Loaded> copyIn(Db& db, const QList<LoadJob>& jobs, const QString& folder, const QString& scratch,
                     KeyBuild keys = KeyBuild::OneThread);
Loaded copyIn(Db& db, const TableName& target, const TableName& model, const QString& folder, const QString& savedName,
              const QString& scratch);

// A loaded table is taken only as it was saved: what its table files needed mending, rows the
// server did not keep, or rows that do not add up to the manifest's entry are damage:
// Error(FileFormat, "Таблица «name» в архиве повреждена", what). Without a manifest (an older
// archive) only the first two can be checked.
void verifyLoaded(Db& db, const TableName& loadedInto, const QString& savedName, const Loaded& loaded,
                  const Manifest& manifest);

// The server's data folder with a trailing "/" (embedded: this process's).
QString dataDir(Db& db);

// The rows of the helper's first piece of a table: its server hands a result over only once it
// holds all of it, so a table is read in pieces (this many, then as many as all before, up to 32
// times this) and the program stores one while the next is read.
inline constexpr int HelperPieceRows = 8192;

// The helper's work (medorin-tableread SERVER FOLDER NAME...): opens FOLDER/NAME.frm+.MYD in a
// private embedded server under SERVER and writes, for each NAME in turn, what opening it said,
// its columns and its rows to out (the stream the program reads, see tablecopy.cpp), or the
// error; returns the exit code.
int runTableReadHelper(const QStringList& args, QIODevice& out);

} // namespace medorin::tablecopy

#pragma once
// Many rows into one table of the embedded server through LOAD DATA INFILE reading a named pipe
// in the server's own file folder (Db::fileExchangeDir), which this thread fills while a
// connection of a worker thread runs the statement: the rows stream in, are never held whole,
// and cost the server no statement and no parameter per value (several times cheaper per row
// than bound INSERTs).
//
//   if (PipeLoad::available(db)) {
//       PipeLoad rows(db, "`temp`.`abc_ven`", {"Name_MNN", "Quantity"});
//       rows.addEncoded(name); rows.addNull(); rows.endRow();
//       ...
//       rows.finish(); // waits for the statement; throws its failure
//   }
//
// A value is cp1251 bytes (any byte, NUL included) and is written with LOAD DATA's escapes, NULL
// as \N: the server reads each as it would a quoted literal of the same text, numbers and dates
// as their text. The worker's connection is strict like every other: a value that does not fit
// is the statement's error, thrown by finish() or by the add that finds the statement ended.
// Destroyed unfinished (an exception on the way), the pipe is closed and the statement waited
// for; what it stored stays (MyISAM has no transactions: the caller drops the table).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <thread>

namespace medorin {

class Db;

// Rows as LOAD DATA reads them (see below): each value with its escapes, NULL as \N, fields parted
// by tabs and rows ended by line ends; a row is taken only whole.
class LoadDataRows {
public:
    explicit LoadDataRows(int columns);

    void addNull();
    void addEncoded(QByteArrayView cp1251Bytes);
    void endRow(); // throws unless the row has a value for every column

    bool inRow() const { return m_cell != 0; }
    int columns() const { return m_columns; }
    qint64 count() const { return m_count; } // whole rows so far
    QByteArray& text() { return m_text; }

private:
    int m_columns;
    int m_cell = 0;
    qint64 m_count = 0;
    QByteArray m_text;
};

class PipeLoad {
public:
    // The embedded server with its file folder: the only place this works.
    static bool available(const Db& db);
    // The folder the pipes are made in (removed with what a crash left, see scratch.h).
    static QString pipeFolder();

    // table and columns are identifiers the program chose (never input): the caller quotes the
    // table ("`db`.`t`"); the column names are plain and are back-quoted here.
    PipeLoad(Db& db, const QString& table, const QStringList& columns);
    ~PipeLoad();
    PipeLoad(const PipeLoad&) = delete;
    PipeLoad& operator=(const PipeLoad&) = delete;

    void addNull();
    void addEncoded(QByteArrayView cp1251Bytes);
    void endRow();
    // Sends the rest, ends the pipe and waits for the statement; returns the rows it stored.
    qint64 finish();

private:
    void startStatement();
    void send(bool all);
    void waitUntilRead();
    void stop() noexcept;
    [[noreturn]] void throwStatementFailure();

    Db& m_db;
    QString m_sql;
    LoadDataRows m_rows; // what is not written to the pipe yet, and the count of all rows
    QString m_path;
    int m_fd = -1;
    std::thread m_worker;
    std::atomic<bool> m_ended{false};
    std::exception_ptr m_failure;
    qint64 m_stored = 0;
};

// The same rows gathered in memory and written to a file in that folder, then loaded by the
// caller's own connection, as often as wanted (an empty column name skips its field): for a few
// megabytes of rows the statement's work stays on the calling thread, at a third of what bound
// INSERTs cost there. The file goes with the object (or, after a crash, with the pipes' folder).
//
//   FileLoad rows(3);
//   rows.addEncoded(id); rows.addEncoded(name); rows.addNull(); rows.endRow();
//   rows.loadInto(db, "`t`", {"id", "name", "note"});      // throws unless every row was stored
//   rows.loadInto(db, "`u`", {"", "name", "note"});
class FileLoad {
public:
    explicit FileLoad(int columns);
    ~FileLoad();
    FileLoad(const FileLoad&) = delete;
    FileLoad& operator=(const FileLoad&) = delete;

    void addNull();
    void addEncoded(QByteArrayView cp1251Bytes);
    void endRow();
    // PipeLoad::available(db) only; the table as the caller quotes it, columns as for PipeLoad.
    void loadInto(Db& db, const QString& table, const QStringList& columns);

private:
    LoadDataRows m_rows;
    QString m_path;
};

} // namespace medorin

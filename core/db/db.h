#pragma once
// Db: one MariaDB connection, embedded (libmariadbd in this process) or to a server.
//
//   Db db(settings);                       // connects, "set names cp1251", USE database
//   db.exec("UPDATE inf SET znachenie=? WHERE name=\"tab1\"", {v});   // values bound in one pass
//   for (const Row& r : db.query("SELECT id, name FROM reg")) use(r.integer(0), r.text(1));
//   QString ver = db.scalar("SELECT znachenie FROM status WHERE param=\"ver\"");
//   db.runScript(fileText);                // split at ";" (DELIMITER understood), run in order
//
// Every connection sets its session (character set, sql_mode and the rest the statements assume)
// itself, so a server's configuration cannot change what a quoted literal means.
// Text goes to the server in cp1251; a character cp1251 cannot hold throws Error(Encoding)
// before anything is sent. Every failure throws Error(Database) with the server's own
// (Russian) text; nothing is ever returned half-read.
#include "db/sqltext.h"
#include "error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct st_mysql;

namespace medorin {

struct DbSettings {
    enum class Mode { Embedded, Server };
    Mode mode = Mode::Embedded;
    QString host;        // server mode: host name or address (empty with a socket)
    unsigned port = 3306;
    QString socket;      // server mode: unix socket path, preferred when set
    QString user = QStringLiteral("root");
    QString password;
    QString database = QStringLiteral("medor"); // empty: connect without selecting one
};

class Row {
public:
    Row() = default;
    Row(QList<QByteArray> cells, std::vector<bool> nulls) : m_cells(std::move(cells)), m_nulls(std::move(nulls)) {}
    int size() const { return int(m_cells.size()); }
    bool isNull(int column) const;
    QString text(int column) const;       // cp1251 decoded; NULL gives ""
    qint64 integer(int column) const;     // NULL gives 0; a non-number throws Error(BadInput)
    double number(int column) const;      // server text with a point; NULL gives 0
    QDate date(int column) const;         // "yyyy-MM-dd…"; NULL or a zero date gives an invalid date
    QDateTime dateTime(int column) const; // "yyyy-MM-dd HH:mm:ss"; a date alone gives its midnight
    QByteArray bytes(int column) const;   // raw cell (binary columns)

private:
    void check(int column) const;
    QList<QByteArray> m_cells;
    std::vector<bool> m_nulls;
};

class ResultSet {
public:
    int size() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    const Row& operator[](int i) const { return m_rows[size_t(i)]; }
    const Row& at(int i) const { return m_rows.at(size_t(i)); }
    auto begin() const { return m_rows.begin(); }
    auto end() const { return m_rows.end(); }
    const QStringList& columns() const { return m_columns; }

private:
    friend class Db;
    QStringList m_columns;
    std::vector<Row> m_rows;
};

class Db {
public:
    // The embedded server lives once per process. Call before the first embedded Db;
    // dataDir must be absolute. Options follow the program's needs: MyISAM only, cp1251,
    // Russian messages, small caches, damaged tables repaired when opened.
    static void startEmbedded(const QString& dataDir);
    // Ends the embedded server; every embedded Db must be closed before.
    static void stopEmbedded();
    // The only folder the embedded server's statements may read or write files in (LOAD DATA,
    // LOAD_FILE, INTO OUTFILE): "sqlfiles" of home. Empty before startEmbedded.
    static QString fileExchangeDir();
    // Connections may be made on any thread. A thread that made one, other than the thread that
    // ends the embedded server, calls this before it ends: the library waits for every such
    // thread when it ends.
    static void endThread();

    explicit Db(const DbSettings& settings);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs one statement (the connection refuses several in one call: runScript splits a text); results are discarded.
    void exec(const QString& sql);
    // The same with values bound in one pass (see bindSql in db/sqltext.h).
    void exec(const QString& sql, std::initializer_list<SqlValue> values) { exec(bindSql(sql, values)); }
    ResultSet query(const QString& sql, std::initializer_list<SqlValue> values) { return query(bindSql(sql, values)); }
    QString scalar(const QString& sql, std::initializer_list<SqlValue> values) { return scalar(bindSql(sql, values)); }
    // Runs the text and returns the first result set it produces (empty when none).
    ResultSet query(const QString& sql);
    // First column of the first row as text; "" when no row.
    QString scalar(const QString& sql);
    // One SELECT whose rows are handed to `row` one by one as the server sends them, never held
    // all at once: cells[i] is the raw cp1251 cell (nullptr for NULL) of lengths[i] bytes, valid
    // during the call only. An exception from `row` ends the read and passes on.
    using RowSink = std::function<void(const char* const* cells, const unsigned long* lengths, unsigned count)>;
    void stream(const QString& sql, const RowSink& row);
    // The same over the binary protocol: numeric columns arrive as the numbers they are stored
    // as (no conversion to text and back), text cells cut to maxText bytes (`cut` says so).
    struct Cell {
        bool null = true;
        bool cut = false;
        double number = 0;            // numeric columns
        const char* text = nullptr;   // other columns, cp1251 as stored
        unsigned long length = 0;
    };
    using CellSink = std::function<void(const Cell* cells, unsigned count)>;
    void streamBinary(const QString& sql, unsigned long maxText, const CellSink& row);
    // Splits at ";" as a SQL client does and runs statement by statement. The first failing
    // statement throws; those before it stay done (MyISAM has no transactions).
    void runScript(const QString& script);

    void use(const QString& database);
    quint64 affectedRows() const { return m_affected; }
    // The server's number of the last failure (mysql_errno), 0 after a statement that succeeded:
    // callers that retry a conflict or give up on a lost server tell them apart by it.
    unsigned errorNumber() const { return m_errorNumber; }
    quint64 lastInsertId() const;
    bool isEmbedded() const { return m_settings.mode == DbSettings::Mode::Embedded; }
    const DbSettings& settings() const { return m_settings; }
    st_mysql* handle() const { return m_mysql; }

private:
    void send(const QString& sql, ResultSet* first);
    [[noreturn]] void fail(const QString& what) const;

    DbSettings m_settings;
    st_mysql* m_mysql = nullptr;
    quint64 m_affected = 0;
    mutable unsigned m_errorNumber = 0;
};

} // namespace medorin

#pragma once
// Many rows into one table through prepared multi-row INSERT statements (BoundStatement of
// db/rawstatement.h): every value travels as a bound parameter, never in the SQL text, so nothing
// is quoted, escaped or parsed as SQL per value; a number goes as the shortest text that reads
// back as the same double.
//
//   BulkInsert rows(db, "`abc_ven`", {"Name_MNN", "Quantity", "Date_"});
//   rows.addText(name); rows.addNumber(quantity); rows.addDate(date); rows.endRow();
//   ...
//   rows.flush();                       // the rows held, a few hundred per statement
//
// Rows are held until flush() unless streaming is set, when each statement's worth is stored as
// soon as it is complete (a table read row by row, never held whole). Text is the connection's
// cp1251: addText encodes (Error(Encoding) for a character cp1251 lacks), addEncoded takes bytes
// as they are. A failing statement throws Error(Database) with the server's text; the
// statements before it stay done (MyISAM has no transactions: callers keep a batch whole
// themselves).
#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include <memory>

namespace medorin {

class Db;
class BoundStatement;
struct BoundValue;

class BulkInsert {
public:
    // table and columns are identifiers the program chose (never input): the caller quotes the
    // table ("`db`.`t`"); the column names are plain and are back-quoted here. rowsPerStatement:
    // at most so many rows per statement (0: as many as a statement may bind).
    BulkInsert(Db& db, const QString& table, const QStringList& columns, int rowsPerStatement = 0);
    ~BulkInsert();
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    // Streaming: complete statements are stored as rows are added.
    void setStreaming(bool on) { m_streaming = on; }
    // Called after each statement with the number of rows stored so far.
    void setAfterStatement(std::function<void(qint64 stored)> after) { m_after = std::move(after); }

    void addNull();
    void addEncoded(QByteArrayView cp1251Bytes); // text already in cp1251 (or binary data)
    void addText(const QString& text);
    void addNumber(double value);
    void addDate(const QDate& date);                        // an invalid date is NULL
    void addDateTime(const QDate& date, const QTime& time); // an invalid date is NULL
    // Ends the row; Error(Internal) when it does not hold one value per column.
    void endRow();

    qint64 rowsHeld() const { return m_rows; }
    qint64 rowsStored() const { return m_stored; }
    // Stores every row held.
    void flush();

private:
    struct Value {
        qsizetype offset; // in m_bytes; -1 for NULL
        unsigned long length;
    };
    void addBytes(const char* data, qsizetype size);
    void store(bool all);
    void execute(qsizetype firstRow, int rows);
    BoundStatement& statementFor(int rows);

    Db& m_db;
    QString m_head;
    int m_columns = 0;
    int m_rowsPerStatement = 0;
    bool m_streaming = false;
    std::function<void(qint64)> m_after;
    std::vector<Value> m_values;
    std::vector<char> m_bytes;
    std::vector<qsizetype> m_rowBytes; // bytes held up to the end of each row
    qint64 m_rows = 0;                 // rows held
    qint64 m_stored = 0;
    std::map<int, std::unique_ptr<BoundStatement>> m_statements; // by rows per statement
    std::vector<BoundValue> m_bound;
};

// Builds the indexes of table (quoted by the caller) that ALTER TABLE ... DISABLE KEYS switched off,
// by sorting with room for a million lines in memory (the sort otherwise spills to temporary
// files). The memory is taken only as far as the table needs it, and only for the statement.
// Parallel: each index sorted by a thread of its own (MyISAM's parallel repair), for a caller
// that checks the table afterwards (CHECK TABLE), since that way of building is less proven.
enum class KeyBuild { OneThread, Parallel };
void enableKeys(Db& db, const QString& table, KeyBuild build = KeyBuild::OneThread);

} // namespace medorin

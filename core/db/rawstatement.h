#pragma once
// Talking to a connection for bulk work on archived tables (db/tablecopy.h):
//
//   streamRows(db, "SELECT * FROM t", [](const char* const* cells, const unsigned long* lengths, unsigned n) {…});
//
// streamRows reads a result row by row without keeping it (a NULL cell is a null pointer); nothing
// else may run on the connection until it returns. It throws Error(Database) with the server's
// text, as Db does.
#include "db/db.h"

#include <functional>
#include <memory>
#include <vector>

namespace medorin {

using RowSink = std::function<void(const char* const* cells, const unsigned long* lengths, unsigned columns)>;
quint64 streamRows(Db& db, const QString& sql, const RowSink& sink);

// A statement prepared once and run many times with its values bound over the binary protocol:
// bulk rows without the server parsing every value. A value is cp1251 bytes (the server reads
// text into a number column as it reads a quoted literal); a null pointer is NULL.
//
//   BoundStatement insert(db, "INSERT INTO t (a, b) VALUES (?, ?), (?, ?)");
//   insert.run({{"1", 1}, {nullptr, 0}, {"2", 1}, {"x", 1}});
struct BoundValue {
    const char* data = nullptr;
    unsigned long length = 0;
};
class BoundStatement {
public:
    BoundStatement(Db& db, const QString& sql);
    ~BoundStatement();
    BoundStatement(const BoundStatement&) = delete;
    BoundStatement& operator=(const BoundStatement&) = delete;
    // Throws Error(Database) with the server's text; values must match the statement's markers.
    void run(const std::vector<BoundValue>& values);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

} // namespace medorin

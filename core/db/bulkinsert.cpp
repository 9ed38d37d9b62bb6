#include "db/bulkinsert.h"
#include "db/cp1251.h"
#include "db/db.h"
#include "db/rawstatement.h"
#include "error.h"

#include <QSet>

#include <algorithm>
#include <charconv>
#include <unistd.h>

namespace medorin {

namespace {

// Thousands of rows per statement: the embedded server's cost per statement is high (it looks up
// the calling thread's stack bounds, on the main thread by reading /proc/self/maps), while a
// statement stays within the parameter count's 65535 and far below the packet limit.
constexpr int kMaxRowsPerStatement = 8192;
constexpr qsizetype kBytesPerStatement = 4 << 20;
constexpr qint64 kSortBufferBytes = 512LL << 20;
constexpr qint64 kParallelSortBufferBytes = 1LL << 30;
constexpr qint64 kSortBytesPerKey = 256;

// A parallel build gives each index it makes an equal share of the sort buffer; keys beyond a
// share go to scratch files that are read back two bytes at a time (an index build of 2·10^6
// consumption lines: 9.4 s in memory, 11.0 s spilled). So the buffer grows with the table, about
// 256 bytes for each key of a row, within half the machine's memory and never below 1 GiB.
qint64 parallelSortBuffer(Db& db, const QString& table) {
    const qint64 rows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    QSet<QString> built; // the indexes that are not unique: those the build makes
    for (const Row& r : db.query(QStringLiteral("SHOW INDEX FROM ") + table))
        if (r.text(1) == QStringLiteral("1")) built.insert(r.text(2));
    const qint64 memory = qint64(::sysconf(_SC_PHYS_PAGES)) * qint64(::sysconf(_SC_PAGE_SIZE));
    const qint64 wanted = rows * qint64(built.size()) * kSortBytesPerKey;
    return std::max(kParallelSortBufferBytes, memory > 0 ? std::min(wanted, memory / 2) : wanted);
}

} // namespace

BulkInsert::BulkInsert(Db& db, const QString& table, const QStringList& columns, int rowsPerStatement)
    : m_db(db), m_columns(int(columns.size())) {
    if (columns.isEmpty()) throw Error(ErrorCode::Internal, QStringLiteral("Нет столбцов для записи"), table);
    QStringList quoted;
    for (const QString& c : columns) {
        if (!isPlainIdentifier(c)) throw Error(ErrorCode::Internal, QStringLiteral("Недопустимое имя столбца"), c);
        quoted << u'`' + c + u'`';
    }
    m_head = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + quoted.join(u',') + QStringLiteral(") VALUES ");
    m_rowsPerStatement = std::max(1, std::min(kMaxRowsPerStatement, 65535 / m_columns));
    if (rowsPerStatement > 0) m_rowsPerStatement = std::min(m_rowsPerStatement, rowsPerStatement);
}

BulkInsert::~BulkInsert() = default;

void BulkInsert::addNull() { m_values.push_back({-1, 0}); }

void BulkInsert::addBytes(const char* data, qsizetype size) {
    const qsizetype offset = qsizetype(m_bytes.size());
    m_bytes.insert(m_bytes.end(), data, data + size);
    m_values.push_back({offset, static_cast<unsigned long>(size)});
}

void BulkInsert::addEncoded(QByteArrayView cp1251Bytes) { addBytes(cp1251Bytes.data(), cp1251Bytes.size()); }

void BulkInsert::addText(const QString& text) {
    const QByteArray bytes = cp1251::encode(text);
    addBytes(bytes.constData(), bytes.size());
}

// The shortest text that reads back as exactly this double.
void BulkInsert::addNumber(double value) {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, value);
    addBytes(text, r.ptr - text);
}

namespace {

char* putDigits(char* p, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = char('0' + value % 10);
    return p + width;
}

// "yyyy-MM-dd" as the server reads a date; the caller makes sure the year has four digits.
char* putDate(char* p, const QDate& date) {
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    p = putDigits(p, y, 4);
    *p++ = '-';
    p = putDigits(p, m, 2);
    *p++ = '-';
    return putDigits(p, d, 2);
}

bool fourDigitYear(const QDate& date) { return date.isValid() && date.year() >= 1000 && date.year() <= 9999; }

} // namespace

void BulkInsert::addDate(const QDate& date) {
    if (!date.isValid()) return addNull();
    if (!fourDigitYear(date)) return addText(date.toString(Qt::ISODate));
    char text[10];
    addBytes(text, putDate(text, date) - text);
}

void BulkInsert::addDateTime(const QDate& date, const QTime& time) {
    if (!date.isValid()) return addNull();
    const QTime t = time.isValid() ? time : QTime(0, 0);
    if (!fourDigitYear(date)) return addText(date.toString(Qt::ISODate) + u' ' + t.toString(QStringLiteral("HH:mm:ss")));
    char text[19];
    char* p = putDate(text, date);
    *p++ = ' ';
    p = putDigits(p, t.hour(), 2);
    *p++ = ':';
    p = putDigits(p, t.minute(), 2);
    *p++ = ':';
    p = putDigits(p, t.second(), 2);
    addBytes(text, p - text);
}

void BulkInsert::endRow() {
    if (qint64(m_values.size()) != (m_rows + 1) * m_columns)
        throw Error(ErrorCode::Internal, QStringLiteral("Число значений строки не равно числу столбцов"), m_head);
    m_rowBytes.push_back(qsizetype(m_bytes.size()));
    ++m_rows;
    if (m_streaming && (m_rows >= m_rowsPerStatement || qsizetype(m_bytes.size()) >= kBytesPerStatement)) store(false);
}

void BulkInsert::flush() { store(true); }

// Stores the rows held in statements of up to m_rowsPerStatement rows and kBytesPerStatement
// bytes (at least one row each); unless `all`, a last statement's worth that is not complete
// yet stays held.
void BulkInsert::store(bool all) {
    qsizetype first = 0;
    while (first < m_rows) {
        const qsizetype before = first ? m_rowBytes[size_t(first - 1)] : 0;
        int rows = 0;
        while (first + rows < m_rows && rows < m_rowsPerStatement &&
               (rows == 0 || m_rowBytes[size_t(first + rows)] - before <= kBytesPerStatement))
            ++rows;
        const bool complete = rows == m_rowsPerStatement || first + rows < m_rows;
        if (!all && !complete) break;
        execute(first, rows);
        first += rows;
    }
    if (first == 0) return;
    // What is left is less than one statement: moved to the front.
    const qsizetype bytesDone = m_rowBytes[size_t(first - 1)];
    m_values.erase(m_values.begin(), m_values.begin() + first * m_columns);
    for (Value& v : m_values)
        if (v.offset >= 0) v.offset -= bytesDone;
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + bytesDone);
    m_rowBytes.erase(m_rowBytes.begin(), m_rowBytes.begin() + first);
    for (qsizetype& b : m_rowBytes) b -= bytesDone;
    m_rows -= first;
}

BoundStatement& BulkInsert::statementFor(int rows) {
    if (const auto it = m_statements.find(rows); it != m_statements.end()) return *it->second;
    // Statements cut short by the byte bound come in any size: only the full one and the latest
    // other are kept prepared, not one per size the server would hold until the end.
    for (auto it = m_statements.begin(); it != m_statements.end();)
        it = it->first == m_rowsPerStatement ? std::next(it) : m_statements.erase(it);
    QString row = QStringLiteral("(?");
    for (int c = 1; c < m_columns; ++c) row += QStringLiteral(",?");
    row += u')';
    QString sql = m_head;
    sql.reserve(sql.size() + rows * (row.size() + 1));
    for (int r = 0; r < rows; ++r) {
        if (r) sql += u',';
        sql += row;
    }
    return *m_statements.emplace(rows, std::make_unique<BoundStatement>(m_db, sql)).first->second;
}

void BulkInsert::execute(qsizetype firstRow, int rows) {
    BoundStatement& statement = statementFor(rows);
    const Value* values = m_values.data() + firstRow * m_columns;
    m_bound.resize(size_t(rows) * size_t(m_columns));
    for (size_t i = 0; i < m_bound.size(); ++i)
        m_bound[i] = values[i].offset < 0 ? BoundValue{} : BoundValue{m_bytes.data() + values[i].offset, values[i].length};
    statement.run(m_bound);
    m_stored += rows;
    if (m_after) m_after(m_stored);
}

void enableKeys(Db& db, const QString& table, KeyBuild build) {
    // Session values: a server the account may not tune sorts with its own. A parallel build
    // shares the sort buffer among the indexes, so it gets room for each.
    const bool parallel = build == KeyBuild::Parallel;
    QStringList tuned;
    auto tune = [&](const QString& variable, qint64 value) {
        try {
            db.exec(QStringLiteral("SET SESSION ") + variable + QStringLiteral(" = ") + QString::number(value));
            tuned << variable;
        } catch (const Error&) {
        }
    };
    auto untune = [&] {
        for (const QString& variable : std::as_const(tuned)) db.exec(QStringLiteral("SET SESSION ") + variable + QStringLiteral(" = DEFAULT"));
    };
    tune(QStringLiteral("myisam_sort_buffer_size"), parallel ? parallelSortBuffer(db, table) : kSortBufferBytes);
    if (parallel) tune(QStringLiteral("myisam_repair_threads"), 2);
    try {
        db.exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ENABLE KEYS"));
    } catch (...) {
        try {
            untune();
        } catch (const Error&) {
        }
        throw;
    }
    untune();
}

} // namespace medorin

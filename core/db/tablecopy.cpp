#include "db/tablecopy.h"
#include "db/bulkinsert.h"
#include "db/cp1251.h"
#include "db/db.h"
#include "db/pipeload.h"
#include "db/rawstatement.h"
#include "db/sqltext.h"
#include "crashpoint.h"
#include "error.h"
#include "home.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace medorin::tablecopy {

namespace {

const QString Frm = QStringLiteral(".frm");
const QString Myd = QStringLiteral(".MYD");
const QString Sql = QStringLiteral(".sql");

void requireName(const QString& name, const char* what) {
    if (!isPlainIdentifier(name))
        throw Error(ErrorCode::BadInput, QString::fromUtf8(what), name);
}

QString qualified(const QString& database, const QString& table) {
    return u'`' + database + QStringLiteral("`.`") + table + u'`';
}

QString withSlash(QString folder) {
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

void copyFile(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::copy_file(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось скопировать файл таблицы"),
                    from + QStringLiteral(" → ") + to + QStringLiteral(": ") + QString::fromStdString(ec.message()));
    // copy_file keeps the source's mode; the copy holds personal data and is the owner's alone.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A scratch file put in place as a link when the file system allows (a table's data file can be
// large): the repair that reads it writes a new one beside it and leaves this one as it was.
void linkOrCopy(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::remove(QFile::encodeName(to).constData(), ec);
    std::filesystem::create_hard_link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), ec);
    if (ec) copyFile(from, to);
}

bool isMyIsam(Db& db, const QString& database, const QString& table) {
    return db.scalar(QStringLiteral("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA=? AND TABLE_NAME=?"),
                     {database, table})
               .compare(QStringLiteral("MyISAM"), Qt::CaseInsensitive) == 0;
}

// How a column's values are written back: numbers as they are, dates and times quoted (their
// text is digits and separators), everything else as a hex literal that carries any byte.
enum class Kind { Number, Temporal, Text };

Kind kindOf(const QString& dataType) {
    static const QStringList numeric = {
        QStringLiteral("tinyint"), QStringLiteral("smallint"), QStringLiteral("mediumint"), QStringLiteral("int"),
        QStringLiteral("integer"), QStringLiteral("bigint"),   QStringLiteral("decimal"),   QStringLiteral("numeric"),
        QStringLiteral("float"),   QStringLiteral("double"),   QStringLiteral("real"),      QStringLiteral("year")};
    static const QStringList temporal = {QStringLiteral("date"), QStringLiteral("datetime"), QStringLiteral("timestamp"),
                                         QStringLiteral("time")};
    const QString t = dataType.toLower();
    if (numeric.contains(t)) return Kind::Number;
    if (temporal.contains(t)) return Kind::Temporal;
    return Kind::Text;
}

// Families of types a saved value may go into without changing meaning.
QString familyOf(const QString& dataType) {
    const QString t = dataType.toLower();
    const Kind k = kindOf(t);
    if (k == Kind::Number) return QStringLiteral("number");
    if (t == QStringLiteral("date")) return t;
    if (t == QStringLiteral("datetime") || t == QStringLiteral("timestamp")) return QStringLiteral("datetime");
    if (t == QStringLiteral("time")) return t;
    if (t == QStringLiteral("bit")) return t;
    return QStringLiteral("text"); // char, varchar, text, binary, blob, enum, set
}

void writeAll(QFile& f, const QByteArray& bytes) {
    if (f.write(bytes) != bytes.size())
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл копии таблицы"), f.fileName());
}

// ---- reading a dump as data ----------------------------------------------------------------

struct Column {
    QString name;
    QString dataType; // "varchar" of "varchar(150)"
};

// A saved table read row by row: its columns, then each row's cells (a null pointer for NULL)
// with their lengths, valid until the next row.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual const QList<Column>& columns() const = 0;
    virtual bool nextRow() = 0; // false at the end
    virtual const char* const* cells() const = 0;
    virtual const unsigned long* lengths() const = 0;
};

// A dump file read as data: the column names and types of its CREATE TABLE and the values of
// its INSERT statements, in this program's own dump layout. Anything else is damage.
class DumpReader : public RowSource {
public:
    DumpReader(const QString& path, const QString& savedName) : m_file(path), m_table(savedName) {
        if (!m_file.open(QIODevice::ReadOnly))
            throw Error(ErrorCode::Io, QStringLiteral("Не удалось прочитать файл копии таблицы"), path);
        m_size = m_file.size();
        m_data = m_size > 0 ? reinterpret_cast<const char*>(m_file.map(0, m_size)) : "";
        if (!m_data) throw Error(ErrorCode::Io, QStringLiteral("Не удалось прочитать файл копии таблицы"), path);
        readCreate();
    }
    const QList<Column>& columns() const override { return m_columns; }

    bool nextRow() override {
        if (!m_inInsert) {
            skipSpace();
            if (m_pos >= m_size) return false;
            expect("INSERT INTO `" + m_table.toLatin1() + "` VALUES ");
            m_inInsert = true;
        }
        expect("(");
        m_decoded.clear();
        m_offsets.clear();
        for (int c = 0; c < m_columns.size(); ++c) {
            if (c) expect(",");
            readValue();
        }
        expect(")");
        if (at(',')) {
            ++m_pos;
        } else {
            expect(";");
            m_inInsert = false;
        }
        // Pointers are taken only now: the buffer may have moved while the row grew.
        m_cells.resize(size_t(m_columns.size()));
        m_lengths.resize(size_t(m_columns.size()));
        for (int c = 0; c < m_columns.size(); ++c) {
            const auto [offset, length] = m_offsets[c];
            m_cells[size_t(c)] = offset < 0 ? nullptr : m_decoded.constData() + offset;
            m_lengths[size_t(c)] = offset < 0 ? 0 : (unsigned long)length;
        }
        return true;
    }
    const char* const* cells() const override { return m_cells.data(); }
    const unsigned long* lengths() const override { return m_lengths.data(); }

private:
    [[noreturn]] void damaged() const {
        throw Error(ErrorCode::FileFormat, QStringLiteral("Копия таблицы «%1» повреждена").arg(m_table),
                    QStringLiteral("позиция %1").arg(m_pos));
    }
    bool at(char c) const { return m_pos < m_size && m_data[m_pos] == c; }
    void skipSpace() {
        while (m_pos < m_size && (m_data[m_pos] == '\n' || m_data[m_pos] == '\r' || m_data[m_pos] == ' ')) ++m_pos;
    }
    void expect(const QByteArray& text) {
        if (m_size - m_pos < text.size() || memcmp(m_data + m_pos, text.constData(), size_t(text.size())) != 0) damaged();
        m_pos += text.size();
    }
    QByteArrayView lineAt() {
        qint64 end = m_pos;
        while (end < m_size && m_data[end] != '\n') ++end;
        const QByteArrayView line(m_data + m_pos, end - m_pos);
        m_pos = end < m_size ? end + 1 : end;
        return line;
    }

    // SHOW CREATE TABLE's layout: one column or key per line, the table options on the last.
    void readCreate() {
        if (lineAt() != QByteArrayView("CREATE TABLE `" + m_table.toLatin1() + "` (")) damaged();
        for (;;) {
            if (m_pos >= m_size) damaged();
            const QByteArrayView line = lineAt();
            const QByteArrayView t = line.trimmed();
            if (t.startsWith(')')) {
                if (!t.endsWith(';')) damaged();
                break;
            }
            if (!t.startsWith('`')) continue; // a key: the program's own definition has its keys
            const qsizetype close = t.indexOf('`', 1);
            if (close < 2 || close + 2 >= t.size() || t[close + 1] != ' ') damaged();
            const QString name = QString::fromLatin1(t.sliced(1, close - 1));
            if (!isPlainIdentifier(name)) damaged();
            qsizetype e = close + 2;
            while (e < t.size() && QChar::isLetter(uchar(t[e]))) ++e;
            if (e == close + 2) damaged();
            m_columns.append(Column{name, QString::fromLatin1(t.sliced(close + 2, e - close - 2)).toLower()});
        }
        if (m_columns.isEmpty()) damaged();
    }

    void readValue() {
        const qint64 start = m_pos;
        if (m_size - m_pos >= 4 && memcmp(m_data + m_pos, "NULL", 4) == 0) {
            m_pos += 4;
            m_offsets.append({-1, 0});
        } else if (at('X') && m_pos + 1 < m_size && m_data[m_pos + 1] == '\'') {
            m_pos += 2;
            const qint64 from = m_pos;
            while (m_pos < m_size && m_data[m_pos] != '\'') ++m_pos;
            if (m_pos >= m_size || (m_pos - from) % 2) damaged();
            const qsizetype offset = m_decoded.size();
            const qint64 n = (m_pos - from) / 2;
            m_decoded.resize(offset + n);
            char* out = m_decoded.data() + offset;
            for (qint64 i = 0; i < n; ++i) {
                const int hi = hexDigit(m_data[from + 2 * i]), lo = hexDigit(m_data[from + 2 * i + 1]);
                if (hi < 0 || lo < 0) damaged();
                out[i] = char(hi * 16 + lo);
            }
            ++m_pos;
            m_offsets.append({offset, n});
        } else {
            while (m_pos < m_size && isNumberChar(m_data[m_pos])) ++m_pos;
            if (m_pos == start) damaged();
            const qsizetype offset = m_decoded.size();
            m_decoded.append(m_data + start, m_pos - start);
            m_offsets.append({offset, m_pos - start});
        }
    }
    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    static bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

    QFile m_file;
    QString m_table;
    const char* m_data = nullptr;
    qint64 m_size = 0, m_pos = 0;
    bool m_inInsert = false;
    QList<Column> m_columns;
    QByteArray m_decoded;
    QList<std::pair<qsizetype, qint64>> m_offsets;
    std::vector<const char*> m_cells;
    std::vector<unsigned long> m_lengths;
};

bool temporalText(QByteArrayView v) {
    for (char c : v)
        if (!((c >= '0' && c <= '9') || c == '-' || c == ':' || c == ' ' || c == '.')) return false;
    return true;
}

bool numberText(QByteArrayView v) {
    if (v.isEmpty()) return false;
    for (char c : v)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return false;
    return true;
}

// Inserts the rows of a saved table into target, whose own columns (the program's definition)
// are checked against the saved ones first. Every value goes in as a bound parameter, as the
// text the saving server gave for it (numbers and dates checked to be such), so the server reads
// it exactly as it would its own literal. Returns the digest of the rows as read.
RowDigest::Result loadRows(Db& db, const TableName& target, RowSource& rows, const QString& savedName) {
    // The program's own table: column (lower case) → its name as defined and its data type. The
    // statement names the columns so, never as the archive spells them.
    QMap<QString, std::pair<QString, QString>> own;
    for (const Row& r : db.query(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS "
                                                "WHERE TABLE_SCHEMA=? AND TABLE_NAME=?"),
                                 {target.database, target.table}))
        own.insert(r.text(0).toLower(), {r.text(0), r.text(1).toLower()});
    const QString mismatch = QStringLiteral("Таблица «%1» в архиве не совпадает со структурой программы").arg(savedName);
    std::vector<Kind> kinds;
    QStringList names;
    QSet<QString> seen;
    for (const Column& c : rows.columns()) {
        const auto it = own.constFind(c.name.toLower());
        if (it == own.constEnd()) throw Error(ErrorCode::FileFormat, mismatch, QStringLiteral("лишний столбец ") + c.name);
        if (seen.contains(it.key())) throw Error(ErrorCode::FileFormat, mismatch, QStringLiteral("столбец повторён: ") + c.name);
        seen.insert(it.key());
        if (familyOf(c.dataType) != familyOf(it->second))
            throw Error(ErrorCode::FileFormat, mismatch,
                        QStringLiteral("столбец %1: %2 вместо %3").arg(c.name, c.dataType, it->second));
        kinds.push_back(kindOf(it->second));
        names << it->first;
    }
    // Every value is checked before it goes to the server, whichever way it goes.
    auto copy = [&](auto& sink) {
        RowDigest digest;
        while (rows.nextRow()) {
            const char* const* cells = rows.cells();
            const unsigned long* lengths = rows.lengths();
            digest.addRow(cells, lengths, unsigned(kinds.size()));
            for (size_t c = 0; c < kinds.size(); ++c) {
                if (!cells[c]) {
                    sink.addNull();
                    continue;
                }
                const QByteArrayView value(cells[c], qsizetype(lengths[c]));
                if (kinds[c] == Kind::Number && !numberText(value))
                    throw Error(ErrorCode::FileFormat, mismatch, QStringLiteral("не число в столбце ") + names[qsizetype(c)]);
                if (kinds[c] == Kind::Temporal && !temporalText(value))
                    throw Error(ErrorCode::FileFormat, mismatch, QStringLiteral("не дата в столбце ") + names[qsizetype(c)]);
                sink.addEncoded(value);
            }
            sink.endRow();
        }
        return digest.result();
    };
    const QString table = qualified(target.database, target.table);
    // The embedded server reads the rows from a pipe as they come (LOAD DATA); a server elsewhere
    // gets them as bound multi-row INSERTs.
    std::unique_ptr<PipeLoad> pipe;
    if (PipeLoad::available(db)) {
        try {
            pipe = std::make_unique<PipeLoad>(db, table, names);
        } catch (const Error& e) {
            if (e.code() != ErrorCode::Io) throw; // a home on a file system without named pipes: INSERTs
        }
    }
    if (pipe) {
        const RowDigest::Result digest = copy(*pipe);
        pipe->finish();
        return digest;
    }
    BulkInsert insert(db, table, names);
    insert.setStreaming(true);
    const RowDigest::Result digest = copy(insert);
    insert.flush();
    return digest;
}

// ---- the helper ----------------------------------------------------------------------------
//
// The helper hands the rows over on its standard output as it reads them, while the program
// stores them (two processes, two cores). The stream, in this machine's byte order:
//   magic; per table: 'T', its name, what the repair that opened it said (texts), its columns
//   (name and data type); then 'R' and each cell (length, 0xFFFFFFFF for NULL, and the bytes)
//   per row; 'E' at its end. At the end 'K'; instead, on a failure, 'F' with a message and a
//   detail. Texts are a length and UTF-8 bytes.

constexpr quint32 kMagic = 0x3244544D; // "MTD2"
constexpr quint32 kNullCell = 0xFFFFFFFFu;
constexpr quint32 kMaxCellBytes = 256u << 20;
constexpr quint32 kMaxColumns = 4096;
constexpr int kHelperTimeoutMs = 30 * 60 * 1000;
const QString ReadDatabase = QStringLiteral("r");
constexpr quint64 kMaxPieceRows = 32 * HelperPieceRows;

QString helperPath() { return Home::binDir() + QStringLiteral("/medorin-tableread"); }

// The program's side of the stream: starts the helper on the table files of every name (in
// this order) and reads its tables one after the other.
class HelperStream : public RowSource {
public:
    HelperStream(const QString& folder, const QStringList& savedNames, const QString& server)
        : m_damaged(QStringLiteral("Файлы таблиц «%1» в архиве повреждены").arg(savedNames.join(QStringLiteral("», «")))),
          m_deadline(kHelperTimeoutMs) {
        const QString helper = helperPath();
        if (!QFileInfo(helper).isExecutable())
            throw Error(ErrorCode::Internal, QStringLiteral("Не найдена программа чтения файлов таблиц"), helper);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(helper, QStringList{server, folder} + savedNames);
        if (!m_process.waitForStarted())
            throw Error(ErrorCode::Internal, QStringLiteral("Не удалось запустить программу чтения файлов таблиц"), helper);
        if (u32() != kMagic) throw Error(ErrorCode::FileFormat, m_damaged, QStringLiteral("нет ответа"));
    }
    ~HelperStream() override {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The next table, which must be savedName: what opening it said, then its rows.
    QStringList nextTable(const QString& savedName) {
        expectTag('T');
        const QString name = text();
        QStringList notes;
        for (quint32 n = u32(); n > 0; --n) notes << text();
        const quint32 count = u32();
        if (name != savedName || count == 0 || count > kMaxColumns) broken();
        m_columns.clear();
        for (quint32 c = 0; c < count; ++c) {
            const QString column = text(), type = text();
            m_columns.append(Column{column, type.toLower()});
        }
        m_cells.assign(count, nullptr);
        m_lengths.assign(count, 0);
        m_offsets.assign(count, 0);
        m_inTable = true;
        return notes;
    }
    const QList<Column>& columns() const override { return m_columns; }
    bool nextRow() override {
        if (!m_inTable) return false;
        compact();
        const char tag = char(u8());
        if (tag == 'E') {
            m_inTable = false;
            return false;
        }
        if (tag != 'R') broken(tag);
        // Offsets first: the buffer may move while the row arrives.
        for (size_t c = 0; c < m_cells.size(); ++c) {
            const quint32 length = u32();
            if (length == kNullCell) {
                m_offsets[c] = -1;
                continue;
            }
            if (length > kMaxCellBytes) broken();
            need(length);
            m_offsets[c] = m_pos;
            m_lengths[c] = length;
            m_pos += length;
        }
        for (size_t c = 0; c < m_cells.size(); ++c)
            m_cells[c] = m_offsets[c] < 0 ? nullptr : m_buffer.constData() + m_offsets[c];
        return true;
    }
    const char* const* cells() const override { return m_cells.data(); }
    const unsigned long* lengths() const override { return m_lengths.data(); }

    // After the last table: the helper's word that all went well, and its end.
    void finish() {
        expectTag('K');
        if (!m_process.waitForFinished(int(std::max<qint64>(m_deadline.remainingTime(), 1000))) ||
            m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            throw Error(ErrorCode::FileFormat, m_damaged, QStringLiteral("чтение прервано"));
    }

private:
    [[noreturn]] void broken(char tag = 0) {
        if (tag == 'F') {
            const QString message = text(), detail = text();
            throw Error(ErrorCode::FileFormat, message, detail);
        }
        throw Error(ErrorCode::FileFormat, m_damaged, QStringLiteral("ответ программы чтения нарушен"));
    }
    void expectTag(char wanted) {
        const char tag = char(u8());
        if (tag != wanted) broken(tag);
    }
    // Waits until n more bytes are there.
    void need(qsizetype n) {
        while (m_buffer.size() - m_pos < n) {
            if (m_process.bytesAvailable() == 0 && m_deadline.hasExpired()) {
                m_process.kill();
                m_process.waitForFinished();
                throw Error(ErrorCode::FileFormat, m_damaged, QStringLiteral("чтение не закончилось за отведённое время"));
            }
            if (m_process.bytesAvailable() == 0 && !m_process.waitForReadyRead(200) &&
                m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0)
                throw Error(ErrorCode::FileFormat, m_damaged, QStringLiteral("чтение прервано"));
            // Read straight into the buffer's end (no copy of the whole chunk in between).
            const qint64 ready = m_process.bytesAvailable();
            if (ready <= 0) continue;
            const qsizetype had = m_buffer.size();
            m_buffer.resize(had + ready);
            const qint64 got = m_process.read(m_buffer.data() + had, ready);
            m_buffer.resize(had + std::max<qint64>(got, 0));
            // The bound is on the helper's silence, not on the whole copy: the program's own
            // storing of a large archive between reads counts against no one.
            if (got > 0) m_deadline.setRemainingTime(kHelperTimeoutMs);
        }
    }
    // Drops what was read, between rows, once it is worth the copy.
    void compact() {
        if (m_pos > (1 << 20) && m_pos * 2 > m_buffer.size()) {
            m_buffer.remove(0, m_pos);
            m_pos = 0;
        }
    }
    quint8 u8() {
        need(1);
        return quint8(m_buffer[m_pos++]);
    }
    quint32 u32() {
        need(4);
        quint32 v;
        memcpy(&v, m_buffer.constData() + m_pos, 4);
        m_pos += 4;
        return v;
    }
    QString text() {
        const quint32 n = u32();
        if (n > (1u << 20)) broken();
        need(n);
        const QString t = QString::fromUtf8(m_buffer.constData() + m_pos, n);
        m_pos += n;
        return t;
    }

    QString m_damaged;
    QDeadlineTimer m_deadline;
    QProcess m_process;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_inTable = false;
    QList<Column> m_columns;
    std::vector<const char*> m_cells;
    std::vector<unsigned long> m_lengths;
    std::vector<qsizetype> m_offsets;
};

// The helper's side: the stream gathered in buffers that a thread of its own writes to the
// standard output, so the next rows are read while the program takes the ones before (a write
// waits for the program). Written buffers are used again: their pages are not faulted in anew.
class StreamWriter {
public:
    explicit StreamWriter(QIODevice& out) : m_out(out) {
        m_buffer.reserve(kFlushBytes + (64 << 10));
        m_thread = std::thread([this] { writeQueued(); });
    }
    ~StreamWriter() {
        try {
            finish();
        } catch (const Error&) {
        }
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void u8(char v) { m_buffer.push_back(v); }
    void u32(quint32 v) { put(reinterpret_cast<const char*>(&v), 4); }
    void bytes(const char* data, qsizetype n) {
        u32(quint32(n));
        put(data, n);
        if (m_buffer.size() >= size_t(kFlushBytes)) flush();
    }
    void text(const QString& t) {
        const QByteArray b = t.toUtf8();
        bytes(b.constData(), b.size());
    }
    // Hands what is gathered to the writing thread.
    void flush() {
        if (m_buffer.empty()) return;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_queuedBytes < kMaxQueuedBytes || m_failed; });
        if (m_failed) throw Error(ErrorCode::Io, QStringLiteral("Не удалось передать строки таблицы"));
        m_queuedBytes += qsizetype(m_buffer.size());
        m_queue.push_back(std::move(m_buffer));
        if (m_spare.empty()) {
            m_buffer = {};
            m_buffer.reserve(kFlushBytes + (64 << 10));
        } else {
            m_buffer = std::move(m_spare.back());
            m_spare.pop_back();
        }
        lock.unlock();
        m_changed.notify_all();
    }
    // Everything handed over is written.
    void finish() {
        flush();
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_queue.empty() || m_failed; });
        if (m_failed) throw Error(ErrorCode::Io, QStringLiteral("Не удалось передать строки таблицы"));
    }

private:
    static constexpr qsizetype kFlushBytes = 256 << 10;
    // Room for the rows of a piece while the next one is read; a bound, not a goal.
    static constexpr qsizetype kMaxQueuedBytes = 32 << 20;
    void put(const char* data, qsizetype n) { m_buffer.insert(m_buffer.end(), data, data + n); }
    void writeQueued() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return !m_queue.empty() || m_stopping; });
            if (m_queue.empty()) return;
            std::vector<char>& next = m_queue.front();
            lock.unlock();
            const qint64 size = qint64(next.size());
            const bool written = m_failed || m_out.write(next.data(), size) == size;
            lock.lock();
            m_failed = m_failed || !written;
            m_queuedBytes -= qsizetype(size);
            next.clear();
            if (m_spare.size() < 8) m_spare.push_back(std::move(next));
            m_queue.pop_front();
            m_changed.notify_all();
        }
    }
    QIODevice& m_out;
    std::vector<char> m_buffer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<char>> m_queue;
    std::vector<std::vector<char>> m_spare;
    qsizetype m_queuedBytes = 0;
    bool m_failed = false, m_stopping = false;
    std::thread m_thread;
};

// What REPAIR says beyond its plain success. The index file was made for an empty data file, so
// the row count it had (none) changing to the data file's is expected; anything else was mended.
QStringList repairNotes(const ResultSet& result) {
    static const QRegularExpression newIndex(QStringLiteral("^Number of rows changed from 0 to \\d+$"));
    QStringList notes;
    bool ok = false;
    for (const Row& r : result) {
        const QString type = r.text(2).toLower(), text = r.text(3);
        if (type == QStringLiteral("status")) ok = text == QStringLiteral("OK");
        else if (!(type == QStringLiteral("warning") && newIndex.match(text).hasMatch())) notes << type + QStringLiteral(": ") + text;
    }
    if (!ok) notes << QStringLiteral("таблицу не удалось открыть");
    return notes;
}

} // namespace

QStringList fileNames(const QString& table, Form form) {
    if (form == Form::TableFiles) return {table + Myd, table + Frm};
    return {table + Sql};
}

Form savedForm(const QString& folder, const QString& table) {
    const QString dir = withSlash(folder);
    if (QFileInfo::exists(dir + table + Frm) && QFileInfo::exists(dir + table + Myd)) return Form::TableFiles;
    if (QFileInfo::exists(dir + table + Sql)) return Form::Dump;
    throw Error(ErrorCode::NotFound, QStringLiteral("В копии нет файлов таблицы"), table);
}

QString tableOfFile(const QString& fileName) {
    for (const QString& ext : {Frm, Myd, Sql})
        if (fileName.endsWith(ext) && isPlainIdentifier(fileName.chopped(ext.size()))) return fileName.chopped(ext.size());
    return {};
}

QString dataDir(Db& db) { return withSlash(db.scalar(QStringLiteral("SELECT @@datadir"))); }

RowDigest::Result writeDump(Db& db, const QString& database, const QString& table, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать файл копии таблицы"), path);
    const ResultSet create = db.query(QStringLiteral("SHOW CREATE TABLE ") + qualified(database, table));
    if (create.isEmpty()) throw Error(ErrorCode::NotFound, QStringLiteral("Нет таблицы"), table);
    writeAll(f, create[0].bytes(1) + ";\n");

    std::vector<bool> numeric;
    for (const Row& r : db.query(QStringLiteral("SELECT DATA_TYPE FROM information_schema.COLUMNS "
                                                "WHERE TABLE_SCHEMA=? AND TABLE_NAME=? ORDER BY ORDINAL_POSITION"),
                                 {database, table}))
        numeric.push_back(kindOf(r.text(0)) == Kind::Number);

    const QByteArray head = "INSERT INTO `" + table.toLatin1() + "` VALUES ";
    constexpr qsizetype statement = 512 * 1024; // bytes per INSERT, well under max_allowed_packet
    RowDigest digest;
    QByteArray out;
    streamRows(db, QStringLiteral("SELECT * FROM ") + qualified(database, table),
              [&](const char* const* cells, const unsigned long* lengths, unsigned n) {
                  digest.addRow(cells, lengths, n);
                  out += out.isEmpty() ? head + '(' : QByteArray(",(");
                  for (unsigned c = 0; c < n; ++c) {
                      if (c) out += ',';
                      if (!cells[c]) out += "NULL";
                      else if (c < numeric.size() && numeric[c]) out.append(cells[c], qsizetype(lengths[c]));
                      else out += "X'" + QByteArray::fromRawData(cells[c], qsizetype(lengths[c])).toHex() + '\'';
                  }
                  out += ')';
                  if (out.size() >= statement) {
                      writeAll(f, out + ";\n");
                      out.clear();
                  }
              });
    if (!out.isEmpty()) writeAll(f, out + ";\n");
    if (!f.flush()) throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл копии таблицы"), path);
    return digest.result();
}

QList<Saved> copyOut(Db& db, const QString& database, const QStringList& tables, const QString& folder,
                     const std::function<void(int)>& step) {
    requireName(database, "Недопустимое имя базы данных");
    for (const QString& t : tables) requireName(t, "Недопустимое имя таблицы");
    const QString dir = withSlash(folder);
    if (!QDir().mkpath(dir)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать папку"), dir);
    if (tables.isEmpty()) return {};

    QList<Saved> saved;
    for (const QString& t : tables)
        saved.append({db.isEmbedded() && isMyIsam(db, database, t) ? Form::TableFiles : Form::Dump, {}});

    QStringList names;
    for (const QString& t : tables) names << qualified(database, t);
    // One lock over every table: the copy is one consistent set. FLUSH ... WITH READ LOCK writes
    // the tables' state to their files and keeps writers out until UNLOCK.
    if (db.isEmbedded()) db.exec(QStringLiteral("FLUSH TABLES ") + names.join(u',') + QStringLiteral(" WITH READ LOCK"));
    else db.exec(QStringLiteral("LOCK TABLES ") + names.join(QStringLiteral(" READ,")) + QStringLiteral(" READ"));
    try {
        const QString data = db.isEmbedded() ? dataDir(db) + database + u'/' : QString();
        for (int i = 0; i < tables.size(); ++i) {
            if (saved[i].form == Form::TableFiles) {
                copyFile(data + tables[i] + Frm, dir + tables[i] + Frm);
                copyFile(data + tables[i] + Myd, dir + tables[i] + Myd);
                RowDigest digest;
                streamRows(db, QStringLiteral("SELECT * FROM ") + names[i],
                          [&](const char* const* cells, const unsigned long* lengths, unsigned n) { digest.addRow(cells, lengths, n); });
                saved[i].digest = digest.result();
            } else {
                saved[i].digest = writeDump(db, database, tables[i], dir + tables[i] + Sql);
            }
            if (step) step(i);
        }
    } catch (...) {
        try {
            db.exec(QStringLiteral("UNLOCK TABLES"));
        } catch (const Error&) {
        }
        throw;
    }
    db.exec(QStringLiteral("UNLOCK TABLES"));
    return saved;
}

QList<Loaded> copyIn(Db& db, const QList<LoadJob>& jobs, const QString& folder, const QString& scratch, KeyBuild keys) {
    const QString dir = withSlash(folder);
    QStringList fromFiles; // in the order of the jobs: the helper hands them over so
    std::vector<bool> savedAsFiles; // by job
    for (const LoadJob& j : jobs) {
        requireName(j.target.database, "Недопустимое имя базы данных");
        requireName(j.target.table, "Недопустимое имя таблицы");
        requireName(j.model.database, "Недопустимое имя базы данных");
        requireName(j.model.table, "Недопустимое имя таблицы");
        requireName(j.savedName, "Недопустимое имя таблицы");
        savedAsFiles.push_back(savedForm(dir, j.savedName) == Form::TableFiles);
        if (savedAsFiles.back()) fromFiles << j.savedName;
    }
    const QString work = withSlash(scratch);
    QList<Loaded> loaded;
    QStringList made; // target tables made so far: dropped again when a later one fails
    std::unique_ptr<HelperStream> helper;
    try {
        if (!fromFiles.isEmpty()) {
            QDir(work).removeRecursively();
            if (!QDir().mkpath(work)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать папку"), work);
            helper = std::make_unique<HelperStream>(dir, fromFiles, work + QStringLiteral("server"));
        }
        for (size_t job = 0; job < size_t(jobs.size()); ++job) {
            const LoadJob& j = jobs[qsizetype(job)];
            const QString into = qualified(j.target.database, j.target.table);
            db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + into);
            db.exec(QStringLiteral("CREATE TABLE ") + into + QStringLiteral(" LIKE ") + qualified(j.model.database, j.model.table));
            made << into;
            // Indexes of a MyISAM table are built once, by sorting, after the last row.
            const bool keysLater = isMyIsam(db, j.target.database, j.target.table);
            if (keysLater) db.exec(QStringLiteral("ALTER TABLE ") + into + QStringLiteral(" DISABLE KEYS"));
            Loaded l;
            if (savedAsFiles[job]) {
                // Files that needed mending are damage: their rows are not even read.
                const QStringList notes = helper->nextTable(j.savedName);
                if (!notes.isEmpty())
                    throw Error(ErrorCode::FileFormat, QStringLiteral("Таблица «%1» в архиве повреждена").arg(j.savedName),
                                notes.join(QStringLiteral("; ")));
                l.digest = loadRows(db, j.target, *helper, j.savedName);
            } else {
                DumpReader dump(dir + j.savedName + Sql, j.savedName);
                l.digest = loadRows(db, j.target, dump, j.savedName);
            }
            if (keysLater) enableKeys(db, into, keys);
            loaded << l;
        }
        if (helper) helper->finish();
    } catch (...) {
        helper.reset();
        if (!fromFiles.isEmpty()) QDir(work).removeRecursively();
        for (const QString& t : made) {
            try {
                db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + t);
            } catch (const Error&) {
            }
        }
        throw;
    }
    helper.reset();
    if (!fromFiles.isEmpty()) QDir(work).removeRecursively();
    return loaded;
}

Loaded copyIn(Db& db, const TableName& target, const TableName& model, const QString& folder, const QString& savedName,
              const QString& scratch) {
    return copyIn(db, {LoadJob{target, model, savedName}}, folder, scratch).first();
}

void verifyLoaded(Db& db, const TableName& loadedInto, const QString& savedName, const Loaded& loaded,
                  const Manifest& manifest) {
    const QString damaged = QStringLiteral("Таблица «%1» в архиве повреждена").arg(savedName);
    const qint64 stored =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + qualified(loadedInto.database, loadedInto.table)).toLongLong();
    if (stored != loaded.digest.rows)
        throw Error(ErrorCode::FileFormat, damaged, QStringLiteral("записано строк %1 из %2").arg(stored).arg(loaded.digest.rows));
    if (!manifest.present) return;
    const auto it = manifest.tables.constFind(savedName);
    if (it == manifest.tables.constEnd()) throw Error(ErrorCode::FileFormat, damaged, QStringLiteral("её нет в описи архива"));
    if (it->rows != loaded.digest.rows)
        throw Error(ErrorCode::FileFormat, damaged, QStringLiteral("строк %1 вместо %2").arg(loaded.digest.rows).arg(it->rows));
    if (it->checksum != loaded.digest.checksum)
        throw Error(ErrorCode::FileFormat, damaged, QStringLiteral("контрольная сумма строк не совпадает"));
}

int runTableReadHelper(const QStringList& args, QIODevice& out) {
    StreamWriter stream(out);
    stream.u32(kMagic);
    QString current;
    try {
        if (args.size() < 3)
            throw Error(ErrorCode::BadInput,
                        QStringLiteral("Использование: medorin-tableread ПАПКА_СЕРВЕРА ПАПКА_ФАЙЛОВ ТАБЛИЦА..."));
        const QString server = withSlash(args[0]), folder = withSlash(args[1]);
        const QStringList names = args.mid(2);
        for (const QString& n : names) requireName(n, "Недопустимое имя таблицы");
        const QString data = server + QStringLiteral("data/");
        QDir(server).removeRecursively();
        if (!QDir().mkpath(data + ReadDatabase)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать папку"), data);
        Db::startEmbedded(data);
        DbSettings settings;
        settings.database = ReadDatabase;
        Db db(settings);
        for (const QString& name : names) {
            current = name;
            const QString table = qualified(ReadDatabase, name), files = data + ReadDatabase + u'/' + name;
            // The definition is opened on an empty data file first, and the indexes other than
            // unique ones are switched off: the rows are then read without building any index
            // of the archive's (the program builds its own).
            db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + table);
            copyFile(folder + name + Frm, files + Frm);
            QFile empty(files + Myd);
            if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать файл таблицы"), empty.fileName());
            empty.close();
            QStringList notes = repairNotes(db.query(QStringLiteral("REPAIR TABLE ") + table + QStringLiteral(" USE_FRM")));
            if (!isMyIsam(db, ReadDatabase, name))
                throw Error(ErrorCode::FileFormat, QStringLiteral("Файлы таблицы не в формате MyISAM"), name);
            db.exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DISABLE KEYS"));
            db.exec(QStringLiteral("FLUSH TABLES ") + table);
            linkOrCopy(folder + name + Myd, files + Myd);
            notes += repairNotes(db.query(QStringLiteral("REPAIR TABLE ") + table));

            stream.u8('T');
            stream.text(name);
            stream.u32(quint32(notes.size()));
            for (const QString& n : notes) stream.text(n);
            const ResultSet columns = db.query(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS "
                                                              "WHERE TABLE_SCHEMA=? AND TABLE_NAME=? ORDER BY ORDINAL_POSITION"),
                                               {ReadDatabase, name});
            stream.u32(quint32(columns.size()));
            for (const Row& c : columns) {
                stream.text(c.text(0));
                stream.text(c.text(1));
            }
            // Damaged files are refused by the program on what the repair said: no row is sent.
            if (notes.isEmpty()) {
                // The embedded server hands a statement's result over only once it holds all of
                // it: the rows are read in pieces, so the program stores the first rows while
                // this process reads the next ones. Each piece is as large as all before it, up
                // to a bound that keeps this process small; the rows the pieces skip add up to
                // about two more readings of a table of a million rows.
                const RowSink send = [&](const char* const* cells, const unsigned long* lengths, unsigned n) {
                    crashPoint("tableread-row");
                    stream.u8('R');
                    for (unsigned c = 0; c < n; ++c) {
                        if (cells[c]) stream.bytes(cells[c], qsizetype(lengths[c]));
                        else stream.u32(kNullCell);
                    }
                };
                quint64 read = 0, piece = HelperPieceRows;
                for (;;) {
                    const quint64 got = streamRows(db, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT ") +
                                                           QString::number(read) + u',' + QString::number(piece),
                                                   send);
                    read += got;
                    if (got < piece) break;
                    piece = std::min<quint64>(read, kMaxPieceRows);
                }
            }
            stream.u8('E');
            stream.flush();
            db.exec(QStringLiteral("DROP TABLE ") + table);
        }
        current.clear();
        stream.u8('K');
        stream.finish();
        return 0;
    } catch (const Error& e) {
        // The table being read is named: the message is shown to the user.
        const QString message = current.isEmpty() ? e.message()
                                                  : QStringLiteral("Файлы таблицы «%1» в архиве повреждены").arg(current);
        stream.u8('F');
        stream.text(message);
        stream.text(current.isEmpty() ? e.detail() : e.fullText());
        return 1;
    }
}

} // namespace medorin::tablecopy

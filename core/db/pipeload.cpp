#include "db/pipeload.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "crashpoint.h"
#include "error.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace medorin {

namespace {

constexpr qsizetype kChunk = 256 << 10; // bytes gathered before a write to the pipe
constexpr int kPipeBytes = 1 << 20;

// LOAD DATA's escapes (ESCAPED BY '\'): the field and line ends, the escape itself and NUL.
// Every other byte stands for itself.
constexpr std::array<char, 256> escapes() {
    std::array<char, 256> e{};
    e[0] = '0';
    e['\t'] = 't';
    e['\n'] = 'n';
    e['\\'] = '\\';
    return e;
}
constexpr std::array<char, 256> kEscape = escapes();

std::atomic<quint64> g_pipes{0};

// LOAD DATA of the file at `path` into table's columns; an empty column name skips its field.
QString loadStatement(const QString& path, const QString& table, const QStringList& columns) {
    if (columns.isEmpty()) throw Error(ErrorCode::Internal, QStringLiteral("Нет столбцов для записи"), table);
    QStringList quoted;
    for (const QString& c : columns) {
        if (c.isEmpty()) {
            quoted << QStringLiteral("@skipped");
            continue;
        }
        if (!isPlainIdentifier(c)) throw Error(ErrorCode::Internal, QStringLiteral("Недопустимое имя столбца"), c);
        quoted << u'`' + c + u'`';
    }
    // The field and line ends as hex literals: no backslash in the statement's text.
    return bindSql(QStringLiteral("LOAD DATA INFILE ? INTO TABLE ") + table +
                       QStringLiteral(" CHARACTER SET cp1251 FIELDS TERMINATED BY X'09' ENCLOSED BY '' ESCAPED BY X'5C' "
                                      "LINES STARTING BY '' TERMINATED BY X'0A' (") +
                       quoted.join(u',') + u')',
                   {path});
}

QString newPath(const char* suffix) {
    const QString folder = PipeLoad::pipeFolder();
    if (!QDir().mkpath(folder)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать папку"), folder);
    return folder + QStringLiteral("/rows-") + QString::number(::getpid()) + u'-' + QString::number(++g_pipes) +
           QLatin1String(suffix);
}

} // namespace

LoadDataRows::LoadDataRows(int columns) : m_columns(columns) {
    if (columns <= 0) throw Error(ErrorCode::Internal, QStringLiteral("Нет столбцов для записи"));
}

void LoadDataRows::addNull() {
    if (m_cell++) m_text += '\t';
    m_text += "\\N";
}

// One field with LOAD DATA's escapes, after the tab that parts it from the one before.
void LoadDataRows::addEncoded(QByteArrayView bytes) {
    if (m_cell++) m_text += '\t';
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !kEscape[uchar(*p)]) ++p;
        m_text.append(run, p - run);
        if (p < end) {
            const char pair[2] = {'\\', kEscape[uchar(*p)]};
            m_text.append(pair, 2);
            ++p;
        }
    }
}

void LoadDataRows::endRow() {
    if (m_cell != m_columns) throw Error(ErrorCode::Internal, QStringLiteral("Число значений строки не равно числу столбцов"));
    m_cell = 0;
    m_text += '\n';
    ++m_count;
}

bool PipeLoad::available(const Db& db) { return db.isEmbedded() && !Db::fileExchangeDir().isEmpty(); }

QString PipeLoad::pipeFolder() {
    const QString files = Db::fileExchangeDir();
    return files.isEmpty() ? QString() : files + QStringLiteral("/pipes");
}

PipeLoad::PipeLoad(Db& db, const QString& table, const QStringList& columns)
    : m_db(db), m_rows(int(columns.size())) {
    if (!available(db)) throw Error(ErrorCode::Internal, QStringLiteral("Загрузка строк через канал недоступна"), table);
    if (columns.contains(QString())) throw Error(ErrorCode::Internal, QStringLiteral("Недопустимое имя столбца"), table);
    m_path = newPath(".pipe");
    m_sql = loadStatement(m_path, table, columns);
    const QByteArray path = QFile::encodeName(m_path);
    ::unlink(path.constData());
    if (::mkfifo(path.constData(), 0600) != 0)
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать канал для строк"), m_path);
    // Opened for reading too: the server's open never waits for a writer, and a write never
    // raises SIGPIPE; a statement that ends early is noticed by the worker's flag instead.
    m_fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        ::unlink(path.constData());
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось открыть канал для строк"), m_path);
    }
#ifdef F_SETPIPE_SZ
    ::fcntl(m_fd, F_SETPIPE_SZ, kPipeBytes); // a wider pipe when allowed; the default works too
#endif
    m_rows.text().reserve(kChunk + (64 << 10));
}

PipeLoad::~PipeLoad() { stop(); }

void PipeLoad::addNull() { m_rows.addNull(); }

void PipeLoad::addEncoded(QByteArrayView bytes) { m_rows.addEncoded(bytes); }

void PipeLoad::endRow() {
    m_rows.endRow();
    if (m_rows.text().size() >= kChunk) send(false);
}

void PipeLoad::startStatement() {
    m_worker = std::thread([this, settings = m_db.settings(), sql = m_sql] {
        try {
            Db db(settings);
            db.exec(sql);
            m_stored = qint64(db.affectedRows());
        } catch (...) {
            m_failure = std::current_exception();
        }
        Db::endThread(); // this thread's connection is closed; its part of the library goes with it
        m_ended.store(true);
    });
}

// Writes what is gathered; the statement starts with the first rows (a pipe nothing was ever
// written to is never handed to the server, whose open would then wait for good).
void PipeLoad::send(bool all) {
    QByteArray& buffer = m_rows.text();
    if (!all && buffer.size() < kChunk) return;
    if (buffer.isEmpty()) return;
    if (!m_worker.joinable()) startStatement();
    const char* p = buffer.constData();
    qsizetype left = buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n > 0) {
            p += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN)
            throw Error(ErrorCode::Io, QStringLiteral("Не удалось передать строки в базу данных"), m_path);
        if (m_ended.load()) throwStatementFailure();
        pollfd ready{m_fd, POLLOUT, 0};
        ::poll(&ready, 1, 100);
    }
    buffer.clear();
    crashPoint("pipe-load"); // the statement has rows, more may follow
}

// The pipe is closed only once the server has taken everything in it: it holds its end open
// then (it reads until the end), and nothing written is lost with the pipe.
void PipeLoad::waitUntilRead() {
    for (;;) {
        int pending = 0;
        if (m_ended.load() || ::ioctl(m_fd, FIONREAD, &pending) != 0 || pending == 0) return;
        pollfd none{-1, 0, 0};
        ::poll(&none, 1, 2);
    }
}

void PipeLoad::throwStatementFailure() {
    stop();
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, {}));
    throw Error(ErrorCode::Database, QStringLiteral("Загрузка строк закончилась раньше времени"), m_path);
}

qint64 PipeLoad::finish() {
    if (m_rows.inRow()) throw Error(ErrorCode::Internal, QStringLiteral("Строка не закончена"), m_sql);
    send(true);
    if (m_worker.joinable()) {
        waitUntilRead();
        ::close(std::exchange(m_fd, -1));
        m_worker.join();
    }
    stop();
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, {}));
    if (m_stored != m_rows.count())
        throw Error(ErrorCode::Database, QStringLiteral("Записаны не все строки"),
                    QString::number(m_stored) + QStringLiteral(" из ") + QString::number(m_rows.count()));
    return m_stored;
}

// Ends the statement whatever state it is in: an unfinished row is cut off by a line end (the
// strict statement then refuses it), the pipe is closed once the server has taken what is in it,
// and the worker is waited for.
void PipeLoad::stop() noexcept {
    if (m_worker.joinable()) {
        if (m_fd >= 0 && !m_ended.load()) {
            [[maybe_unused]] const ssize_t n = ::write(m_fd, "\n", 1);
            waitUntilRead();
        }
        if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
        m_worker.join();
    }
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    if (!m_path.isEmpty()) ::unlink(QFile::encodeName(std::exchange(m_path, {})).constData());
}

// ---- FileLoad ------------------------------------------------------------------------------

FileLoad::FileLoad(int columns) : m_rows(columns) {}

FileLoad::~FileLoad() {
    if (!m_path.isEmpty()) ::unlink(QFile::encodeName(m_path).constData());
}

void FileLoad::addNull() { m_rows.addNull(); }

void FileLoad::addEncoded(QByteArrayView bytes) { m_rows.addEncoded(bytes); }

void FileLoad::endRow() { m_rows.endRow(); }

void FileLoad::loadInto(Db& db, const QString& table, const QStringList& columns) {
    if (!PipeLoad::available(db))
        throw Error(ErrorCode::Internal, QStringLiteral("Загрузка строк из файла недоступна"), table);
    if (m_rows.inRow()) throw Error(ErrorCode::Internal, QStringLiteral("Строка не закончена"), table);
    if (columns.size() != m_rows.columns())
        throw Error(ErrorCode::Internal, QStringLiteral("Число значений строки не равно числу столбцов"), table);
    if (m_path.isEmpty()) {
        m_path = newPath(".rows");
        const QByteArray path = QFile::encodeName(m_path);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_EXCL | O_CLOEXEC, 0600);
        bool written = fd >= 0;
        const QByteArray& text = m_rows.text();
        for (qsizetype at = 0; written && at < text.size();) {
            const ssize_t n = ::write(fd, text.constData() + at, size_t(text.size() - at));
            if (n < 0 && errno == EINTR) continue;
            written = n > 0;
            at += n > 0 ? n : 0;
        }
        if (fd >= 0 && ::close(fd) != 0) written = false;
        if (!written) {
            // nothing half-written is left, nor taken for whole by a later try
            ::unlink(path.constData());
            throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать строки для базы данных"), std::exchange(m_path, {}));
        }
    }
    db.exec(loadStatement(m_path, table, columns));
    if (qint64(db.affectedRows()) != m_rows.count())
        throw Error(ErrorCode::Database, QStringLiteral("Записаны не все строки"),
                    QString::number(db.affectedRows()) + QStringLiteral(" из ") + QString::number(m_rows.count()));
}

} // namespace medorin

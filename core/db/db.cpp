#include "db/db.h"
#include "db/cp1251.h"
#include "db/likepattern.h"
#include "db/sqltext.h"
#include "db/stackbounds.h"

#include "db/mariadbapi.h"

#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace medorin {

namespace {
// The client library, loaded on first use (db/mariadbapi.h).
const mariadb::Api& my() { return mariadb::api(); }
} // namespace

// ---- Row / ResultSet ------------------------------------------------------------------

void Row::check(int column) const {
    if (column < 0 || column >= int(m_cells.size()))
        throw Error(ErrorCode::Internal, QStringLiteral("Нет столбца %1 в строке результата").arg(column));
}

bool Row::isNull(int column) const {
    check(column);
    return m_nulls[size_t(column)];
}

QString Row::text(int column) const {
    check(column);
    return cp1251::decode(m_cells[column]);
}

qint64 Row::integer(int column) const {
    check(column);
    if (m_nulls[size_t(column)]) return 0;
    bool ok = false;
    const qint64 v = m_cells[column].trimmed().toLongLong(&ok);
    if (!ok)
        throw Error(ErrorCode::BadInput,
                    QStringLiteral("\"%1\" не является целым числом").arg(cp1251::decode(m_cells[column])));
    return v;
}

double Row::number(int column) const {
    check(column);
    if (m_nulls[size_t(column)] || m_cells[column].isEmpty()) return 0;
    bool ok = false;
    const double v = m_cells[column].trimmed().toDouble(&ok);
    if (!ok)
        throw Error(ErrorCode::BadInput,
                    QStringLiteral("\"%1\" не является числом").arg(cp1251::decode(m_cells[column])));
    return v;
}

namespace {

// The digits of cell[from, from + count), or -1 when one is not a digit.
int digitsAt(const QByteArray& cell, int from, int count) {
    if (cell.size() < from + count) return -1;
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const char c = cell[i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

// Dates come back by the hundred thousand in exports; reading the server's fixed layout by hand
// spares QDateTime::fromString's format interpreter.
QDate Row::date(int column) const {
    check(column);
    const QByteArray& cell = m_cells[column];
    if (m_nulls[size_t(column)] || cell.size() < 10 || cell[4] != '-' || cell[7] != '-') return {};
    return QDate(digitsAt(cell, 0, 4), digitsAt(cell, 5, 2), digitsAt(cell, 8, 2));
}

QDateTime Row::dateTime(int column) const {
    const QDate day = date(column);
    if (!day.isValid()) return {};
    const QByteArray& cell = m_cells[column];
    if (cell.size() < 19) return QDateTime(day, QTime(0, 0));
    if (cell[10] != ' ' || cell[13] != ':' || cell[16] != ':') return {};
    const QTime time(digitsAt(cell, 11, 2), digitsAt(cell, 14, 2), digitsAt(cell, 17, 2));
    return time.isValid() ? QDateTime(day, time) : QDateTime();
}

QByteArray Row::bytes(int column) const {
    check(column);
    return m_cells[column];
}

// ---- embedded server --------------------------------------------------------------------

namespace {
bool g_embeddedStarted = false;
QString g_fileExchangeDir;
bool g_clientOnly = false;
bool g_libraryEnded = false;

void endLibraryAtExit() { Db::stopEmbedded(); }

void endLibraryAtExitOnce() {
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(endLibraryAtExit);
    }
}
} // namespace

void Db::startEmbedded(const QString& dataDir) {
    if (g_embeddedStarted) return;
    if (g_clientOnly)
        throw Error(ErrorCode::Internal, QStringLiteral("Встроенный сервер нельзя запустить после подключения к серверу"));
    if (g_libraryEnded)
        throw Error(ErrorCode::Internal, QStringLiteral("Встроенный сервер нельзя запустить повторно"));
    const QString absData = QDir(dataDir).absolutePath();
    if (!QDir().mkpath(absData))
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать папку базы данных"), absData);
    const QString tmp = absData + QStringLiteral("/../tmp");
    QDir().mkpath(tmp);
    // Received scripts and every other statement reach files only inside this folder of home.
    const QString files = QDir(absData + QStringLiteral("/../sqlfiles")).absolutePath();
    if (!QDir().mkpath(files))
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать папку базы данных"), files);
    QFile::setPermissions(files, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    std::vector<QByteArray> args = {
        "medorin",
        "--no-defaults", // must come first: no my.cnf of the machine applies
        "--datadir=" + QFile::encodeName(absData),
        "--tmpdir=" + QFile::encodeName(QDir(tmp).absolutePath()),
        "--character-set-server=cp1251",
        "--collation-server=cp1251_general_ci",
        "--lc-messages-dir=/usr/share/mysql",
        "--lc-messages=ru_RU",
        "--skip-innodb",
        "--default-storage-engine=MyISAM",
        "--default-tmp-storage-engine=MyISAM",
        "--key_buffer_size=32M",
        "--aria-pagecache-buffer-size=8M",
        "--myisam-recover-options=BACKUP,FORCE",
        // Strict: a value that does not fit its column is an error, never a silent cut.
        "--sql-mode=STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION",
        "--table-open-cache=200",
        "--log-warnings=0",
        "--secure-file-priv=" + QFile::encodeName(files),
        "--local-infile=0",
    };
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    static char groupEmbedded[] = "embedded";
    static char groupServer[] = "server";
    static char* groups[] = {groupServer, groupEmbedded, nullptr};
    // The server's own start-up complaints (system tables a new data folder does not have yet)
    // go to server.log in home, never to the user's terminal. The log is the owner's alone.
    const QByteArray logPath = QFile::encodeName(QDir(absData + QStringLiteral("/..")).absoluteFilePath(QStringLiteral("server.log")));
    const int logFd = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int savedErr = logFd >= 0 ? ::dup(STDERR_FILENO) : -1;
    if (savedErr >= 0) {
        std::fflush(stderr);
        ::dup2(logFd, STDERR_FILENO);
    }
    stackbounds::install();
    const int rc = my().mysql_server_init(int(argv.size()), argv.data(), groups);
    if (savedErr >= 0) {
        std::fflush(stderr);
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedErr);
    }
    if (logFd >= 0) ::close(logFd);
    if (rc != 0)
        throw Error(ErrorCode::Database, QStringLiteral("Не удалось запустить встроенный сервер базы данных"),
                    absData);
    g_embeddedStarted = true;
    g_fileExchangeDir = files;
    endLibraryAtExitOnce();
}

QString Db::fileExchangeDir() { return g_fileExchangeDir; }

void Db::endThread() {
    if (mariadb::loaded()) my().mysql_thread_end();
}

void Db::stopEmbedded() {
    if (!g_embeddedStarted && !g_clientOnly) return;
    my().mysql_server_end();
    g_embeddedStarted = false;
    g_clientOnly = false;
    g_libraryEnded = true;
}

namespace {
// Server mode alone: without this, the first mysql_init() would start an embedded server
// with the machine's defaults. argc -1 initialises the client part only.
void ensureClientLibrary() {
    if (g_embeddedStarted || g_clientOnly) return;
    if (my().mysql_server_init(-1, nullptr, nullptr) != 0)
        throw Error(ErrorCode::Database, QStringLiteral("Не удалось инициализировать клиент базы данных"));
    g_clientOnly = true;
    endLibraryAtExitOnce();
}
} // namespace

// ---- connection -------------------------------------------------------------------------

namespace {
// What every statement of the program assumes, set on each connection so that a server's own
// configuration cannot change it: quoted literals with backslash escapes and double quotes
// (no NO_BACKSLASH_ESCAPES, no ANSI_QUOTES), "||" as OR, the GROUP BY the statements were written
// for, strict values (an over-long or malformed value is an error, not a cut or a zero: on MyISAM
// STRICT_ALL_TABLES is what refuses it), no row limit, no join-size refusal, autocommit.
const QString kSessionSetup = QStringLiteral(
    "SET NAMES cp1251 COLLATE cp1251_general_ci, SESSION sql_mode = 'STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION', "
    "SESSION autocommit = 1, SESSION sql_select_limit = 18446744073709551615, SESSION sql_big_selects = 1, "
    "SESSION group_concat_max_len = 1048576");
} // namespace

Db::Db(const DbSettings& settings) : m_settings(settings) {
    const bool embedded = settings.mode == DbSettings::Mode::Embedded;
    if (embedded && !g_embeddedStarted)
        throw Error(ErrorCode::Internal, QStringLiteral("Встроенный сервер базы данных не запущен"));
    if (!embedded) ensureClientLibrary();
    // this thread's part of the library (a no-op where it was made already)
    my().mysql_thread_init();
    m_mysql = my().mysql_init(nullptr);
    if (!m_mysql) throw Error(ErrorCode::Database, QStringLiteral("Недостаточно памяти для соединения"));
    // Without an explicit choice "localhost" silently reaches the embedded server.
    my().mysql_options(m_mysql, embedded ? MYSQL_OPT_USE_EMBEDDED_CONNECTION : MYSQL_OPT_USE_REMOTE_CONNECTION, nullptr);
    my().mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "cp1251");
    unsigned timeout = 30;
    my().mysql_options(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);

    const QByteArray host = settings.host.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray socket = QFile::encodeName(settings.socket);
    const char* hostArg = embedded ? nullptr : (settings.socket.isEmpty() ? host.constData() : "localhost");
    if (!my().mysql_real_connect(m_mysql, hostArg, user.constData(), embedded ? nullptr : password.constData(),
                            nullptr, embedded ? 0 : settings.port,
                            (!embedded && !settings.socket.isEmpty()) ? socket.constData() : nullptr,
                            // One statement per call: a value that ever escaped its literal could not
                            // append a statement of its own. Scripts go through runScript's splitter.
                            // Results of several sets stay allowed (CALL of a routine).
                            CLIENT_MULTI_RESULTS)) {
        const QString text = cp1251::decode(QByteArray(my().mysql_error(m_mysql)));
        const unsigned code = my().mysql_errno(m_mysql);
        my().mysql_close(m_mysql);
        m_mysql = nullptr;
        throw Error(ErrorCode::Database,
                    text.isEmpty() ? QStringLiteral("Не удалось подключиться к базе данных") : text,
                    QStringLiteral("код %1").arg(code));
    }
    try {
        exec(kSessionSetup);
        if (!settings.database.isEmpty()) use(settings.database);
    } catch (...) {
        my().mysql_close(m_mysql);
        m_mysql = nullptr;
        throw;
    }
}

Db::~Db() {
    if (m_mysql) my().mysql_close(m_mysql);
}

void Db::fail(const QString& what) const {
    const unsigned code = my().mysql_errno(m_mysql);
    m_errorNumber = code;
    QString text = cp1251::decode(QByteArray(my().mysql_error(m_mysql)));
    if (text.isEmpty()) text = what;
    throw Error(ErrorCode::Database, text, QStringLiteral("код %1").arg(code));
}

void Db::use(const QString& database) {
    if (!isPlainIdentifier(database))
        throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимое имя базы данных"), database);
    exec(QStringLiteral("USE `") + database + u'`');
    m_settings.database = database;
}

void Db::send(const QString& sql, ResultSet* first) {
    const QByteArray bytes = cp1251::encode(sql);
    m_affected = 0;
    m_errorNumber = 0;
    if (my().mysql_real_query(m_mysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        fail(QStringLiteral("Ошибка выполнения запроса"));
    bool haveFirst = false;
    for (;;) {
        MYSQL_RES* res = my().mysql_store_result(m_mysql);
        if (res) {
            if (first && !haveFirst) {
                haveFirst = true;
                const unsigned nf = my().mysql_num_fields(res);
                MYSQL_FIELD* fields = my().mysql_fetch_fields(res);
                for (unsigned f = 0; f < nf; ++f)
                    first->m_columns << cp1251::decode(QByteArray(fields[f].name, fields[f].name_length));
                first->m_rows.reserve(size_t(my().mysql_num_rows(res)));
                while (MYSQL_ROW row = my().mysql_fetch_row(res)) {
                    const unsigned long* lengths = my().mysql_fetch_lengths(res);
                    QList<QByteArray> cells;
                    cells.reserve(nf);
                    std::vector<bool> nulls(nf);
                    for (unsigned f = 0; f < nf; ++f) {
                        nulls[f] = row[f] == nullptr;
                        cells << (row[f] ? QByteArray(row[f], qsizetype(lengths[f])) : QByteArray());
                    }
                    first->m_rows.emplace_back(std::move(cells), std::move(nulls));
                }
            }
            m_affected = my().mysql_num_rows(res);
            my().mysql_free_result(res);
        } else if (my().mysql_field_count(m_mysql) != 0) {
            fail(QStringLiteral("Ошибка чтения результата"));
        } else {
            m_affected = my().mysql_affected_rows(m_mysql);
        }
        const int next = my().mysql_next_result(m_mysql);
        if (next < 0) break;
        if (next > 0) fail(QStringLiteral("Ошибка выполнения запроса"));
    }
}

void Db::exec(const QString& sql) { send(sql, nullptr); }

ResultSet Db::query(const QString& sql) {
    ResultSet rs;
    send(sql, &rs);
    return rs;
}

void Db::stream(const QString& sql, const RowSink& row) {
    const QByteArray bytes = cp1251::encode(sql);
    m_affected = 0;
    if (my().mysql_real_query(m_mysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        fail(QStringLiteral("Ошибка выполнения запроса"));
    MYSQL_RES* res = my().mysql_use_result(m_mysql);
    if (!res) {
        if (my().mysql_field_count(m_mysql) != 0) fail(QStringLiteral("Ошибка чтения результата"));
        return;
    }
    // Freeing reads what the server still sends, so the connection stays usable after a throw.
    const std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> guard(res, my().mysql_free_result);
    const unsigned nf = my().mysql_num_fields(res);
    while (MYSQL_ROW r = my().mysql_fetch_row(res)) {
        row(r, my().mysql_fetch_lengths(res), nf);
        ++m_affected;
    }
    if (my().mysql_errno(m_mysql) != 0) fail(QStringLiteral("Ошибка чтения результата"));
}

void Db::streamBinary(const QString& sql, unsigned long maxText, const CellSink& row) {
    const QByteArray bytes = cp1251::encode(sql);
    m_affected = 0;
    MYSQL_STMT* stmt = my().mysql_stmt_init(m_mysql);
    if (!stmt) fail(QStringLiteral("Недостаточно памяти для запроса"));
    const std::unique_ptr<MYSQL_STMT, my_bool (*)(MYSQL_STMT*)> guard(stmt, my().mysql_stmt_close);
    const auto failStmt = [&](const QString& what) {
        const unsigned code = my().mysql_stmt_errno(stmt);
        QString text = cp1251::decode(QByteArray(my().mysql_stmt_error(stmt)));
        throw Error(ErrorCode::Database, text.isEmpty() ? what : text, QStringLiteral("код %1").arg(code));
    };
    if (my().mysql_stmt_prepare(stmt, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0 ||
        my().mysql_stmt_execute(stmt) != 0)
        failStmt(QStringLiteral("Ошибка выполнения запроса"));
    MYSQL_RES* meta = my().mysql_stmt_result_metadata(stmt);
    if (!meta) return;
    const std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> metaGuard(meta, my().mysql_free_result);
    const unsigned nf = my().mysql_num_fields(meta);
    const MYSQL_FIELD* fields = my().mysql_fetch_fields(meta);
    std::vector<MYSQL_BIND> binds(nf);
    std::vector<Cell> cells(nf);
    std::vector<my_bool> nulls(nf), errors(nf);
    std::vector<unsigned long> lengths(nf);
    std::vector<QByteArray> buffers(nf);
    for (unsigned f = 0; f < nf; ++f) {
        MYSQL_BIND& b = binds[f];
        std::memset(&b, 0, sizeof b);
        b.is_null = &nulls[f];
        b.error = &errors[f];
        b.length = &lengths[f];
        if (IS_NUM(fields[f].type) && fields[f].type != MYSQL_TYPE_NEWDECIMAL && fields[f].type != MYSQL_TYPE_DECIMAL) {
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &cells[f].number;
        } else {
            buffers[f].resize(qsizetype(std::max(maxText, 1ul)));
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = buffers[f].data();
            b.buffer_length = static_cast<unsigned long>(buffers[f].size());
        }
    }
    if (my().mysql_stmt_bind_result(stmt, binds.data()) != 0) failStmt(QStringLiteral("Ошибка чтения результата"));
    for (;;) {
        const int rc = my().mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA) break;
        if (rc == 1) failStmt(QStringLiteral("Ошибка чтения результата"));
        for (unsigned f = 0; f < nf; ++f) {
            Cell& c = cells[f];
            c.null = nulls[f];
            if (binds[f].buffer_type == MYSQL_TYPE_STRING) {
                c.text = buffers[f].constData();
                c.length = std::min(lengths[f], binds[f].buffer_length);
                c.cut = lengths[f] > binds[f].buffer_length;
            }
        }
        row(cells.data(), nf);
        ++m_affected;
    }
}

QString Db::scalar(const QString& sql) {
    const ResultSet rs = query(sql);
    if (rs.isEmpty() || rs[0].size() == 0) return {};
    return rs[0].text(0);
}

void Db::runScript(const QString& script) {
    for (const QString& stmt : splitScript(script)) exec(stmt);
}

quint64 Db::lastInsertId() const { return my().mysql_insert_id(m_mysql); }

QString capitalisedByServer(Db& db, const QString& text) {
    if (text.trimmed().isEmpty()) return text.trimmed();
    // The rest is counted on the trimmed text: counting blanks too would repeat its first letter.
    return db.scalar(QStringLiteral("SELECT CONCAT(UCASE(LEFT(TRIM(?), 1)), RIGHT(TRIM(?), CHAR_LENGTH(TRIM(?)) - 1))"),
                     {text, text, text});
}

} // namespace medorin

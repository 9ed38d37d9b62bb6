#include "db/rawstatement.h"
#include "db/cp1251.h"

#include "db/mariadbapi.h"

#include <cstring>

namespace medorin {

namespace {
// The client library, loaded on first use (db/mariadbapi.h).
const mariadb::Api& my() { return mariadb::api(); }
} // namespace

namespace {

[[noreturn]] void fail(st_mysql* m) {
    const unsigned code = my().mysql_errno(m);
    QString text = cp1251::decode(QByteArray(my().mysql_error(m)));
    if (text.isEmpty()) text = QStringLiteral("Ошибка выполнения запроса");
    throw Error(ErrorCode::Database, text, QStringLiteral("код %1").arg(code));
}

} // namespace

quint64 streamRows(Db& db, const QString& sql, const RowSink& sink) {
    st_mysql* m = db.handle();
    const QByteArray bytes = cp1251::encode(sql);
    if (my().mysql_real_query(m, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0) fail(m);
    MYSQL_RES* res = my().mysql_use_result(m);
    if (!res) {
        if (my().mysql_field_count(m) != 0) fail(m);
        return 0;
    }
    const unsigned nf = my().mysql_num_fields(res);
    quint64 rows = 0;
    try {
        while (MYSQL_ROW row = my().mysql_fetch_row(res)) {
            sink(const_cast<const char* const*>(row), my().mysql_fetch_lengths(res), nf);
            ++rows;
        }
    } catch (...) {
        my().mysql_free_result(res); // the rest of the result is read and dropped
        throw;
    }
    const bool broken = my().mysql_errno(m) != 0;
    my().mysql_free_result(res);
    if (broken) fail(m);
    return rows;
}

struct BoundStatement::Handle {
    MYSQL_STMT* stmt = nullptr;
    unsigned markers = 0;
    std::vector<MYSQL_BIND> binds;
    std::vector<my_bool> nulls;

    [[noreturn]] void fail() const {
        const unsigned code = my().mysql_stmt_errno(stmt);
        QString text = cp1251::decode(QByteArray(my().mysql_stmt_error(stmt)));
        if (text.isEmpty()) text = QStringLiteral("Ошибка выполнения запроса");
        throw Error(ErrorCode::Database, text, QStringLiteral("код %1").arg(code));
    }
};

BoundStatement::BoundStatement(Db& db, const QString& sql) : m_handle(std::make_unique<Handle>()) {
    Handle& h = *m_handle;
    h.stmt = my().mysql_stmt_init(db.handle());
    if (!h.stmt) throw Error(ErrorCode::Database, QStringLiteral("Недостаточно памяти для запроса"));
    const QByteArray bytes = cp1251::encode(sql);
    if (my().mysql_stmt_prepare(h.stmt, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0) {
        const Error e(ErrorCode::Database, cp1251::decode(QByteArray(my().mysql_stmt_error(h.stmt))),
                      QStringLiteral("код %1").arg(my().mysql_stmt_errno(h.stmt)));
        my().mysql_stmt_close(h.stmt);
        throw e;
    }
    h.markers = static_cast<unsigned>(my().mysql_stmt_param_count(h.stmt));
    h.binds.resize(h.markers);
    h.nulls.resize(h.markers);
    for (unsigned i = 0; i < h.markers; ++i) {
        std::memset(&h.binds[i], 0, sizeof(MYSQL_BIND));
        h.binds[i].buffer_type = MYSQL_TYPE_STRING;
        h.binds[i].is_null = &h.nulls[i];
    }
}

BoundStatement::~BoundStatement() { my().mysql_stmt_close(m_handle->stmt); }

void BoundStatement::run(const std::vector<BoundValue>& values) {
    Handle& h = *m_handle;
    if (values.size() != h.markers)
        throw Error(ErrorCode::Database, QStringLiteral("Число значений не совпадает с запросом"),
                    QString::number(values.size()) + QStringLiteral(" / ") + QString::number(h.markers));
    for (unsigned i = 0; i < h.markers; ++i) {
        MYSQL_BIND& b = h.binds[i];
        h.nulls[i] = values[i].data == nullptr;
        // The library only reads the buffer of a bound parameter.
        b.buffer = const_cast<char*>(values[i].data ? values[i].data : "");
        b.buffer_length = values[i].length;
        b.length = &b.buffer_length;
    }
    if (my().mysql_stmt_bind_param(h.stmt, h.binds.data()) != 0 || my().mysql_stmt_execute(h.stmt) != 0) h.fail();
}

} // namespace medorin

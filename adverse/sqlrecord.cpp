#include "adverse/sqlrecord.h"

#include "db/sqltext.h"
#include "error.h"

namespace medorin::adverse {

namespace {
SqlValue sqlValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return nullptr;
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate();
    case QMetaType::Int:
    case QMetaType::LongLong: return v.toLongLong();
    default: return v.toString();
    }
}

QList<SqlValue> sqlValues(const QVariantList& values) {
    QList<SqlValue> out;
    out.reserve(values.size());
    for (const QVariant& v : values) out << sqlValue(v);
    return out;
}
} // namespace

QList<Record> readRecords(Db& db, const QString& sql, const QVariantList& values) {
    const ResultSet rs = db.query(bindSql(sql, sqlValues(values)));
    QList<Record> out;
    out.reserve(rs.size());
    for (const Row& row : rs) {
        Record r;
        for (int c = 0; c < row.size(); ++c) r.insert(rs.columns()[c], row.isNull(c) ? QVariant() : QVariant(row.text(c)));
        out << r;
    }
    return out;
}

void insertRecord(Db& db, const QString& table, const Record& record) {
    if (!isPlainIdentifier(table)) throw Error(ErrorCode::Internal, QStringLiteral("Неверное имя таблицы"), table);
    QStringList columns, marks;
    QVariantList values;
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (!isPlainIdentifier(it.key())) throw Error(ErrorCode::Internal, QStringLiteral("Неверное имя столбца"), it.key());
        columns << u'`' + it.key() + u'`';
        marks << QStringLiteral("?");
        values << it.value();
    }
    db.exec(bindSql(QStringLiteral("INSERT INTO `") + table + QStringLiteral("` (") + columns.join(u',') +
                        QStringLiteral(") VALUES (") + marks.join(u',') + u')',
                    sqlValues(values)));
}

} // namespace medorin::adverse

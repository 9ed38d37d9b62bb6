#pragma once
// Rows of this subsystem's tables as column maps: read with their column names, inserted from
// the columns a map holds (the others keep their defaults).
#include "db/db.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace medorin::adverse {

using Record = QMap<QString, QVariant>;

// Every row of the statement: column name -> text, NULL as an invalid QVariant.
QList<Record> readRecords(Db& db, const QString& sql, const QVariantList& values);
// The column's value as text: empty for NULL or a column the record lacks.
inline QString columnText(const Record& r, const char* column) { return r.value(QLatin1String(column)).toString(); }
// INSERT of the record's columns (QString, int, QDate or NULL) into table.
void insertRecord(Db& db, const QString& table, const Record& record);

} // namespace medorin::adverse

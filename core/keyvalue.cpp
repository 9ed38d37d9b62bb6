#include "keyvalue.h"
#include "db/db.h"
#include "db/sqltext.h"

namespace medorin {

QString readInf(Db& db, const QString& name) {
    return db.scalar(QStringLiteral("select znachenie from inf where name=?"), {name});
}

void writeInf(Db& db, const QString& name, const QString& value) {
    db.exec(QStringLiteral("UPDATE inf SET znachenie=? WHERE name=?"), {value, name});
}

QString readStatus(Db& db, const QString& param) {
    return db.scalar(QStringLiteral("select znachenie from status where param=?"), {param});
}

void writeStatus(Db& db, const QString& param, const QString& value) {
    db.exec(QStringLiteral("UPDATE status SET znachenie=? WHERE param=?"), {value, param});
}

QString readProperty(Db& db, const QString& name) {
    return db.scalar(QStringLiteral("select param from properties where name=?"), {name});
}

void writeProperty(Db& db, const QString& name, const QString& value) {
    db.exec(QStringLiteral("UPDATE properties SET param=? WHERE name=?"), {value, name});
}

} // namespace medorin

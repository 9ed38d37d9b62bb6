#include "keyvalue.h"
#include "db/db.h"
#include "db/sqltext.h"

namespace medorin {

QString readInf(Db& db, const QString& name) {
    return db.scalar(QStringLiteral("select znachenie from inf where name=") + quoted(name));
}

void writeInf(Db& db, const QString& name, const QString& value) {
    db.exec(QStringLiteral("UPDATE inf SET znachenie=%1 WHERE name=%2").arg(quoted(value), quoted(name)));
}

QString readStatus(Db& db, const QString& param) {
    return db.scalar(QStringLiteral("select znachenie from status where param=") + quoted(param));
}

void writeStatus(Db& db, const QString& param, const QString& value) {
    db.exec(QStringLiteral("UPDATE status SET znachenie=%1 WHERE param=%2").arg(quoted(value), quoted(param)));
}

QString readProperty(Db& db, const QString& name) {
    return db.scalar(QStringLiteral("select param from properties where name=") + quoted(name));
}

void writeProperty(Db& db, const QString& name, const QString& value) {
    db.exec(QStringLiteral("UPDATE properties SET param=%1 WHERE name=%2").arg(quoted(value), quoted(name)));
}

} // namespace medorin

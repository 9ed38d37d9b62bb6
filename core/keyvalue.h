#pragma once
// The key–value tables: inf (name → znachenie), status (param → znachenie),
// properties (name → param). A missing key reads as "".
#include <QString>

namespace medorin {
class Db;

QString readInf(Db& db, const QString& name);
void writeInf(Db& db, const QString& name, const QString& value);
QString readStatus(Db& db, const QString& param);
void writeStatus(Db& db, const QString& param, const QString& value);
QString readProperty(Db& db, const QString& name);
void writeProperty(Db& db, const QString& name, const QString& value);

} // namespace medorin

#pragma once
// Settings of the ABC/VEN analysis: the fixed class limits and the two dictionaries
// (departments abc_dep, financing sources abc_finans), edited as plain lists, one name a line.
#include <QString>
#include <QStringList>

namespace medorin {
class Db;
}

namespace medorin::abcven {

inline const QString kGroupAPercent = QStringLiteral("85%");
inline const QString kGroupCPercent = QStringLiteral("5%");

// Names of the dictionaries ordered by id.
QStringList departmentNames(Db& db);
QStringList sourceNames(Db& db);

// The texts shown: the same names, one a line.
QString departmentsText(Db& db);
QString sourcesText(Db& db);

// Rewrites abc_finans from sourcesText, then abc_dep from departmentsText: every line, empty
// ones included, in order. All lines are checked first (they must fit the consumption line's
// column and the database's character set), so a refused text leaves both tables as they were.
void rewriteDictionaries(Db& db, const QString& departmentsText, const QString& sourcesText);

} // namespace medorin::abcven

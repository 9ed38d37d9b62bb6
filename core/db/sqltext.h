#pragma once
// Building and splitting SQL text. Values enter statements only through quoted();
// identifiers never come from input (whitelist with isPlainIdentifier() if one must be spliced).
#include <QDate>
#include <QString>
#include <QStringList>

namespace medorin {

// The double-quoted, escaped literal: quoted(R"(a"b)") == R"("a\"b")".
QString quoted(const QString& value);
// The same for a number (a plain literal, point as decimal separator).
QString sqlNumber(double value);
// A date as the server reads it: "yyyy-MM-dd", double-quoted; an invalid date gives NULL.
QString sqlDate(const QDate& date);
// Letters, digits and '_' only.
bool isPlainIdentifier(const QString& name);

// Splits a script into statements at ";" the way a SQL client does: text in quotes and
// comments never splits, "DELIMITER xx" lines change the delimiter (for routines).
// Statements are trimmed; those holding nothing but comments are dropped.
QStringList splitScript(const QString& script);

} // namespace medorin

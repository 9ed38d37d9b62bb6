#pragma once
// Program-wide text forms of numbers, dates and GUIDs.
// The decimal separator is "," from start-up; a formula may switch it to "." for the rest of
// the run (FormatDot). Number <-> text conversions everywhere go through these functions.
#include <QChar>
#include <QDate>
#include <QString>
#include <optional>

namespace medorin {

QChar decimalSeparator();
void setDecimalSeparator(QChar separator);

// As Delphi's FloatToStr: up to 15 significant digits, no trailing zeros, the current
// separator, "1E20" / "1E-5" when the exponent is outside the plain range.
QString formatNumber(double value);
// Fixed decimals with the current separator (FloatToStrF ffFixed).
QString formatFixed(double value, int decimals);
// As StrToFloat: blanks around are allowed, the current separator only; nullopt on failure.
std::optional<double> parseNumber(const QString& text);
// A number typed by the user: "," or "." is the decimal separator (either is read in full, never
// half), blanks around are allowed; nullopt on anything else.
std::optional<double> parseTypedNumber(const QString& text);
// Throwing form: Error(BadInput) with the text '"abc" is not a valid floating point value'.
double toNumber(const QString& text);

// The short date format: the system's with every "/" replaced by "." (day-first with points
// for the Russian settings the program is written for).
QString shortDateFormat();
void setShortDateFormat(const QString& format);
QString formatShortDate(const QDate& date);
QDate parseShortDate(const QString& text);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
QString newGuid();
bool isGuid(const QString& text);

} // namespace medorin

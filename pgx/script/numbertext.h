#pragma once
// Delphi's Format and FormatFloat for the formula language, with the program's decimal separator.
// Decimal rounding is half away from zero on the 17-digit decimal form of the number, as Delphi's
// text conversion rounds (Format('%.2f', [0.125]) = '0.13'); Round() is a different, banker's rule.
#include "scriptvalue.h"

#include <QString>
#include <vector>

namespace medorin::pgx {

// "%d %s %f %.2f %8.3f %-10s %e %g %n %x %u %%" with optional "index:" and "*"; throws RunError.
QString formatText(const QString& format, const std::vector<Value>& args);
// FormatFloat patterns: 0 # . , E+ E- "literal" 'literal' and up to three sections pos;neg;zero.
QString formatFloatPattern(const QString& pattern, double value);
// Fixed notation with `decimals` digits after the separator, optionally grouped by thousands.
QString fixedText(double value, int decimals, bool thousands = false);

} // namespace medorin::pgx

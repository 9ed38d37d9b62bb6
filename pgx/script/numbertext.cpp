/*
 * Converts doubles to text for the formula language's formatting routines. A number is first
 * broken into a Decimal (sign, significant digits, decimal exponent) by decimalOf. roundDigits
 * then rounds in that digit form, so rounding acts on the printed digits rather than on binary
 * values. fixedParts and scientific build fixed-point and exponent forms from it. fixedText,
 * formatText (a %-directive formatter over a list of Values) and formatFloatPattern (a picture
 * pattern of 0, #, ',', '.', E+/E- and quoted literals) assemble the final text from those forms.
 * Non-finite values are handed to formatNumber.
 */
#include "numbertext.h"
#include "core/textformat.h"

#include <cmath>

namespace medorin::pgx {
namespace {
// Cap on widths and precisions read from a format, keeping padding sizes bounded.
constexpr int kMaxWidth = 1 << 16;
// Digit-group separator inserted by group.
const QChar kThousands = u' ';

// |value| = 0.d1d2d3... x 10^exp, digits without trailing zeros ("" for zero).
struct Decimal {
    bool negative = false;
    QString digits;
    int exp = 0;
};

Decimal decimalOf(double value) {
    Decimal d;
    // signbit also reports the sign of -0.0; callers drop the minus when no digits remain.
    d.negative = std::signbit(value);
    const double a = std::fabs(value);
    if (a == 0) return d;
    // The 'e' form with 16 decimals gives 17 significant digits. For example, 12.5 gives
    // 1.2500000000000000e+01, so digits are '125' and exp is 1+1 = 2, meaning 0.125 x 10^2.
    const QString t = QString::number(a, 'e', 16); // d.dddddddddddddddde±XX
    const qsizetype e = t.indexOf(u'e');
    d.digits = t.left(1) + t.mid(2, e - 2);
    d.exp = t.mid(e + 1).toInt() + 1;
    while (d.digits.endsWith(u'0')) d.digits.chop(1);
    return d;
}

// Keeps `count` digits (counted from the first), rounding the rest half away from zero.
void roundDigits(Decimal& d, int count) {
    // A negative count means the value lies wholly below the kept places, so it becomes zero.
    if (count < 0) {
        d.digits.clear();
        return;
    }
    if (d.digits.size() <= count) return;
    // Only the first dropped digit decides the rounding. For example, digits '995' with exp 1
    // (9.95) and count 2 round '99' up. The carry through the nines gives '00', so a '1' is
    // prepended and exp becomes 2. After stripping zeros this is '1', i.e. 0.1 x 10^2 = 10.
    const bool up = d.digits[count] >= u'5';
    d.digits.truncate(count);
    if (up) {
        int k = count - 1;
        while (k >= 0 && d.digits[k] == u'9') d.digits[k--] = u'0';
        if (k < 0) {
            d.digits.prepend(u'1');
            ++d.exp;
        } else {
            d.digits[k] = QChar(d.digits[k].unicode() + 1);
        }
    }
    while (d.digits.endsWith(u'0')) d.digits.chop(1);
    // Zero is kept as empty digits with exponent 0.
    if (d.digits.isEmpty()) d.exp = 0;
}

// Rounded to `decimals` places: integer digits and fraction digits (padded to decimals).
void fixedParts(double value, int decimals, QString& integer, QString& fraction, bool& negative) {
    Decimal d = decimalOf(value);
    // Rounding to exp+decimals significant digits is the same as rounding to `decimals` places
    // after the point.
    roundDigits(d, d.exp + decimals);
    // A value that rounds to zero gets no minus sign.
    negative = d.negative && !d.digits.isEmpty();
    integer.clear();
    // Integer digits past the stored ones are zeros. For example, 0.0123 with 3 decimals has
    // digits '123' and exp -1, which round to '12'. The integer part becomes '0', and fraction
    // positions -1, 0, 1 give '012'.
    for (int k = 0; k < d.exp; ++k) integer += k < d.digits.size() ? d.digits[k] : QChar(u'0');
    if (integer.isEmpty()) integer = QStringLiteral("0");
    fraction.clear();
    for (int k = 0; k < decimals; ++k) {
        const int pos = d.exp + k;
        fraction += pos >= 0 && pos < d.digits.size() ? d.digits[pos] : QChar(u'0');
    }
}

QString group(const QString& integer) {
    QString out;
    const qsizetype n = integer.size();
    for (qsizetype k = 0; k < n; ++k) {
        // A separator goes before each digit whose distance from the end is a multiple of three,
        // so '1234567' becomes '1 234 567'.
        if (k > 0 && (n - k) % 3 == 0) out += kThousands;
        out += integer[k];
    }
    return out;
}

QString scientific(double value, int significant, int minExpDigits, bool plusSign) {
    Decimal d = decimalOf(value);
    roundDigits(d, significant);
    QString mant = d.digits.isEmpty() ? QStringLiteral("0") : d.digits;
    while (mant.size() < significant) mant += u'0';
    const int exp = d.digits.isEmpty() ? 0 : d.exp - 1;
    QString out = (d.negative && !d.digits.isEmpty()) ? QStringLiteral("-") : QString();
    out += mant.left(1);
    if (mant.size() > 1) out += decimalSeparator() + mant.mid(1);
    QString e = QString::number(std::abs(exp)).rightJustified(minExpDigits, u'0');
    out += QStringLiteral("E") + (exp < 0 ? QStringLiteral("-") : plusSign ? QStringLiteral("+") : QString()) + e;
    return out;
}

[[noreturn]] void badFormat(const QString& format) {
    throwRun(QStringLiteral("Формат «%1» неверен или не соответствует аргументу").arg(format));
}
} // namespace

QString fixedText(double value, int decimals, bool thousands) {
    if (!std::isfinite(value)) return formatNumber(value);
    QString integer, fraction;
    bool negative = false;
    fixedParts(value, decimals, integer, fraction, negative);
    QString out = negative ? QStringLiteral("-") : QString();
    out += thousands ? group(integer) : integer;
    // With 0 decimals neither the separator nor a fraction is written.
    if (decimals > 0) out += decimalSeparator() + fraction;
    return out;
}

QString formatText(const QString& format, const std::vector<Value>& args) {
    QString out;
    // next is the index of the argument that the next directive or '*' will consume.
    size_t next = 0;
    const qsizetype n = format.size();
    for (qsizetype p = 0; p < n; ++p) {
        const QChar c = format[p];
        if (c != u'%') {
            out += c;
            continue;
        }
        const qsizetype start = p;
        // A lone % at the end is an error; '%%' emits one percent sign.
        if (++p >= n) badFormat(format);
        if (format[p] == u'%') {
            out += u'%';
            continue;
        }
        // Reads a width or precision. A '*' takes it from the next argument, clamped to
        // ±kMaxWidth. Digits are accumulated under the same cap. The lambda returns false when
        // neither is present.
        auto number = [&](int& target) -> bool {
            if (p < n && format[p] == u'*') {
                if (next >= args.size()) badFormat(format);
                target = int(std::clamp<int64_t>(valueToInt(args[next++]), -kMaxWidth, kMaxWidth));
                ++p;
                return true;
            }
            if (p >= n || !format[p].isDigit()) return false;
            int64_t v = 0;
            while (p < n && format[p].isDigit()) v = std::min<int64_t>(v * 10 + format[p++].digitValue(), kMaxWidth);
            target = int(v);
            return true;
        };
        int width = -1, precision = -1;
        bool left = false;
        // A number followed by ':' is an argument index that resets next, so '%1:s %0:s' prints
        // the arguments swapped. A negative index is taken as 0.
        if (number(width) && p < n && format[p] == u':') { // an explicit argument index
            next = size_t(std::max(width, 0));
            width = -1;
            ++p;
        }
        if (p < n && format[p] == u'-') {
            left = true;
            ++p;
        }
        number(width);
        if (p < n && format[p] == u'.') {
            ++p;
            // A point with no number after it means precision 0.
            if (!number(precision)) precision = 0;
        }
        if (p >= n) badFormat(format);
        const QChar type = format[p].toLower();
        const QString item = format.mid(start, p - start + 1);
        if (next >= args.size()) badFormat(item);
        const Value& arg = args[next++];
        QString text;
        const bool isInt = arg.kind == ValueKind::Integer;
        const bool isNum = isInt || arg.kind == ValueKind::Double;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            if (!isInt) badFormat(item);
            const int64_t v = arg.i;
            // %u prints the raw bits as unsigned. %d takes the magnitude in unsigned arithmetic
            // and adds the minus after zero-padding, so '%.4d' with -7 gives '-0007'.
            const uint64_t magnitude = type == u'u' ? uint64_t(v) : v < 0 ? 0 - uint64_t(v) : uint64_t(v);
            text = QString::number(magnitude);
            if (precision > text.size()) text = text.rightJustified(precision, u'0');
            if (type == u'd' && v < 0) text.prepend(u'-');
            break;
        }
        case 'x': {
            if (!isInt) badFormat(item);
            text = QString::number(uint64_t(arg.i), 16).toUpper();
            if (precision > text.size()) text = text.rightJustified(precision, u'0');
            break;
        }
        case 'f':
        case 'n': {
            if (!isNum) badFormat(item);
            const double v = isInt ? double(arg.i) : arg.d;
            // Precision defaults to two decimals and is capped at 18; 'n' adds digit grouping.
            // '%8.2f' with 3.14159 gives 3.14 with the decimal separator, right-aligned in 8
            // characters.
            text = fixedText(v, precision < 0 ? 2 : std::min(precision, 18), type == u'n');
            break;
        }
        case 'e': {
            if (!isNum) badFormat(item);
            const double v = isInt ? double(arg.i) : arg.d;
            // Precision defaults to 15 significant digits and is clamped to 1..18. The exponent
            // has at least 3 digits and always a sign.
            text = std::isfinite(v) ? scientific(v, precision < 0 ? 15 : std::clamp(precision, 1, 18), 3, true) : formatNumber(v);
            break;
        }
        case 'g': {
            if (!isNum) badFormat(item);
            const double v = isInt ? double(arg.i) : arg.d;
            // With no precision, a precision of 15 or more, or a non-finite value, formatNumber is
            // used directly. Otherwise the value is rounded to that many significant digits and
            // rebuilt as a double before formatNumber.
            if (precision < 0 || precision >= 15 || !std::isfinite(v)) {
                text = formatNumber(v);
            } else {
                Decimal d = decimalOf(v);
                roundDigits(d, std::max(precision, 1));
                text = formatNumber(d.digits.isEmpty() ? 0.0 : (d.negative ? -1 : 1) * (QStringLiteral("0.") + d.digits).toDouble() * std::pow(10.0, d.exp));
            }
            break;
        }
        case 's':
            if (arg.kind == ValueKind::Aggregate) badFormat(item);
            text = valueToString(arg);
            // For strings the precision is a maximum length.
            if (precision >= 0 && precision < text.size()) text.truncate(precision);
            break;
        default: badFormat(item);
        }
        // Width pads with spaces, on the right when '-' was given.
        if (width > text.size()) text = left ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
        out += text;
        if (out.size() > (1 << 24)) throwRun(QStringLiteral("Слишком длинная строка"));
    }
    return out;
}

QString formatFloatPattern(const QString& pattern, double value) {
    if (!std::isfinite(value)) return formatNumber(value);
    // Sections outside quotes: positive;negative;zero.
    QStringList sections{QString()};
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << QString();
            continue;
        }
        sections.last() += c;
    }
    QString section = sections[0];
    bool addMinus = value < 0;
    // A non-empty negative section is used without adding a minus, and a non-empty zero section
    // replaces the choice for exactly 0. If the chosen section is empty, the first one is used.
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        addMinus = false;
    }
    if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) section = sections[2];
    if (section.isEmpty()) section = sections[0];
    if (section.isEmpty()) return formatNumber(value);

    // Read the placeholders.
    int intZeros = -1, intDigits = 0, fracZeros = 0, fracHashes = 0, expDigits = 0;
    bool seenPoint = false, thousands = false, sci = false, expPlus = false;
    qsizetype firstPlaceholder = -1, lastPlaceholder = -1;
    quote = QChar();
    for (qsizetype k = 0; k < section.size(); ++k) {
        const QChar c = section[k];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        if (sci) continue;
        if (c == u'0' || c == u'#') {
            if (firstPlaceholder < 0) firstPlaceholder = k;
            lastPlaceholder = k;
            if (seenPoint) {
                // A '0' after fraction hashes makes those hashes required too, so '.#0' needs two
                // fraction digits.
                if (c == u'0') fracZeros = fracZeros + fracHashes + 1, fracHashes = 0;
                else ++fracHashes;
            } else {
                // intZeros is the index of the first integer '0', so minInt counts the
                // placeholders from there up to the point.
                if (c == u'0' && intZeros < 0) intZeros = intDigits;
                ++intDigits;
            }
        } else if (c == u'.' && !seenPoint) {
            seenPoint = true;
            if (firstPlaceholder < 0) firstPlaceholder = k;
            lastPlaceholder = k;
        } else if (c == u',') {
            thousands = true;
        } else if ((c == u'E' || c == u'e') && k + 1 < section.size() && (section[k + 1] == u'+' || section[k + 1] == u'-')) {
            sci = true;
            expPlus = section[k + 1] == u'+';
            qsizetype j = k + 2;
            while (j < section.size() && section[j] == u'0') ++j, ++expDigits;
            lastPlaceholder = j - 1;
        }
    }
    // For example, '#,##0.00#' has four integer placeholders with the first zero at index 3,
    // giving minInt 1, maxFrac 3 and fracZeros 2. The value 1234.5 then gives integer '1234' and
    // fraction '500', trimmed to '50', and prints as '1 234' plus the separator plus '50'.
    const int minInt = intZeros < 0 ? 0 : intDigits - intZeros;
    const int maxFrac = fracZeros + fracHashes;
    QString number;
    if (sci) {
        // Significant digits are the integer placeholders (at least one) plus all fraction places.
        // The absolute value is formatted because the sign comes from addMinus.
        const int significant = std::max(1, intDigits) + maxFrac;
        number = scientific(std::fabs(value), significant, std::max(expDigits, 1), expPlus);
        if (fracHashes > 0) { // optional fraction digits: drop trailing zeros down to the required ones
            const qsizetype e = number.indexOf(u'E');
            QString mant = number.left(e);
            const QString rest = number.mid(e);
            const qsizetype point = mant.indexOf(decimalSeparator());
            if (point >= 0) {
                while (mant.size() - point - 1 > fracZeros && mant.endsWith(u'0')) mant.chop(1);
                if (mant.endsWith(decimalSeparator())) mant.chop(1);
            }
            number = mant + rest;
        }
    } else {
        QString integer, fraction;
        bool negative = false;
        fixedParts(value, maxFrac, integer, fraction, negative);
        if (!negative && value < 0) addMinus = false; // rounded to zero
        while (fraction.size() > fracZeros && fraction.endsWith(u'0')) fraction.chop(1);
        // With no required integer digit, a zero integer part disappears, so '#.##' shows 0.5 as
        // the separator plus '5'.
        if (integer == u"0" && minInt == 0) integer.clear();
        if (integer.size() < minInt) integer = integer.rightJustified(minInt, u'0');
        number = thousands ? group(integer) : integer;
        if (!fraction.isEmpty()) number += decimalSeparator() + fraction;
        // If nothing at all is left, as with '#' and 0.3, '0' is printed.
        if (number.isEmpty()) number = QStringLiteral("0");
    }
    if (addMinus) number.prepend(u'-');

    // Literals before and after the placeholders stay where they are.
    QString out;
    quote = QChar();
    bool placed = false;
    for (qsizetype k = 0; k < section.size(); ++k) {
        const QChar c = section[k];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            else out += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        // The whole span from the first to the last placeholder is replaced by the number once.
        // Literals before and after the span stay in place, quoted text is emitted without its
        // quotes, and commas outside the span are dropped.
        if (firstPlaceholder >= 0 && k >= firstPlaceholder && k <= lastPlaceholder) {
            if (!placed) out += number;
            placed = true;
            continue;
        }
        if (c == u',' ) continue;
        out += c;
    }
    // A section without placeholders gets the number appended at its end.
    if (!placed) out += number;
    return out;
}

} // namespace medorin::pgx

#include "textformat.h"
#include "error.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>
#include <atomic>
#include <cmath>

namespace medorin {
namespace {
std::atomic<char16_t> g_separator{u','};

QString& dateFormatStorage() {
    static QString format = [] {
        // The program is written for Russian settings; a non-Russian desktop still gets them.
        QLocale system = QLocale::system();
        QLocale loc = system.language() == QLocale::Russian ? system : QLocale(QLocale::Russian, QLocale::Russia);
        QString f = loc.dateFormat(QLocale::ShortFormat);
        f.replace(u'/', u'.');
        return f;
    }();
    return format;
}
} // namespace

QChar decimalSeparator() { return QChar(g_separator.load()); }
void setDecimalSeparator(QChar separator) { g_separator.store(separator.unicode()); }

QString formatNumber(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString s = QString::number(value, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        const bool neg = exp.startsWith(u'-');
        if (exp.startsWith(u'+') || neg) exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith(u'0')) exp.remove(0, 1);
        s = mant + u'E' + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    if (s == QStringLiteral("-0")) s = QStringLiteral("0");
    s.replace(u'.', decimalSeparator());
    return s;
}

QString formatFixed(double value, int decimals) {
    QString s = QString::number(value, 'f', decimals);
    // a value that rounds to zero is shown without a sign ("-0,00" → "0,00")
    if (s.startsWith(u'-') && s.mid(1).remove(u'0').remove(u'.').isEmpty()) s.remove(0, 1);
    s.replace(u'.', decimalSeparator());
    return s;
}

std::optional<double> parseNumber(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    const QChar sep = decimalSeparator();
    if (sep != u'.' && t.contains(u'.')) return std::nullopt;
    t.replace(sep, u'.');
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!re.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<double> parseTypedNumber(const QString& text) {
    QString t = text.trimmed();
    if (t.count(u'.') + t.count(u',') > 1) return std::nullopt;
    t.replace(u'.', decimalSeparator());
    t.replace(u',', decimalSeparator());
    return parseNumber(t);
}

double toNumber(const QString& text) {
    const auto v = parseNumber(text);
    if (!v)
        throw Error(ErrorCode::BadInput, QStringLiteral("\"%1\" не является правильным числом").arg(text));
    return *v;
}

QString shortDateFormat() { return dateFormatStorage(); }
void setShortDateFormat(const QString& format) {
    QString f = format;
    f.replace(u'/', u'.');
    dateFormatStorage() = f;
}
QString formatShortDate(const QDate& date) { return date.isValid() ? date.toString(shortDateFormat()) : QString(); }
QDate parseShortDate(const QString& text) {
    QDate d = QDate::fromString(text.trimmed(), shortDateFormat());
    if (!d.isValid()) d = QDate::fromString(text.trimmed(), QStringLiteral("d.M.yyyy"));
    return d;
}

QString newGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

bool isGuid(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    return re.match(text).hasMatch();
}

} // namespace medorin

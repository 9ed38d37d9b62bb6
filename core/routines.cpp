#include "routines.h"
#include "db/db.h"
#include "textformat.h"

#include <QProcess>

namespace medorin {

QString replace_crlf_semicolon(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("; "));
    return out;
}

QString replace_crlf_blank(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return out;
}

QString replace_crlf_blank2(const QString& text) { return replace_crlf_blank(text); }

QString round2_sql(Db& db, const QString& number) {
    const double value = toNumber(number);
    QString literal = formatNumber(value);
    literal.replace(u',', u'.');
    const QString rounded = db.scalar(QStringLiteral("SELECT ROUND( replace( ?, ',', '.'), 2)"), {literal});
    bool ok = false;
    const double r = rounded.toDouble(&ok);
    if (!ok) throw Error(ErrorCode::Database, QStringLiteral("Сервер не вернул число при округлении"), rounded);
    return formatNumber(r);
}

QString trim_sql(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ') ++b;
    while (e > b && text[e - 1] == u' ') --e;
    return text.mid(b, e - b);
}

bool check_email(const QString& text) {
    const qsizetype at = text.indexOf(u'@');
    if (at <= 0) return false;
    const QString local = text.left(at);
    const QString domain = text.mid(at + 1);
    if (domain.size() < 5) return false;
    const qsizetype dot = domain.indexOf(u'.');
    // the first point must leave at least two characters after it
    if (dot < 0 || dot + 1 > domain.size() - 2) return false;
    auto allowed = [](const QString& s) {
        for (QChar c : s) {
            const char16_t u = c.unicode();
            const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                            u == u'-' || u == u'.' || u == u'_';
            if (!ok) return false;
        }
        return true;
    };
    return allowed(local) && allowed(domain);
}

QString fix_cyrillic(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= 192 && c.unicode() <= 255) c = QChar(char16_t(c.unicode() + 848));
    return out;
}

QString digits_only(const QString& text) {
    QString out;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

bool run_and_wait(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, arguments);
    if (!p.waitForStarted(-1)) return false;
    p.waitForFinished(-1);
    return true;
}

} // namespace medorin

#include "db/sqltext.h"
#include "error.h"

#include <algorithm>
#include <charconv>

namespace medorin {

QString quoted(const QString& value) {
    const auto special = [](QChar ch) {
        const char16_t u = ch.unicode();
        return u == u'\\' || u == u'"' || u == u'\0' || u == 0x1A;
    };
    QString out;
    out.reserve(value.size() + 2);
    out += u'"';
    // Most values hold nothing to escape: copied whole, not character by character.
    const QChar* begin = value.constData();
    const QChar* end = begin + value.size();
    const QChar* first = std::find_if(begin, end, special);
    out.append(begin, first - begin);
    for (const QChar* p = first; p != end; ++p) {
        switch (p->unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\0': out += QStringLiteral("\\0"); break;
        case 0x1A: out += QStringLiteral("\\Z"); break;
        default: out += *p;
        }
    }
    out += u'"';
    return out;
}

// Seventeen significant digits bring every double back exactly. Formatted by hand (as printf's
// %.17g would) because large imports bind hundreds of thousands of numbers and dates.
QString sqlNumber(double value) {
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    return QString::fromLatin1(buf, r.ptr - buf);
}

namespace {

void putDigits(char*& p, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = char('0' + value % 10);
    p += width;
}

// "yyyy-MM-dd" into p; only years of four digits are written this way.
bool putDate(char*& p, const QDate& date) {
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    if (y < 1 || y > 9999) return false;
    putDigits(p, y, 4);
    *p++ = '-';
    putDigits(p, m, 2);
    *p++ = '-';
    putDigits(p, d, 2);
    return true;
}

} // namespace

QString sqlDate(const QDate& date) {
    if (!date.isValid()) return QStringLiteral("NULL");
    char buf[16];
    char* p = buf;
    *p++ = '"';
    if (!putDate(p, date)) return u'"' + date.toString(QStringLiteral("yyyy-MM-dd")) + u'"';
    *p++ = '"';
    return QString::fromLatin1(buf, p - buf);
}

QString sqlDateTime(const QDateTime& moment) {
    if (!moment.isValid()) return QStringLiteral("NULL");
    char buf[32];
    char* p = buf;
    *p++ = '"';
    if (!putDate(p, moment.date())) return u'"' + moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'"';
    const QTime t = moment.time();
    *p++ = ' ';
    putDigits(p, t.hour(), 2);
    *p++ = ':';
    putDigits(p, t.minute(), 2);
    *p++ = ':';
    putDigits(p, t.second(), 2);
    *p++ = '"';
    return QString::fromLatin1(buf, p - buf);
}

namespace {

template <typename It>
QString bindValues(const QString& text, It value, It end) {
    QString out;
    out.reserve(text.size() + 64);
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto copyUntil = [&](qsizetype stop) {
        out += QStringView(text).mid(i, stop - i);
        i = stop;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            qsizetype j = i + 1;
            while (j < n && text[j] != c) j += (text[j] == u'\\' && c != u'`') ? 2 : 1;
            copyUntil(std::min(j + 1, n));
        } else if (c == u'#' || (c == u'-' && i + 1 < n && text[i + 1] == u'-' && (i + 2 >= n || text[i + 2].isSpace()))) {
            const qsizetype eol = text.indexOf(u'\n', i);
            copyUntil(eol < 0 ? n : eol);
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype close = text.indexOf(QStringLiteral("*/"), i + 2);
            copyUntil(close < 0 ? n : close + 2);
        } else if (c == u'?') {
            if (value == end) throw Error(ErrorCode::Internal, QStringLiteral("В запросе меньше значений, чем мест для них"), text);
            out += value->literal();
            ++value;
            ++i;
        } else {
            qsizetype j = i + 1;
            while (j < n && !QStringView(u"'\"`#-/?").contains(text[j])) ++j;
            copyUntil(j);
        }
    }
    if (value != end) throw Error(ErrorCode::Internal, QStringLiteral("В запросе больше значений, чем мест для них"), text);
    return out;
}

} // namespace

QString bindSql(const QString& text, std::initializer_list<SqlValue> values) {
    return bindValues(text, values.begin(), values.end());
}

QString bindSql(const QString& text, const QList<SqlValue>& values) {
    return bindValues(text, values.begin(), values.end());
}

bool isPlainIdentifier(const QString& name) {
    if (name.isEmpty()) return false;
    for (QChar ch : name)
        if (!(ch.isLetterOrNumber() || ch == u'_')) return false;
    return true;
}

namespace {

bool onlyCommentsAndSpace(const QString& s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) { ++i; continue; }
        if (c == u'#' || (c == u'-' && i + 1 < n && s[i + 1] == u'-' && (i + 2 >= n || s[i + 2].isSpace()))) {
            while (i < n && s[i] != u'\n') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*' && !(i + 2 < n && s[i + 2] == u'!')) {
            const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

QStringList splitScript(const QString& script) {
    QStringList out;
    QString delimiter = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;
    bool atLineStart = true;

    auto flush = [&] {
        const QString stmt = current.trimmed();
        if (!stmt.isEmpty() && !onlyCommentsAndSpace(stmt)) out << stmt;
        current.clear();
    };

    while (i < n) {
        // DELIMITER is a client command: only at the start of a line (after blanks).
        if (atLineStart) {
            qsizetype j = i;
            while (j < n && (script[j] == u' ' || script[j] == u'\t')) ++j;
            // Comment lines before it belong to no statement.
            if (script.mid(j, 10).compare(QStringLiteral("DELIMITER "), Qt::CaseInsensitive) == 0 &&
                onlyCommentsAndSpace(current)) {
                qsizetype e = script.indexOf(u'\n', j);
                if (e < 0) e = n;
                const QString d = script.mid(j + 10, e - j - 10).trimmed();
                if (!d.isEmpty()) delimiter = d;
                current.clear();
                i = e;
                continue;
            }
        }
        const QChar c = script[i];
        atLineStart = false;

        if (c == u'\'' || c == u'"' || c == u'`') {
            const qsizetype start = i++;
            while (i < n) {
                if (script[i] == u'\\' && c != u'`') { i += 2; continue; }
                if (script[i] == c) {
                    if (i + 1 < n && script[i + 1] == c) { i += 2; continue; } // doubled quote
                    ++i;
                    break;
                }
                ++i;
            }
            current += script.mid(start, qMin(i, n) - start);
            continue;
        }
        if (c == u'#' || (c == u'-' && i + 1 < n && script[i + 1] == u'-' &&
                          (i + 2 >= n || script[i + 2].isSpace()))) {
            const qsizetype start = i;
            while (i < n && script[i] != u'\n') ++i;
            current += script.mid(start, i - start);
            continue;
        }
        if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            current += script.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (QStringView(script).mid(i).startsWith(delimiter)) {
            flush();
            i += delimiter.size();
            continue;
        }
        if (c == u'\n') atLineStart = true;
        current += c;
        ++i;
    }
    flush();
    return out;
}

} // namespace medorin

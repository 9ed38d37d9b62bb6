#include "db/sqltext.h"

namespace medorin {

QString quoted(const QString& value) {
    QString out;
    out.reserve(value.size() + 2);
    out += u'"';
    for (QChar ch : value) {
        switch (ch.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\0': out += QStringLiteral("\\0"); break;
        case 0x1A: out += QStringLiteral("\\Z"); break;
        default: out += ch;
        }
    }
    out += u'"';
    return out;
}

QString sqlNumber(double value) { return QString::number(value, 'g', 17); }

QString sqlDate(const QDate& date) {
    if (!date.isValid()) return QStringLiteral("NULL");
    return u'"' + date.toString(QStringLiteral("yyyy-MM-dd")) + u'"';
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
            if (script.mid(j, 10).compare(QStringLiteral("DELIMITER "), Qt::CaseInsensitive) == 0 &&
                current.trimmed().isEmpty()) {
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

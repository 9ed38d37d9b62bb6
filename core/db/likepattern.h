#pragma once
// Typed text made ready for searches. LIKE patterns from typed text, for statements that say
// "LIKE ? ESCAPE '!'": what the user typed matches literally ("%" and "_" typed are characters,
// not wildcards), whatever the session's backslash handling.
//   db.query(bindSql("SELECT id FROM main494 WHERE fio LIKE ? ESCAPE '!'", {likePrefix(typed)}));
#include <QString>

namespace medorin {

class Db;

// Typed text, trimmed, with its first character upper-cased by the server (its letters, as the
// stored names were written) and the rest kept: "  но-шпа " -> "Но-шпа".
QString capitalisedByServer(Db& db, const QString& text);

inline QString likeLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == u'!' || c == u'%' || c == u'_') out += u'!';
        out += c;
    }
    return out;
}
// Values beginning with the text.
inline QString likePrefix(const QString& text) { return likeLiteral(text) + u'%'; }
// Values holding the text anywhere.
inline QString likeInside(const QString& text) { return u'%' + likeLiteral(text) + u'%'; }

} // namespace medorin

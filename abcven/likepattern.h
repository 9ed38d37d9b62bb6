#pragma once
// LIKE patterns from typed text: the text matches literally ("%" or "_" typed are no wildcards).
#include "db/sqltext.h"

#include <QString>

namespace medorin::abcven {

inline QString likeEscaped(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_') out += u'\\';
        out += c;
    }
    return out;
}
// The pattern (a value to bind) of values beginning with text.
inline QString likeStartsWith(const QString& text) { return likeEscaped(text) + u'%'; }
// The pattern (a value to bind) of values holding text anywhere.
inline QString likeContains(const QString& text) { return u'%' + likeEscaped(text) + u'%'; }

} // namespace medorin::abcven

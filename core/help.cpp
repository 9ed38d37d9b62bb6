/*
 * Reads one help topic's HTML and window size from readme, and every version note from info with
 * its date reformatted.
 */
#include "help.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "textformat.h"

namespace medorin {

HelpTopic readHelpTopic(Db& db, int topic) {
    HelpTopic t;
    // The topic number goes in as a bound parameter.
    const ResultSet rs = db.query(QStringLiteral("select text_, wigth, height from readme where id=?"), {QString::number(topic)});
    if (rs.isEmpty()) return t;
    t.html = rs[0].text(0);
    t.width = int(rs[0].integer(1));
    t.height = int(rs[0].integer(2));
    return t;
}

QList<VersionNote> versionHistory(Db& db) {
    QList<VersionNote> out;
    for (const Row& r : db.query(QStringLiteral("select date_, ver, text_ from info order by id desc")))
        out.append({formatShortDate(QDate::fromString(r.text(0), QStringLiteral("yyyy-MM-dd"))), r.text(1), r.text(2)});
    return out;
}

} // namespace medorin

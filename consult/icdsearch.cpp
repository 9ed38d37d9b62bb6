#include "consult/icdsearch.h"

#include "db/likepattern.h"
#include "db/db.h"
#include "db/sqltext.h"

namespace medorin::consult {

void IcdQuery::searchName(const QString& text, bool atBeginning) {
    m_kind = Kind::Name;
    m_text = text;
    m_atBeginning = atBeginning;
}

void IcdQuery::searchCode(const QString& text) {
    m_kind = Kind::Code;
    m_text = text;
}

QList<IcdRow> IcdQuery::run(Db& db) const {
    const QString select = QStringLiteral(
        " SELECT mkb_list.MKB, mkb_list.ILLNAME, mkb_list.MKB_1, mkb_list.MKB_2 FROM mkb_list ");
    QString sql;
    switch (m_kind) {
    case Kind::First20:
        sql = select + QStringLiteral("limit 20");
        break;
    case Kind::Name:
        sql = bindSql(select + QStringLiteral("WHERE ILLNAME LIKE ? ESCAPE '!'"),
                      {m_atBeginning ? likePrefix(m_text) : likeInside(m_text)});
        break;
    case Kind::Code:
        sql = bindSql(select + QStringLiteral("WHERE MKB LIKE ? ESCAPE '!'"), {likePrefix(m_text)});
        break;
    }
    QList<IcdRow> out;
    for (const Row& r : db.query(sql)) out.append({r.text(0), r.text(1), r.text(2), r.text(3)});
    return out;
}

} // namespace medorin::consult

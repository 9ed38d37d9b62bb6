#include "consult/icdsearch.h"

#include "db/likepattern.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "icdindex.h"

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
    if (!m_index || m_indexDb != &db) {
        m_index = std::make_shared<IcdIndex>(db);
        m_indexDb = &db;
    }
    IcdIndex& index = *m_index;
    if (index.ready()) {
        std::optional<std::vector<int>> rows;
        switch (m_kind) {
        case Kind::First20:
            rows.emplace();
            for (int at = 0; at < std::min(20, index.size()); ++at) rows->push_back(at);
            break;
        case Kind::Name:
            rows = m_atBeginning ? index.nameBeginning(m_text) : index.nameContaining(m_text);
            break;
        case Kind::Code:
            rows = index.codeBeginning(m_text);
            break;
        }
        if (rows) {
            QList<IcdRow> out;
            out.reserve(qsizetype(rows->size()));
            for (int at : *rows) {
                const IcdIndexRow& r = index.row(at);
                out.append({r.code, r.name, r.mkb1, r.mkb2});
            }
            return out;
        }
    }
    return runByStatement(db);
}

QList<IcdRow> IcdQuery::runByStatement(Db& db) const {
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

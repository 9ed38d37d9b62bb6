#include "abcven/register.h"
#include "db/likepattern.h"

#include "db/db.h"
#include "db/sqltext.h"

namespace medorin::abcven {
namespace {


QStringList column(const ResultSet& rs) {
    QStringList out;
    out.reserve(rs.size());
    for (const Row& r : rs) out << r.text(0);
    return out;
}

} // namespace

RegisterSearch::RegisterSearch(Db& db, QString dataKey2) : m_db(db), m_key(std::move(dataKey2)) {}

QString RegisterSearch::dec(const char* column) const {
    return QStringLiteral("DECODE(`") + QLatin1String(column) + QStringLiteral("`, ") + bindSql(QStringLiteral("?)"), {m_key});
}

// The register marks brand names with "®"; names are shown and compared without it.
QString RegisterSearch::plainTorg() const {
    return QStringLiteral("REPLACE(") + dec("6_torg") + QStringLiteral(", '®', '')");
}

// ENCODE() keeps prefixes (each byte depends only on the bytes before it), so the stored trade
// name is searched for the encoded prefix and its index serves every keystroke. Bytes of the
// encoded text that LIKE reads as wildcards or escapes are escaped.
QString RegisterSearch::encodedTorgPrefix(const QString& prefix) const {
    return bindSql(
        QStringLiteral(R"(`6_torg` LIKE CONCAT(REPLACE(REPLACE(REPLACE(ENCODE(?, ?), '\\', '\\\\'), '%', '\\%'), '_', '\\_'), '%'))"),
        {prefix, m_key});
}

// A trade name as the grids show it (without "®"); the first three letters, which never hold the
// sign, narrow the search through the index first.
QString RegisterSearch::torgEquals(const QString& trade) const {
    return u'(' + encodedTorgPrefix(trade.left(3)) + QStringLiteral(" AND ") + plainTorg() +
           bindSql(QStringLiteral(" = ?)"), {trade});
}

QString RegisterSearch::capitalised(const QString& text) { return capitalisedByServer(m_db, text); }

std::vector<InnRow> RegisterSearch::innRows(const QString& sql) {
    std::vector<InnRow> out;
    for (const Row& r : m_db.query(sql)) out.push_back({r.text(0), r.text(1), r.text(2)});
    return out;
}

std::vector<InnRow> RegisterSearch::initialInnRows() {
    return innRows(QStringLiteral("SELECT ") + dec("7_MNN") + QStringLiteral(", ") + plainTorg() +
                   QStringLiteral(", 'ven' FROM `main_s` ORDER BY `id` LIMIT 10, 10"));
}

QStringList RegisterSearch::initialTradeNames() {
    return column(m_db.query(QStringLiteral("SELECT ") + plainTorg() + QStringLiteral(" AS n FROM `main_s` GROUP BY n LIMIT 10, 10")));
}

QStringList RegisterSearch::essentialDrugs() { return column(m_db.query(QStringLiteral("SELECT `Abc` FROM `abc`"))); }

QStringList RegisterSearch::essentialStartingWith(const QString& text) {
    return column(m_db.query(QStringLiteral("SELECT `Abc` FROM `abc` WHERE `Abc` LIKE ? ESCAPE '!'"), {likePrefix(text)}));
}

QStringList RegisterSearch::essentialWhileClearing() {
    return column(m_db.query(QStringLiteral("SELECT `Abc` FROM `abc` LIMIT 2, 2")));
}

TradeSearch RegisterSearch::searchTrade(const QString& typed, const SearchOptions& options) {
    TradeSearch result;
    if (typed.isEmpty()) return result;
    const QString prefix = capitalised(typed);
    // The prefix is compared with the name without "®" (a sign inside a name, "Аудитин® Форте", must
    // not end the match); its first three letters, which never hold the sign, use the index.
    const QString matches = encodedTorgPrefix(prefix.left(3)) + QStringLiteral(" AND ") + plainTorg() +
                            bindSql(QStringLiteral(" LIKE ? ESCAPE '!'"), {likePrefix(prefix)});
    auto registerPart = [&](bool validOnly) {
        return QStringLiteral("SELECT CONVERT(") + plainTorg() + QStringLiteral(" USING cp1251) AS n FROM `main_s` WHERE ") +
               matches + (validOnly ? QStringLiteral(" AND `3_date_end` IS NULL") : QString()) +
               QStringLiteral(" GROUP BY n");
    };
    QString sql = bindSql(QStringLiteral("SELECT DISTINCT `Name_torg` AS n FROM `abc_ven` WHERE `Name_torg` LIKE ? ESCAPE '!'"),
                          {likePrefix(prefix)});
    if (!options.skipRegister) sql = registerPart(options.validOnly) + QStringLiteral(" UNION ") + sql;
    result.names = column(m_db.query(QStringLiteral("SELECT n FROM (") + sql + QStringLiteral(") AS t ORDER BY n")));
    if (result.names.isEmpty())
        result.notice = m_db.query(registerPart(false) + QStringLiteral(" LIMIT 1")).isEmpty() ? kNameMisspelt
                                                                                              : kCertificateExpired;
    return result;
}

std::vector<InnRow> RegisterSearch::innRowsForTrade(const QString& trade) {
    return innRowsJoined(trade, bindSql(QStringLiteral("`Name_torg` = ?"), {trade}));
}

std::vector<InnRow> RegisterSearch::innRowsForTradeAndInn(const QString& trade, const QString& inn) {
    return innRowsJoined(trade, bindSql(QStringLiteral("`Name_MNN` = ?"), {inn}));
}

std::vector<InnRow> RegisterSearch::innRowsJoined(const QString& trade, const QString& enteredCondition) {
    return innRows(QStringLiteral("SELECT CONVERT(") + dec("7_MNN") + QStringLiteral(" USING cp1251) AS m, CONVERT(") +
                   plainTorg() + QStringLiteral(" USING cp1251) AS t, 'ven' AS v FROM `main_s` WHERE ") + torgEquals(trade) +
                   QStringLiteral(" UNION SELECT `Name_MNN`, `Name_torg`, `VEN` FROM `abc_ven` WHERE ") + enteredCondition +
                   QStringLiteral(" GROUP BY `Name_MNN`, `VEN` ORDER BY t"));
}

std::vector<InnRow> RegisterSearch::innRowsForInn(const QString& typed) {
    const QString inn = capitalised(typed);
    return innRows(QStringLiteral("SELECT CONVERT(") + dec("7_MNN") + QStringLiteral(" USING cp1251) AS m, CONVERT(") +
                   plainTorg() + QStringLiteral(" USING cp1251) AS t, 'ven' AS v FROM `main_s` WHERE ") + dec("7_MNN") +
                   bindSql(QStringLiteral(" LIKE ? ESCAPE '!' UNION SELECT `Name_MNN`, `Name_torg`, `VEN` FROM `abc_ven` "
                                          "WHERE `Name_MNN` = ? GROUP BY `Name_MNN`, `VEN` ORDER BY t"),
                           {likeInside(inn), inn}));
}

QStringList RegisterSearch::certificateKeys(const QString& inn, const QString& trade, const SearchOptions& options) {
    const QString where = options.innFirst ? dec("7_MNN") + bindSql(QStringLiteral(" = ?"), {inn}) : torgEquals(trade);
    return column(m_db.query(QStringLiteral("SELECT CONVERT(") + dec("id_site") + QStringLiteral(" USING cp1251) FROM `main_s` WHERE ") +
                             where + (options.validOnly ? QStringLiteral(" AND `3_date_end` IS NULL") : QString()) +
                             QStringLiteral(" ORDER BY `id`")));
}

QString RegisterSearch::joinKeys(const QStringList& keys) {
    return keys.isEmpty() ? QStringLiteral("0") : keys.join(QStringLiteral(", "));
}

// Keys are compared in their stored form (ENCODE is deterministic), so the index serves.
QString RegisterSearch::keyList(const QStringList& keys) const {
    QStringList encoded;
    for (const QString& k : keys) encoded << bindSql(QStringLiteral("ENCODE(?, ?)"), {k, m_key});
    return encoded.join(u',');
}

QStringList RegisterSearch::registerForms(const QStringList& keys, bool validOnly, const QString& formName) {
    if (keys.isEmpty()) return {};
    QString sql = QStringLiteral("SELECT DISTINCT CONCAT(TRIM(`lec_forma`), ', ', TRIM(`dose`), ', №', TRIM(`kol_perv`)) AS f "
                                 "FROM `id8_s` WHERE `1_nomer_reg` IN (") +
                  keyList(keys) + u')';
    if (validOnly) sql += QStringLiteral(" AND (`kol_vo` < 31 OR `kol_vo` IS NULL)");
    if (!formName.isEmpty()) sql += bindSql(QStringLiteral(" AND `lec_forma` = ?"), {formName});
    return column(m_db.query(sql + QStringLiteral(" ORDER BY f")));
}

QStringList RegisterSearch::formNames(const QStringList& keys, bool validOnly) {
    if (keys.isEmpty()) return {};
    QString sql = QStringLiteral("SELECT DISTINCT TRIM(`lec_forma`) AS f FROM `id8_s` WHERE `1_nomer_reg` IN (") + keyList(keys) + u')';
    if (validOnly) sql += QStringLiteral(" AND (`kol_vo` < 31 OR `kol_vo` IS NULL)");
    return column(m_db.query(sql + QStringLiteral(" ORDER BY f")));
}

QStringList RegisterSearch::enteredForms(const QString& inn) {
    return column(m_db.query(QStringLiteral("SELECT DISTINCT TRIM(`Lek_forma`) AS f FROM `abc_ven` WHERE `Name_MNN` = ? ORDER BY f"),
                             {inn}));
}

QStringList RegisterSearch::atxCodes(const QString& inn, const QString& trade) {
    // Byte order: "~" (no code) comes before every letter in descending order.
    return column(m_db.query(QStringLiteral("SELECT TRIM(CONVERT(") + dec("14_1_codatx") +
                             QStringLiteral(" USING cp1251)) AS c FROM `main_s` WHERE ") + dec("7_MNN") +
                             bindSql(QStringLiteral(" = ? OR "), {inn}) + plainTorg() +
                             bindSql(QStringLiteral(" = ? GROUP BY c ORDER BY BINARY c DESC"), {trade})));
}

AtxChoice RegisterSearch::atxChoice(const QStringList& codes) {
    AtxChoice c;
    QStringList rest = codes;
    if (!rest.isEmpty() && rest.first() == QStringLiteral("~")) rest.removeFirst();
    for (const QString& code : rest)
        if (!code.isEmpty()) c.items << code;
    if (!c.items.isEmpty()) c.shown = c.items.first();
    else if (!codes.isEmpty()) c.shown = codes.first(); // the drug has no code: the box shows "~"
    return c;
}

QString RegisterSearch::atxLink(const QString& code) {
    return kAtcIndexHost + QStringLiteral("/atc_ddd_index/?code=") + code + QStringLiteral("&showdescription=no");
}

QStringList RegisterSearch::atxTooltipCodes(const QString& code) {
    switch (code.size()) {
    case 3: return {code.left(1), code};
    case 4: return {code.left(1), code.left(3), code};
    case 5:
    case 6:
    case 7: return {code.left(1), code.left(3), code.left(4), code.left(5)};
    default: return {};
    }
}

QString RegisterSearch::atxTooltip(const QString& code) {
    const QStringList codes = atxTooltipCodes(code);
    if (codes.isEmpty()) return {};
    QList<SqlValue> values;
    QStringList marks;
    for (const QString& c : codes) {
        values << c;
        marks << QStringLiteral("?");
    }
    QString tip;
    for (const Row& r : m_db.query(bindSql(QStringLiteral("SELECT `c`, `name` FROM `atx_c` WHERE `c` IN (") +
                                               marks.join(u',') + QStringLiteral(") ORDER BY `c`"),
                                           values)))
        tip += r.text(0) + QStringLiteral(" - ") + r.text(1) + u'\r';
    return tip;
}

} // namespace medorin::abcven

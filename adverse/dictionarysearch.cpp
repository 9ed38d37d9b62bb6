#include "adverse/dictionarysearch.h"

#include "db/db.h"
#include "icdindex.h"

namespace medorin::adverse {

namespace {
struct PurposeInfo {
    SearchPurpose purpose;
    const char* key;
    const char* table;
    bool prefix; // name starts with the text (INN) rather than contains it
};

constexpr PurposeInfo Purposes[] = {
    {SearchPurpose::Mkb, "mkb", "mkb_list", false},         {SearchPurpose::MkbDop, "mkb_dop", "mkb_list", false},
    {SearchPurpose::Torg, "torg_name", "torg_name", false}, {SearchPurpose::Mnn, "mnn", "mnn", true},
    {SearchPurpose::Firm, "firm_name", "firm_name", false}, {SearchPurpose::Torg2, "torg_name2", "torg_name", false},
    {SearchPurpose::Mnn2, "mnn2", "mnn", true},             {SearchPurpose::Firm2, "firm_name2", "firm_name", false},
};

const PurposeInfo& info(SearchPurpose p) {
    for (const PurposeInfo& i : Purposes)
        if (i.purpose == p) return i;
    return Purposes[0];
}

QList<DictionaryEntry> entries(const ResultSet& rs, bool withCode) {
    QList<DictionaryEntry> out;
    out.reserve(rs.size());
    for (const Row& r : rs) out.append({r.text(0), withCode ? r.text(1) : QString()});
    return out;
}
} // namespace

QString purposeKey(SearchPurpose p) { return QString::fromLatin1(info(p).key); }

std::optional<SearchPurpose> purposeFromKey(const QString& key) {
    for (const PurposeInfo& i : Purposes)
        if (key == QLatin1String(i.key)) return i.purpose;
    return std::nullopt;
}

bool isDiseasePurpose(SearchPurpose p) { return p == SearchPurpose::Mkb || p == SearchPurpose::MkbDop; }

QList<DictionaryEntry> searchDictionary(Db& db, SearchPurpose purpose, const QString& text) {
    // LOCATE and LEFT compare under the column's collation and know no wildcards.
    if (isDiseasePurpose(purpose)) {
        if (text.isEmpty()) return entries(db.query(QStringLiteral("SELECT ILLNAME, MKB FROM mkb_list")), true);
        return entries(db.query(QStringLiteral("SELECT ILLNAME, MKB FROM mkb_list WHERE LOCATE(?, ILLNAME) > 0"), {text}),
                       true);
    }
    const PurposeInfo& i = info(purpose);
    const QString from = QStringLiteral("SELECT `name` FROM `") + QLatin1String(i.table) + u'`';
    if (text.isEmpty()) return entries(db.query(from), false);
    if (i.prefix)
        return entries(db.query(from + QStringLiteral(" WHERE LEFT(`name`, CHAR_LENGTH(?)) = ?"), {text, text}), false);
    return entries(db.query(from + QStringLiteral(" WHERE LOCATE(?, `name`) > 0"), {text}), false);
}

QList<DictionaryEntry> searchDiseaseCode(Db& db, const QString& codePrefix) {
    if (codePrefix.isEmpty()) return entries(db.query(QStringLiteral("SELECT ILLNAME, MKB FROM mkb_list")), true);
    return entries(
        db.query(QStringLiteral("SELECT ILLNAME, MKB FROM mkb_list WHERE LEFT(MKB, CHAR_LENGTH(?)) = ?"), {codePrefix, codePrefix}),
        true);
}

namespace {
QList<DictionaryEntry> diseaseRows(const IcdIndex& index, const std::vector<int>& rows) {
    QList<DictionaryEntry> out;
    out.reserve(qsizetype(rows.size()));
    for (int at : rows) out.append({index.row(at).name, index.row(at).code});
    return out;
}
QList<DictionaryEntry> allDiseases(const IcdIndex& index) {
    QList<DictionaryEntry> out;
    out.reserve(index.size());
    for (int at = 0; at < index.size(); ++at) out.append({index.row(at).name, index.row(at).code});
    return out;
}
} // namespace

QList<DictionaryEntry> searchDiseaseName(Db& db, IcdIndex& index, const QString& text) {
    if (index.ready()) {
        if (text.isEmpty()) return allDiseases(index);
        if (const auto rows = index.nameContaining(text)) return diseaseRows(index, *rows);
    }
    return searchDictionary(db, SearchPurpose::Mkb, text);
}

QList<DictionaryEntry> searchDiseaseCode(Db& db, IcdIndex& index, const QString& codePrefix) {
    if (index.ready()) {
        if (codePrefix.isEmpty()) return allDiseases(index);
        if (const auto rows = index.codeLeftEquals(codePrefix)) return diseaseRows(index, *rows);
    }
    return searchDiseaseCode(db, codePrefix);
}

QString appendDiagnosis(const QString& current, const QString& code) {
    return current.isEmpty() ? code : current + QStringLiteral(" & ") + code;
}

} // namespace medorin::adverse

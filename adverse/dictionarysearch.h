#pragma once
// The dictionary search of the notification window and of the concomitant-drug dialog: trade
// names and manufacturers by containment, INNs by prefix, the ICD-10 classifier by disease name
// (containment) or by code prefix. Matching ignores case, as the tables' collation does; typed
// "%" or "_" are plain characters.
#include <QList>
#include <QString>
#include <optional>

namespace medorin {
class Db;
class IcdIndex;
}

namespace medorin::adverse {

// The dialog's purpose ("par"): which field the picked value goes to.
enum class SearchPurpose { Mkb, MkbDop, Torg, Mnn, Firm, Torg2, Mnn2, Firm2 };
QString purposeKey(SearchPurpose purpose); // "mkb", "mkb_dop", "torg_name", ..., "firm_name2"
std::optional<SearchPurpose> purposeFromKey(const QString& key);
bool isDiseasePurpose(SearchPurpose purpose);

struct DictionaryEntry {
    QString name; // `name`, or `ILLNAME` of a disease
    QString code; // `MKB` of a disease, "" otherwise
};

// Rows matching text for the purpose ("" gives the whole dictionary).
QList<DictionaryEntry> searchDictionary(Db& db, SearchPurpose purpose, const QString& text);
// Diseases whose code starts with codePrefix ("" gives all).
QList<DictionaryEntry> searchDiseaseCode(Db& db, const QString& codePrefix);

// The same two searches of the ICD-10 classifier over its copy in memory, which gives the rows
// the statements give, in the same order; the statements serve when the copy cannot be held.
QList<DictionaryEntry> searchDiseaseName(Db& db, IcdIndex& index, const QString& text);
QList<DictionaryEntry> searchDiseaseCode(Db& db, IcdIndex& index, const QString& codePrefix);

// The additional diagnosis after picking code: the code, or the text so far, " & ", the code.
QString appendDiagnosis(const QString& current, const QString& code);

} // namespace medorin::adverse

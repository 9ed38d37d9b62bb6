#pragma once
// Consultation records of order No. 494: one `main494` row per examined case (an expert
// assessment card or a consultation protocol) and, derived from it, one `ready494` statistics row
// per ICD-10 code of the case, which Form 71 sums.
//
//   EntryValues e = ...;                        // what the entry tab holds
//   if (QString p = entryProblem(e); !p.isEmpty()) notice(p);
//   qint64 id = saveConsultation(db, prepare(e), userGuid);
//
// The `kf`/`pk` columns of `ready494` are crossed with respect to `regim`: `kf` counts
// consultation protocols ("pk"), `pk` counts expert cards ("kf"). Every reader relies on it.
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace medorin {
class Db;
}

namespace medorin::consult {

// Texts shown word for word.
inline constexpr const char16_t* ModeCard = u"КАРТА ЭКСПЕРТНОЙ ОЦЕНКИ КАЧЕСТВА ФАРМАКОТЕРАПИИ";
inline constexpr const char16_t* ModeProtocol = u"ПРОТОКОЛ КОНСУЛЬТАЦИИ";
inline constexpr const char16_t* ModeBoth = u"ОБА РЕЖИМА";
inline constexpr const char16_t* VisitFirst = u"Первичное";
inline constexpr const char16_t* VisitRepeat = u"Повторное";
inline constexpr const char16_t* ConclusionNone = u"коррекции  не требует";
inline constexpr const char16_t* ConclusionPartial = u"требует  частичной  коррекции";
inline constexpr const char16_t* ConclusionFull = u"требуется изменение схемы лечения (полная коррекция)";
inline constexpr const char16_t* SexMale = u"Мужской";
inline constexpr const char16_t* SexFemale = u"Женский";
inline constexpr const char16_t* PlaceClinic = u"амбулаторно-поликлиническое учреждение";
inline constexpr const char16_t* PlaceHospital = u"стационар";

inline constexpr const char16_t* MsgNoIcd = u"Нет МКБ.";
inline constexpr const char16_t* MsgNoMode = u"Не выбран режим.";
inline constexpr const char16_t* MsgNoConclusion = u"Нет заключения.";
inline constexpr const char16_t* MsgNoVisit = u"Не заполнена графа \"Обращение в текущем году\"";
inline constexpr const char16_t* MsgNoHospitalisation = u"Не заполнена графа \"Госпитализация в текущем году\"";
inline constexpr const char16_t* MsgSaved = u"Данные сохранены.";
inline constexpr const char16_t* MsgDeleteQuestion = u"Вы уверены в удалении записи?";

// The department profiles offered until the box is first entered.
QStringList defaultProfiles();
// Captions of the eight quality indicators (v8's group has none: its text is a label).
QStringList indicatorCaptions();
// The choices of an indicator, item 0..2.
QStringList indicatorChoices();

// The department names (`name_` of `abc_dep`) in the order the database returns them.
QStringList departmentNames(Db& db);

// The entry tab, as its controls give it: texts of the lists, item numbers of the choice groups.
struct EntryValues {
    QString modeText;            // "" when no mode is chosen
    QString fio, vogr;
    int sexItem = 0;             // 0 "Мужской", 1 "Женский"
    QDate date;
    int placeItem = 1;           // 0 outpatient clinic, 1 hospital
    QString numbHist;
    QString profil = QStringLiteral("Терапия");
    QString visitText = QString::fromUtf16(VisitFirst);
    QString hospitalisationText = QString::fromUtf16(VisitFirst);
    QString ds, mkb, osob;
    std::array<int, 8> indicators{0, 0, 0, 0, 0, 1, 0, 0}; // 0 "Да", 1 "Нет", 2 "Не в полной мере"
    QString conclusionText;      // "" when none is chosen
    QString rekom;
};

// A `main494` row: one text per column, coded as stored.
struct Consultation {
    qint64 id = 0;
    QString fio, vogr, sex, job, numb_hist, profil, obrah, gosp, ds, mkb, osob;
    std::array<QString, 8> v;
    QString korr, rekom;
    QDate date_kons;
    QString regim, guid_user, guid_data;
};

// The message of the first check that fails, in the window's order; "" when the entry may be saved.
QString entryProblem(const EntryValues& entry);
// The codings of the entry tab into column values (the window's working values).
Consultation prepare(const EntryValues& entry);
// The entry a stored record would be typed as (the inverse of prepare); Error(BadInput) naming
// the column for a value that is not one of its codes.
EntryValues entryOf(const Consultation& record);

// The codes of an ICD-10 field ("A00, B01.1, C02"), blanks trimmed; empty pieces are no codes.
QStringList icdCodes(const QString& field);
// The field after the picker added a code: the code alone, or ", " and the code appended.
QString addIcdCode(const QString& field, const QString& code);

// The statistics counters of one code of a case.
struct Counters {
    int kf = 0, pk = 0, p0 = 0, s0 = 0, p1 = 0, s1 = 0, p2 = 0, s2 = 0;
};
Counters countersOf(const QString& regim, const QString& korr, const QString& job);

// A new GUID in the stored form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper case.
QString newGuid();

// Stores the case with the user's GUID and a new record GUID, then one `ready494` row per code.
// Either all of it lands or, when a statement fails, the rows already written are removed again
// and the error is thrown. Returns the new record's id.
qint64 saveConsultation(Db& db, Consultation record, const QString& userGuid);

// Which records the list shows.
struct ListQuery {
    enum class Kind { Period, Name, Single };
    enum class Mode { Card, Protocol, Both };
    Kind kind = Kind::Period;
    QDate from, to;          // Period: both ends included
    Mode mode = Mode::Both;  // Period only
    QString namePrefix;      // Name: `fio` beginning with it, any date and mode
    qint64 id = 0;           // Single
};
QList<Consultation> consultations(Db& db, const ListQuery& query);
std::optional<Consultation> findConsultation(Db& db, qint64 id);

// Deletes the record and the statistics rows derived from it: those that carry its number and
// its user's GUID and date, so that rows imported from another database under the same number
// stay. Returns false when no such record exists.
bool deleteConsultation(Db& db, qint64 id);

// Gives every record and statistics row without GUIDs the user's GUID and a new row GUID.
void stampGuids(Db& db, const QString& userGuid);

// A record from JSON with the column names of `main494` (coded values, date as yyyy-MM-dd).
// Error(BadInput) for a value of the wrong kind.
Consultation consultationFromJson(const QJsonObject& object);

} // namespace medorin::consult

#pragma once
// The hospital information system lookup: consultations recorded in the hospital's own database
// (MS SQL Server through FreeTDS in production), read through ODBC to fill the entry tab.
//
//   HisLookup his(HisLookup::settingsFrom(home));
//   const QList<HisRow> rows = his.byDate(QDate::currentDate());
//   EntryFill f = fillFrom(rows[0], pickerDate, true);
//
// Site configuration in medorin.conf (section [his]): the ODBC connection string, the identifier
// of the physician whose approved consultations the by-date search lists, and the age expression
// of that database ({birth} and {date} stand for the birth date and the consultation date).
//
// Tables read (the hospital database's own): DATA276 (consultation form: MOTCONSU_ID,
// DANN_E_OSMOTRA), MOTCONSU (MOTCONSU_ID, PATIENTS_ID, MOTCONSU_EV_ID event, MODELS_ID,
// DATE_CONSULTATION, MEDECINS_ID approving physician), PATIENTS (PATIENTS_ID, NOM, PRENOM, PATRONYME,
// NE_LE, POL), DATA123 (hospitalisation: MOTCONSU_EV_ID, NUM, FM_DEP_ID), FM_DEP (FM_DEP_ID, CODE),
// DATA22 (diagnosis lines: MOTCONSU_ID, N_LINE, TYPE 0 main / 2 accompanying, CIM10_ID), CIM10
// (CIM10_ID, CODE, DESCRIPTION).
#include <QDate>
#include <QList>
#include <QString>

namespace medorin {
class Home;
}

namespace medorin::consult {

struct HisSettings {
    QString connection;   // ODBC connection string
    int physicianId = 1827;
    QString ageExpression; // SQL of that database with {birth} and {date}
};

// One consultation of the lookup, the columns as the hospital database names them.
struct HisRow {
    QString NOM, PRENOM, PATRONYME;
    QDate NE_LE;
    QString VOZRAST, POL, NUM, DEP;
    QDateTime DATE;
    QString DANN_E_OSMOTRA, CODE, DIAGNOZ, CODE_S, DIAGNOZ_S;
};

class HisLookup {
public:
    static HisSettings settingsFrom(const Home& home);
    explicit HisLookup(HisSettings settings);
    ~HisLookup();
    HisLookup(const HisLookup&) = delete;
    HisLookup& operator=(const HisLookup&) = delete;

    // The day's consultations approved by the physician (time of day ignored), newest first.
    QList<HisRow> byDate(const QDate& day);
    // All consultations of the patient number, newest first.
    QList<HisRow> byPatient(const QString& patientId);

private:
    QList<HisRow> run(const QString& where, const QList<QVariant>& values);
    HisSettings m_settings;
    QString m_connectionName;
};

// What a lookup row puts on the entry tab.
struct EntryFill {
    QString fio, vogr, numbHist, profil, ds, mkb, rekom;
    QDate date;
    int sexItem = 0; // 0 "Мужской", 1 "Женский"
    bool setRekom = false;
};
// "Заполнить консультацию" (withExamination) or "Заполнить экспертную карту".
EntryFill fillFrom(const HisRow& row, const QDate& lookupDate, bool withExamination);

} // namespace medorin::consult

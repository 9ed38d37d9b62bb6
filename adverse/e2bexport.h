#pragma once
// A stored notification as an ICH E2B(R3) individual case safety report: the HL7 v3 ICSR message
// (batch MCCI_IN200100UV01 holding one PORR_IN049016UV) that regulators' and WHO's databases take.
//
// Written: safety report and worldwide case identifiers (from the notification's guid), report
// type (spontaneous), primary source = the reporter (name, organisation, address, phone,
// physician), sender, patient (initials, record number, birth date, age, sex, weight, height,
// pregnancy), ICD-10 diagnoses, the reaction (reported text, onset and resolution dates when
// complete, outcome, seriousness criteria), suspect and concomitant drugs (names, batch, route,
// dosage text, dates, indication, action taken, dechallenge / rechallenge), the narrative.
// Not written: MedDRA codes (the program has no MedDRA dictionary; terms go as reported text),
// structured dose units, causality assessments, literature and study sections.
#include <QDateTime>
#include <QString>

namespace medorin {
class Db;
}

namespace medorin::adverse {

struct E2bSender {
    QString organisation; // sender's organisation (the reporting institution)
    QString senderId;     // N.1.3 / N.2.r.3: the workstation or account identifier
    QString receiverId = QStringLiteral("ICHTEST");
};

// UTF-8 XML of the notification id. Error(NotFound) when there is none. dataKey1 decodes the
// reporter's profile.
QByteArray e2bReport(Db& db, qint64 id, const QString& dataKey1, const E2bSender& sender, const QDateTime& now);

} // namespace medorin::adverse

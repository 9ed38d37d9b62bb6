#pragma once
// The printed medical form N 313/у of one case: the expert assessment card or the consultation
// protocol of order No. 494, one A4 portrait page (6.35 mm margins). The options that apply to the
// case are underlined, every other one is not; the indicator table carries a bold "+" per row.
#include "consult/consultation.h"
#include "office/report/report.h"

#include <QDateTime>

namespace medorin::consult {

// Who prints: the active user's place of work and full name.
struct Form313Signer {
    QString workPlace;
    QString physician; // surname, first name and patronymic joined by blanks
};

// "\"9\" Октябрь 2024 г.": the consultation date line of the form.
QString form313DateText(const QDate& date);

report::Report form313Report(const Consultation& record, const Form313Signer& signer, const QDateTime& printed);

} // namespace medorin::consult

#pragma once
// The administrator panel's work: the maintenance the project's staff do on an installation
// before it is handed out, and the loading of the regulator's drug register.
//
//   if (adminCodeMatches(home, typed)) ...
//   resetDatabase(db);                                  // delivered state
//   sendPersonalMessage(remoteSettings(home), guid, text);
//   importRegister(db, "reestr.xlsx", 100000, true, progress);
#include "db/db.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace medorin {

class Home;

namespace admintext {
inline const QString Caption = QStringLiteral("Панель администратора");
inline const QString NoRowCount = QStringLiteral("не заполнено кол-во ячеик");
inline const QString BadRowCount = QStringLiteral("Кол-во ячеек должно быть целым числом");
inline const QString NoBackupFolder = QStringLiteral("Нет папки backup в папке программы");
inline const QString EmbeddedOnly = QStringLiteral("Резервное копирование таблиц возможно только со встроенной базой данных");
} // namespace admintext

// The typed text equals the access code of the settings (conf::AdminCode).
bool adminCodeMatches(const Home& home, const QString& typed);

// Back to the delivered state: no rights, only account 1 (active, the next account gets id 2),
// NPR_inet_id "0", and the work tables emptied. A table this installation does not have is
// passed over; a failing statement throws with those before it done.
QStringList resetStatements();
void resetDatabase(Db& db);

// "Резервное копирование": inf_adverse into the home folder, `user` into home's "backup"
// folder (which must exist), as the MyISAM files of each table taken while it is flushed.
void backupTwoTables(Db& db, const Home& home);

// The maker's database server from the settings (conf::Remote*).
DbSettings remoteSettings(const Home& home);
// A message for one user in the server's spec_information; it reaches the user at the next
// synchronization. A fresh connection each time. Returns the message's id.
qint64 sendPersonalMessage(const DbSettings& remote, const QString& userGuid, const QStringList& textLines);

// One drug reference entry, every field stored encoded with the data key.
struct MonographFields {
    QString mnn, chim, fVip, fd, fk, pok, ppok, dose, npr, add, vzaim, drugBank, atx;
};
qint64 insertMonograph(Db& db, const QString& dataKey, const MonographFields& f);

// The register's date text as stored: "dd.mm.yyyy" becomes "yyyy.mm.dd", "0000.00.00" becomes
// "1900.01.01"; an empty or unreadable text gives an invalid date (stored as NULL).
QDate registerDate(const QString& text);

struct RegisterImportResult {
    int rows = 0;       // rows appended
    int badDates = 0;   // rows whose date could not be read (stored without one)
};
// The row count field as the window has it: empty -> admintext::NoRowCount, not a whole
// number -> admintext::BadRowCount (both Error(BadInput)).
int registerRowCount(const QString& field);
// Rows 3 … lastRow of the workbook's first sheet, columns A to K, into vrem_exel (made anew
// when newSession). progress(row) is called as rows are stored.
RegisterImportResult importRegister(Db& db, const QString& path, int lastRow, bool newSession,
                                    const std::function<void(int row)>& progress = {});

} // namespace medorin

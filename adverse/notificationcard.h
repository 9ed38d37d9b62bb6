#pragma once
// The notification card ("карта-извещение"): the one notification marked for printing
// (excel_print "1") filled into the card template's named cells and saved as an .xlsx workbook
// in "Side effect/" in home, for the desktop to open.
#include "adverse/sqlrecord.h"

#include <QDate>
#include <QList>
#include <QString>

namespace medorin {
class Db;
class Home;
struct ActiveUser;
} // namespace medorin

namespace medorin::adverse {

// Whom the card names as the reporter.
struct CardReporter {
    QString region, town, address, position, workPlace, surname, name, patronymic, phone;
};
// New-notification mode: the active user's profile.
CardReporter activeReporter(const ActiveUser& active);
// View-edit mode: the profile of the notification's reporter (guid_vrach), read through the data
// key; the region stays the active user's.
CardReporter storedReporter(Db& db, const QString& dataKey1, const QString& guidVrach, const QString& activeRegion);

// The print selection: clears excel_print everywhere, then sets it on the notification guid /
// on the newest notification. False when there is no such row (nothing is marked).
bool markForPrint(Db& db, const QString& guid);
bool markNewestForPrint(Db& db);

inline constexpr const char* CardPasswordKey = "adverse/cardPassword";
inline constexpr const char* CardPasswordDefault = "kart";
inline constexpr const char* CardTemplateName = "karta_2.xltx";

// home/template/karta_2.xltx; copied there from the installed templates when home has none.
// Error(NotFound) when neither exists.
QString cardTemplatePath(const Home& home);
// "<fio> <date>" with whatever could change the folder or hide the file taken out: path
// separators and control characters become "_", leading dots and blanks are dropped, a name too
// long for a file name is shortened.
QString cardFileBase(const QString& fio, const QDate& today);
// The two text conversions of the card: every line break to one blank / to "; ".
QString withoutLineBreaks(const QString& text);
QString withSemicolons(const QString& text);

struct CardResult {
    QString path;      // the file written; empty when not exactly one notification is marked
    QString fillError; // a named cell or value that stopped the filling (the cells before it are saved)
};
// Fills the card for the marked notification and saves it as "Side effect/<fio> <date>.xlsx"
// (" (2)" … added when the name is taken), or as outPath when given. Errors: Error(Io) "Не создана директория …" when
// "Side effect" cannot be made; the template's errors (missing, wrong sheet password).
CardResult printCard(Db& db, const Home& home, const CardReporter& reporter, const QString& signGuid, const QDate& today,
                     const QString& outPath = {});

// The filling itself: the card template, its sheet password, one inf_adverse row (all columns as
// stored) and its inf_adverse_add rows, written to path.
CardResult writeCard(const QString& templatePath, const QString& password, const Record& notification,
                     const QList<Record>& concomitant, const CardReporter& reporter, const QString& signGuid,
                     const QDate& today, const QString& path);

} // namespace medorin::adverse

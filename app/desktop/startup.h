#pragma once
// The database side of start-up and of the main window: what the creation, connect and show
// handlers read and write. The main window only calls these and shows results.
#include "error.h"
#include "receivedscripts.h"
#include "session.h"

#include <QString>
#include <array>
#include <optional>

namespace medorin {
class Db;
class Home;

// Step 5: concomitant-drug lines not linked to a notification.
void deleteUnlinkedConcomitantRows(Db& db);
// Step 8: nobody is the active pharmacogenetics patient after a start (errors are ignored).
void clearActivePgxPatient(Db& db);

// Step 9: the first unread message from the developers to this user, if any.
struct DeveloperMessage {
    QString date;
    QString text;
};
std::optional<DeveloperMessage> firstUnreadDeveloperMessage(Db& db, const QString& userGuid);
QString developerMessageBoxText(const DeveloperMessage& m);
void markDeveloperMessageShown(Db& db, const QString& userGuid, const QString& date);

// Step 10.
void storeProgramVersion(Db& db, const QString& version);

// HTML of tab panel 1..8 from inf "tab1".."tab8" ("" when the key is missing).
QString tabHtml(Db& db, int tab);
// The news panel: heading, then every `info` row newest first.
QString newsHtml(Db& db);

// What the start-up's database steps read and did, in their order: the first statement (the
// active account) with the connect steps' panels, the schema upgrade, the unlinked concomitant
// rows, the pharmacogenetics patient mark, the first unread message and the received scripts
// waiting. Gathered wherever the database is (at program start a thread of its own, while the
// main window is already shown); the main window then shows it and asks what must be asked.
struct StartUpFacts {
    bool connected = false; // account, panels and news read
    ActiveAccount account;
    QString version;
    std::array<QString, 8> tabs;
    QString news;
    bool upgraded = false; // schema upgrade and the unlinked rows' removal done
    std::optional<DeveloperMessage> message;
    QList<PendingScript> pending;
    // The statement that stopped the steps; those after it were not run.
    std::optional<Error> failure;
};
StartUpFacts runStartUpSteps(Db& db, const QString& dataKey1);

// Before the notifications module opens: a delivered new updater ("run_" beside the binary)
// replaces the old one where the restart starts it,
// the template folder exists, a delivered card template moves into it.
void adverseHousekeeping(const Home& home);

} // namespace medorin

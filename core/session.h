#pragma once
// What the main window holds for every module: the connection, the home, the data keys
// (pm, pm2, pm3) and the active user (guid_id and the decoded profile), refreshed at every
// showing of the main window.
#include "db/db.h"
#include "home.h"

#include <QString>

namespace medorin {

struct ActiveUser {
    QString guid;            // guid_id: `reg`.`guid` of the account with activ = "1"
    QString accountName;     // `reg`.`name_polzovatel`
    bool initialAccount = true; // row 1 of reg (no profile)
    // decoded profile (empty for the initial account)
    QString fio_f, fio_i, fio_o, town, phone_work, adress_uchr, work_place, dolgnos, obl_fed;
};

class Session {
public:
    Session(Db& db, Home& home);
    // A session whose database is still starting (the desktop start): db() may be used only
    // once attach() has given it its connection.
    explicit Session(Home& home);
    void attach(Db& db) { m_db = &db; }
    bool hasDatabase() const { return m_db != nullptr; }

    Db& db();
    Home& home() { return m_home; }
    QString pm() const { return m_pm; }   // data key 1
    QString pm2() const { return m_pm; }  // data key 1 again
    QString pm3() const { return m_pm3; } // data key 2

    const ActiveUser& user() const { return m_user; }
    QString guidId() const { return m_user.guid; }
    // Reads the active account and its profile again (the main window's show handler).
    void refreshUser();

private:
    Db* m_db = nullptr;
    Home& m_home;
    QString m_pm, m_pm3;
    ActiveUser m_user;
};

struct ActiveAccount {
    qint64 id = 0;
    QString guid;
    QString name; // `name_polzovatel`
};
// The `reg` row with activ = "1" (empty when none).
ActiveAccount activeAccount(Db& db);

// The active account and its profile, personal fields read with ENCODE(column, key).
ActiveUser readActiveUser(Db& db, const QString& dataKey1);
// The profile of the user with this guid (guid and profile fields; empty fields when none).
ActiveUser readUserProfile(Db& db, const QString& dataKey1, const QString& guid);

} // namespace medorin

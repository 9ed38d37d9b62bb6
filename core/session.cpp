#include "session.h"
#include "db/sqltext.h"

namespace medorin {

Session::Session(Db& db, Home& home) : Session(home) { m_db = &db; }

Session::Session(Home& home)
    : m_home(home), m_pm(home.setting(conf::DataKey1)), m_pm3(home.setting(conf::DataKey2)) {}

Db& Session::db() {
    if (!m_db) throw Error(ErrorCode::Internal, QStringLiteral("База данных ещё не готова к работе"));
    return *m_db;
}

void Session::refreshUser() { m_user = readActiveUser(db(), m_pm); }
ActiveAccount activeAccount(Db& db) {
    const ResultSet rs = db.query(QStringLiteral("select id, guid, name_polzovatel from reg where activ=\"1\""));
    if (rs.isEmpty()) return {};
    return {rs[0].integer(0), rs[0].text(1), rs[0].text(2)};
}

ActiveUser readUserProfile(Db& db, const QString& dataKey1, const QString& guid) {
    ActiveUser u;
    u.guid = guid;
    const ResultSet p = db.query(
        QStringLiteral("select ENCODE(fio_f,?), ENCODE(fio_i,?), ENCODE(fio_o,?), ENCODE(town,?), "
                       "ENCODE(phone_work,?), ENCODE(adress_uchr,?), ENCODE(work_place,?), dolgnost, obl_fed "
                       "from `user` where guid=?"),
        {dataKey1, dataKey1, dataKey1, dataKey1, dataKey1, dataKey1, dataKey1, guid});
    if (!p.isEmpty()) {
        const Row& r = p[0];
        u.fio_f = r.text(0);
        u.fio_i = r.text(1);
        u.fio_o = r.text(2);
        u.town = r.text(3);
        u.phone_work = r.text(4);
        u.adress_uchr = r.text(5);
        u.work_place = r.text(6);
        u.dolgnos = r.text(7);
        u.obl_fed = r.text(8);
    }
    return u;
}

ActiveUser readActiveUser(Db& db, const QString& dataKey1) {
    const ActiveAccount account = activeAccount(db);
    if (account.id == 0) return {};
    ActiveUser u = readUserProfile(db, dataKey1, account.guid);
    u.initialAccount = account.id == 1;
    u.accountName = account.name;
    return u;
}

} // namespace medorin

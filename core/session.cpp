#include "session.h"
#include "db/sqltext.h"

namespace medorin {

Session::Session(Db& db, Home& home)
    : m_db(db), m_home(home), m_pm(home.setting(conf::DataKey1)), m_pm3(home.setting(conf::DataKey2)) {}

void Session::refreshUser() { m_user = readActiveUser(m_db, m_pm); }
QString Session::web() const { return m_home.setting(conf::WebHost1); }
QString Session::web2() const { return m_home.setting(conf::WebHost2); }
QString Session::makerGuid() const { return m_home.setting(conf::MakerGuid); }

ActiveUser readActiveUser(Db& db, const QString& dataKey1) {
    ActiveUser u;
    const ResultSet acc = db.query(QStringLiteral("select id, guid, name_polzovatel from reg where activ=\"1\""));
    if (acc.isEmpty()) return u;
    u.initialAccount = acc[0].integer(0) == 1;
    u.guid = acc[0].text(1);
    u.accountName = acc[0].text(2);
    const QString k = quoted(dataKey1);
    const ResultSet p = db.query(
        QStringLiteral("select ENCODE(fio_f,%1), ENCODE(fio_i,%1), ENCODE(fio_o,%1), ENCODE(town,%1), "
                       "ENCODE(phone_work,%1), ENCODE(adress_uchr,%1), ENCODE(work_place,%1), dolgnost, obl_fed "
                       "from `user` where guid=%2")
            .arg(k, quoted(u.guid)));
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

} // namespace medorin

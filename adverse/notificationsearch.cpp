#include "adverse/notificationsearch.h"

#include "adverse/sqlrecord.h"
#include "db/likepattern.h"

namespace medorin::adverse {

QList<Record> searchNotifications(Db& db, const SearchCriteria& c) {
    QString sql = QStringLiteral("SELECT * FROM inf_adverse");
    QStringList conditions;
    QVariantList values;
    // The period is compared as dates: a date column against day-first text would not compare.
    if (c.byPeriod) {
        conditions << QStringLiteral("Date_nazn >= ? AND Date_nazn <= ?");
        values << c.from << c.to;
    }
    if (c.byGroup) {
        conditions << QStringLiteral("id_drug_groop = ?");
        const int id = groupId(db, c.group);
        values << (id > 0 ? id : -1); // no such group: nothing is found
    }
    if (c.byName) {
        conditions << QStringLiteral("fio LIKE ? ESCAPE '!'");
        values << likePrefix(c.namePrefix);
    }
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return readRecords(db, sql, values);
}

QString foundNotice(int count) { return QStringLiteral("Найдено ") + QString::number(count) + QStringLiteral(" записей."); }

} // namespace medorin::adverse

#pragma once
// The notification search ("Поиск (укажите критерии поиска)"): the ticked criteria narrow the set
// of stored notifications that "Редактирование" and the record navigator go through.
#include "adverse/notification.h"

#include <QDate>
#include <QList>
#include <QString>

namespace medorin {
class Db;
}

namespace medorin::adverse {

struct SearchCriteria {
    bool byName = false;
    QString namePrefix;  // fio starts with it (typed wildcards are taken literally)
    bool byPeriod = false;
    QDate from, to;      // prescription date (Date_nazn), both inclusive
    bool byGroup = false;
    QString group;       // drug_groop name; a name not in the list finds nothing
    bool any() const { return byName || byPeriod || byGroup; }
};

// The stored notifications matching the ticked criteria, in the order the store returns them
// (all of them when nothing is ticked).
QList<Record> searchNotifications(Db& db, const SearchCriteria& criteria);

// "Найдено N записей." for a search that found rows.
QString foundNotice(int count);
inline const QString NotFoundNotice = QStringLiteral("Такие записи не найдены.");
inline const QString NothingToEditNotice = QStringLiteral("Записи отсутствуют, редактировать нечего.");

} // namespace medorin::adverse

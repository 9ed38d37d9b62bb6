#pragma once
// A test of the catalogue made for one case: its inputs (caption, poradok, "int_"/"set_", items)
// get the ids id*100, id*100+1, … in the given order.
#include "db/db.h"

#include <QList>
#include <QStringList>
#include <tuple>

namespace medorin::pgx::test {

using FixtureInput = std::tuple<QString, int, QString, QStringList>;

inline void addCatalogueTest(Db& db, int id, const QString& name, const QString& formula, const QList<FixtureInput>& inputs,
                             int onOff = 1) {
    db.exec(QStringLiteral("INSERT INTO phg_intro (id, PhG_name, razd, on_off, Pokazanie, Vozmojnosti, Polimorph, formula) "
                           "VALUES (?, ?, 'indiv', ?, 'П', 'В', 'М', ?)"),
            {id, name, onOff, formula});
    int inputId = id * 100;
    for (const auto& [caption, poradok, vid, items] : inputs) {
        db.exec(QStringLiteral("INSERT INTO phg_pokazatel (id, PhG_name_ID, name_pokazatel, poradok, vid) VALUES (?, ?, ?, ?, ?)"),
                {inputId, id, caption, poradok, vid});
        for (const QString& item : items)
            db.exec(QStringLiteral("INSERT INTO phg_set (name_Phg_pokazatel_id, set_) VALUES (?, ?)"), {inputId, item});
        ++inputId;
    }
}

} // namespace medorin::pgx::test

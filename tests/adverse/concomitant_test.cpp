// Concomitant drugs in both window modes: add, correct, delete, "продолжает принимать".
#include "adverse/concomitant.h"
#include "adversefixture.h"
#include "db/db.h"

#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::adverse;
using namespace medorin::adverse::test;

namespace {

ConcomitantDrug drug(const char* torg, const char* doza, int days = 5) {
    ConcomitantDrug d;
    d.torg = QString::fromUtf8(torg);
    d.doza = QString::fromUtf8(doza);
    d.mnn = QStringLiteral("Метамизол натрия");
    d.firm = QStringLiteral("Фармстандарт-Лексредства ОАО (Россия)");
    d.route = QStringLiteral("внутримышечно");
    d.indication = QStringLiteral("боль");
    d.start = QDate(2012, 3, 1);
    d.days = days;
    return d;
}

class ConcomitantTest : public AdverseTest {
protected:
    int rows(const char* where) {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM inf_adverse_add WHERE ") + QString::fromUtf8(where)).toInt();
    }
};

TEST_F(ConcomitantTest, NewNotificationAddCorrectDeleteAndStillTaking) {
    ConcomitantEditor e(db(), {});
    e.openForNew();
    e.store(drug("Анальгин", "1 т. 3 р/д"));
    ConcomitantDrug still = drug("Эналаприл", "5 мг", 0);
    still.stillTaking = true;
    e.store(still);
    EXPECT_EQ(rows("guid_main IS NULL"), 2);
    e.close();
    EXPECT_EQ(rows("guid_main = ''"), 2); // still pending, with an empty link
    EXPECT_EQ(e.lines(), (QStringList{QStringLiteral("Анальгин; 1 т. 3 р/д"), QStringLiteral("Эналаприл; 5 мг")}));

    const ConcomitantDrug read = e.openSelected(QStringLiteral("Эналаприл; 5 мг"));
    EXPECT_EQ(e.buttonAddStatus(), QStringLiteral("upd"));
    EXPECT_EQ(e.redact(), QStringLiteral("1"));
    EXPECT_TRUE(read.stillTaking);
    EXPECT_EQ(read.days, 0);
    EXPECT_EQ(read.start, QDate(2012, 3, 1));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT date_out FROM inf_adverse_add WHERE torg='Эналаприл'")),
              QStringLiteral("2012-03-01"));
    const QString oldGuid = read.guid;
    ConcomitantDrug corrected = read;
    corrected.doza = QStringLiteral("10 мг");
    corrected.stillTaking = false;
    corrected.days = 10;
    e.store(corrected);
    e.close();
    // replaced: the old row is gone, a new row with a new guid holds the correction
    EXPECT_EQ(rows("guid IS NOT NULL AND torg='Эналаприл'"), 1);
    EXPECT_NE(db().scalar(QStringLiteral("SELECT guid FROM inf_adverse_add WHERE torg='Эналаприл'")), oldGuid);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CONCAT(date_out, ' ', date_out_NV) FROM inf_adverse_add WHERE torg='Эналаприл'")),
              QStringLiteral("2012-03-11 0"));

    e.remove(QStringLiteral("Анальгин; 1 т. 3 р/д"));
    EXPECT_EQ(e.lines(), QStringList{QStringLiteral("Эналаприл; 10 мг")});
    // closing the notification window drops NULL-linked rows only
    e.store(drug("Но-шпа", "40 мг"));
    deleteNullLinkedDrugs(db());
    EXPECT_EQ(e.lines(), QStringList{QStringLiteral("Эналаприл; 10 мг")});
}

TEST_F(ConcomitantTest, LoadedNotificationAddCorrectDelete) {
    const QString guid = storeForm(validForm());
    ConcomitantEditor e(db(), guid);
    e.openForNew();
    e.store(drug("Анальгин", "1 т."));
    e.store(drug("Анальгин", "1 т.")); // the same name and dose twice
    EXPECT_EQ(rows("guid_main IS NULL"), 2); // linked when the dialog closes
    e.close();
    EXPECT_EQ(e.lines(), (QStringList{QStringLiteral("Анальгин; 1 т."), QStringLiteral("Анальгин; 1 т.")}));

    ConcomitantDrug d = e.openSelected(QStringLiteral("Анальгин; 1 т."));
    EXPECT_EQ(e.buttonAddStatus(), QStringLiteral("upd"));
    EXPECT_EQ(e.redact(), QStringLiteral("0"));
    EXPECT_EQ(d.days, 5);
    d.doza = QStringLiteral("2 т.");
    e.store(d);
    e.close();
    // indistinguishable rows are corrected together
    EXPECT_EQ(e.lines(), (QStringList{QStringLiteral("Анальгин; 2 т."), QStringLiteral("Анальгин; 2 т.")}));

    // deleting also removes a pending row of the same name and dose
    ConcomitantEditor(db(), {}).store(drug("Анальгин", "2 т."));
    e.remove(QStringLiteral("Анальгин; 2 т."));
    EXPECT_TRUE(e.lines().isEmpty());
    EXPECT_EQ(rows("1"), 0);
}

TEST(ConcomitantLines, SplitAtTheFirstSeparator) {
    EXPECT_EQ(splitDrugLine(QStringLiteral("Анальгин; 1 т.; после еды")),
              (std::pair{QStringLiteral("Анальгин"), QStringLiteral("1 т.; после еды")}));
    EXPECT_EQ(splitDrugLine(QStringLiteral("Анальгин")), (std::pair{QStringLiteral("Анальгин"), QString()}));
}

} // namespace

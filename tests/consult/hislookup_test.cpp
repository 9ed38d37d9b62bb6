// The hospital information system lookup through ODBC, against a small SQLite database of the
// hospital's tables (the SQLite ODBC driver stands in for FreeTDS).
#include "consult/hislookup.h"
#include "error.h"
#include "hisfixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::consult;

namespace {

// Each test builds a new SQLite database of the hospital tables in its own temporary folder. The
// lookup reaches it through the settings makeHisDatabase returns.
class HisTest : public ::testing::Test {
protected:
    void SetUp() override { settings = test::makeHisDatabase(dir.path()); }
    QTemporaryDir dir;
    HisSettings settings;
};

} // namespace

TEST_F(HisTest, ByDateListsTheDaysApprovedConsultationsNewestFirst) {
    HisLookup his(settings);
    // The fixture has three consultations on 05-03, but only two are expected, without the one its
    // comment marks as approved by another physician. They are expected newest first: 15:00
    // (patient 502) before 11:30 (patient 501).
    const QList<HisRow> rows = his.byDate(QDate(2024, 5, 3));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].NOM, QStringLiteral("Смирнова"));
    EXPECT_EQ(rows[0].POL, QStringLiteral("Ж"));
    EXPECT_EQ(rows[0].CODE, QStringLiteral("J18.9"));
    // Patient 502 has no accompanying diagnosis, so CODE_S comes back as an empty string.
    EXPECT_EQ(rows[0].CODE_S, QString());
    const HisRow& r = rows[1];
    EXPECT_EQ(r.NOM + u' ' + r.PRENOM + u' ' + r.PATRONYME, QStringLiteral("Иванов Пётр Сергеевич"));
    EXPECT_EQ(r.POL, QStringLiteral("M"));
    // The age follows the fixture's expression: from 1950-03-10 to 2024-05-03 is about 74.15
    // years, cast to 74.
    EXPECT_EQ(r.VOZRAST, QStringLiteral("74 лет"));
    EXPECT_EQ(r.NUM, QStringLiteral("1234/24"));
    EXPECT_EQ(r.DEP, QStringLiteral("КАРД"));
    EXPECT_EQ(r.CODE, QStringLiteral("I10"));
    EXPECT_EQ(r.DIAGNOZ, QStringLiteral("Эссенциальная гипертензия"));
    EXPECT_EQ(r.CODE_S, QStringLiteral("E11.9"));
    EXPECT_EQ(r.DANN_E_OSMOTRA, QStringLiteral("Жалобы на головную боль"));
    EXPECT_TRUE(his.byDate(QDate(2024, 5, 4)).isEmpty());
}

TEST_F(HisTest, ByPatientListsEveryConsultationAndFillsTheEntry) {
    HisLookup his(settings);
    // Patient 501 has consultations in events 9001 and 9003, expected newest first.
    const QList<HisRow> rows = his.byPatient(QStringLiteral("501"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].NUM, QStringLiteral("1234/24"));
    EXPECT_EQ(rows[1].NUM, QStringLiteral("17/23"));
    EXPECT_EQ(rows[1].CODE, QString()); // no primary examination in that event
    // A patient key that is not a plain number is refused with Error, not run as part of the
    // query.
    EXPECT_THROW(his.byPatient(QStringLiteral("501 OR 1=1")), Error);

    const QDate day(2024, 5, 3);
    // fillFrom joins CODE and CODE_S with ", " and maps the sex to a combo item. With false as the
    // third argument it leaves rekom unset.
    EntryFill card = fillFrom(rows[0], day, false);
    EXPECT_EQ(card.fio, QStringLiteral("Иванов Пётр Сергеевич"));
    EXPECT_EQ(card.mkb, QStringLiteral("I10, E11.9"));
    EXPECT_EQ(card.sexItem, 0);
    EXPECT_EQ(card.date, day);
    EXPECT_FALSE(card.setRekom);
    // With true, the examination text goes into rekom.
    const EntryFill protocol = fillFrom(his.byDate(day)[0], day, true);
    EXPECT_EQ(protocol.mkb, QStringLiteral("J18.9")); // no accompanying diagnosis: the main code alone
    EXPECT_EQ(protocol.sexItem, 1);
    EXPECT_EQ(protocol.rekom, QStringLiteral("Кашель"));
}

// A connection that cannot open must throw Error, and the error's full text must not contain the
// PWD value.
TEST(HisLookupConnection, AFailedConnectionIsAnErrorWithoutThePassword) {
    HisSettings s;
    s.connection = QStringLiteral("DRIVER={NoSuchDriver};PWD=секрет");
    s.ageExpression = QStringLiteral("0");
    try {
        HisLookup his(s);
        // Reached only when the constructor does not throw.
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_FALSE(e.fullText().contains(QStringLiteral("секрет")));
    }
}

#include "reference/creatinineclearance.h"

#include "testhome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin;

namespace {

const QString AgeRefused = QStringLiteral("Возраст должен быть от 18 до 120 лет");
const QString WeightRefused = QStringLiteral("Вес должен быть от 20 до 300 кг");
const QString CreatinineRefused = QStringLiteral("Креатинин плазмы должен быть от 20 до 3000 мкмоль/л");

class CalculatorLimits : public test::DbTest {};

// Weight, age, creatinine: the result field's text for a man. The limits themselves are
// accepted; just beyond them, or a value no patient has, is refused with its range.
TEST_F(CalculatorLimits, ClearanceIsRefusedOutsideWhatAnAdultPatientCanHave) {
    struct Case {
        const char *weight, *age, *creatinine;
        QString text;
    };
    const Case cases[] = {
        {"70", "40", "88", QStringLiteral("97,22 мл/мин")},
        {"70", "18", "88", QStringLiteral("118,61 мл/мин")},  // 88·122·70 / (72·88)
        {"70", "120", "88", QStringLiteral("19,44 мл/мин")},  // 88·20·70 / (72·88)
        {"20", "40", "88", QStringLiteral("27,78 мл/мин")},
        {"300", "40", "88", QStringLiteral("416,67 мл/мин")},
        {"70", "40", "20", QStringLiteral("427,78 мл/мин")},
        {"70", "40", "3000", QStringLiteral("2,85 мл/мин")},
        {"70", "150", "88", AgeRefused},                      // the negative clearance of the report
        {"70", "140", "88", AgeRefused},                      // would be zero
        {"70", "120,5", "88", AgeRefused},
        {"70", "17", "88", AgeRefused},                       // a child: Schwartz, not Cockcroft-Gault
        {"70", "-40", "88", AgeRefused},
        {"19,9", "40", "88", WeightRefused},
        {"7", "40", "88", WeightRefused},
        {"700", "40", "88", WeightRefused},
        {"0", "40", "88", WeightRefused},
        {"70", "40", "1,1", CreatinineRefused},               // typed in mg/dl
        {"70", "40", "0", CreatinineRefused},
        {"70", "40", "-88", CreatinineRefused},
        {"70", "40", "3001", CreatinineRefused},
        {"7", "150", "0", AgeRefused},                        // the age is named first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.weight) + " " + c.age + " " + c.creatinine);
        const auto text = creatinineClearanceText(db(), QString::fromUtf8(c.weight), QString::fromUtf8(c.age),
                                                  QString::fromUtf8(c.creatinine), Sex::Male);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->toStdString(), c.text.toStdString());
        const bool refused = !c.text.endsWith(QStringLiteral(" мл/мин"));
        EXPECT_EQ(creatinineClearance(QString::fromUtf8(c.weight), QString::fromUtf8(c.age),
                                      QString::fromUtf8(c.creatinine), Sex::Male)
                      .has_value(),
                  !refused);
    }
    // not a number: nothing to show, the window keeps its text
    EXPECT_FALSE(creatinineClearanceText(db(), QString(), QStringLiteral("40"), QStringLiteral("88"), Sex::Male));
    EXPECT_TRUE(creatinineClearanceRefusal(QStringLiteral("abc"), QStringLiteral("150"), QStringLiteral("88")).isEmpty());
}

TEST(CalculatorCommand, RefusesImplausibleValuesWithTheRangeAndFailureCode) {
    QTemporaryDir home;
    struct Case {
        QStringList args;
        QString err;
    };
    const QList<Case> cases = {
        {{"--weight", "70", "--age", "150", "--creatinine", "88"}, AgeRefused},
        {{"--weight", "7", "--age", "40", "--creatinine", "88", "--sex", "f"}, WeightRefused},
        {{"--weight", "70", "--age", "40", "--creatinine", "1.1"}, CreatinineRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const test::CliResult r = test::runCli(home.path(), QStringList{QStringLiteral("crcl")} + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(r.err.trimmed().toStdString(), c.err.toStdString());
    }
}

} // namespace

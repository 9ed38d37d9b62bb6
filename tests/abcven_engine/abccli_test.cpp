#include "abcfixture.h"
#include "abcven/abcanalysis.h"
#include "home.h"
#include "testhome.h"

#include <QTemporaryDir>

using namespace medorin;

namespace {

class AbcCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(test::runCli(dir.path(), {"init"}).exitCode, 0);
        const QString key = Home(dir.path()).setting(conf::DataKey2);
        for (const QString& sql : test::abcFixtureStatements(key)) {
            const test::CliResult r = test::runCli(dir.path(), {"sql", sql});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
    }
    test::CliResult abc(const QStringList& args) { return test::runCli(dir.path(), QStringList{"abc"} + args); }
    QTemporaryDir dir;
};

TEST_F(AbcCliTest, PrintsRankedRows) {
    // Every release-form item has a single line, so its department and source are fixed.
    test::CliResult r = abc({"--by", "form"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"1;Цефтриаксон;Роцефин;пор. д/приг. р-ра д/ин., 1 г, №1;300.00;V;A;Хирургия;ОМС",
                           "2;Эноксапарин натрия;Клексан;р-р д/ин., 4000 анти-Ха МЕ/0,4 мл, №10;250.00;V;A;Хирургия;ОМС",
                           "3;Цефтриаксон;Цефтриаксон-КМП;пор. д/приг. р-ра д/ин., 1 г, №1;200.00;V;A;Терапия;ОМС",
                           "4;Омепразол;Омез;капс. кишечнораств., 20 мг, №30;100.00;E;A;без отделения;Бюджет",
                           "5;Цефтриаксон;Цефтриаксон-КМП;пор. д/приг. р-ра д/ин., 2 г, №1;100.00;V;B;Хирургия;Бюджет",
                           "6;Метамизол натрия;Анальгин;таб., 500 мг, №10;30.00;N;C;Терапия;ОМС",
                           "7;Аскорбиновая кислота;Аскорбиновая кислота;драже, 50 мг, №200;20.00;N;C;без отделения;Бюджет"}));

    r = abc({"--by", "form", "--from", "2024-01-01", "--to", "2024-12-31", "--dep", "Хирургия", "--fin", "ОМС"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"1;Цефтриаксон;Роцефин;пор. д/приг. р-ра д/ин., 1 г, №1;300.00;V;A;Хирургия;ОМС",
                           "2;Эноксапарин натрия;Клексан;р-р д/ин., 4000 анти-Ха МЕ/0,4 мл, №10;250.00;V;A;Хирургия;ОМС"}));

    r = abc({"--by", "atx", "--level", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList codes;
    for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts))
        codes << line.split(u';').mid(0, 7).join(u';');
    EXPECT_EQ(codes, (QStringList{"1;J01;;;600.00;V;A", "2;B01;;;250.00;V;A", "3;A02;;;100.00;E;B",
                                  "4;N02;;;30.00;N;C", "5;;;;20.00;N;C"}));
}

TEST_F(AbcCliTest, RefusesIncompleteRequests) {
    struct Case {
        QStringList args;
        QString err;
    };
    const std::vector<Case> cases = {
        {{"--by", "atx"}, abcven::kChooseAtxLevel},
        {{"--by", "atx", "--level", "6"}, "Уровень АТХ"},
        {{"--by", "inn"}, "--by mnn|torg|form|atx"},
        {{"--by", "mnn", "--from", "2024-01-01"}, "обе даты"},
        {{"--by", "mnn", "--from", "01.01.2024", "--to", "2024-12-31"}, "обе даты"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const test::CliResult r = abc(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

} // namespace

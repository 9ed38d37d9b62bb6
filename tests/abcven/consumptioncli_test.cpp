// medorin-cli consumption add / list: the entry window's save with its checks and texts.
#include "testhome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin::test;

namespace {

QStringList addArgs(const QString& qty, const QString& price, const QString& ven, const QString& date) {
    QStringList a{QStringLiteral("consumption"), QStringLiteral("add"), QStringLiteral("--inn"), QStringLiteral("Амоксициллин"),
                  QStringLiteral("--trade"), QStringLiteral("Флемоксин"), QStringLiteral("--form"),
                  QStringLiteral("р-р 0,9%10 мл"), QStringLiteral("--qty"), qty, QStringLiteral("--price"), price,
                  QStringLiteral("--atx"), QStringLiteral("J01CA04"), QStringLiteral("--fin"), QStringLiteral("Бюджет")};
    if (!ven.isEmpty()) a << QStringLiteral("--ven") << ven;
    if (!date.isEmpty()) a << QStringLiteral("--date") << date;
    return a;
}

} // namespace

TEST(ConsumptionCommand, AddsWithTheEntryChecksAndListsByPeriod) {
    QTemporaryDir home;
    const CliResult first = runCli(home.path(), addArgs(QStringLiteral("3"), QStringLiteral("12,50"), QStringLiteral("V"),
                                                        QStringLiteral("2024-08-05")));
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, QStringLiteral("1\n"));
    // the checks and their texts
    const struct {
        QString qty, price, ven, text;
    } refused[] = {
        {QString(), QStringLiteral("1"), QStringLiteral("V"), QStringLiteral("В поле КОЛИЧЕСТВО ничего не введено!")},
        {QStringLiteral("1"), QString(), QStringLiteral("V"), QStringLiteral("В поле ЦЕНА ничего не введено!")},
        {QStringLiteral("2,5"), QStringLiteral("1"), QStringLiteral("V"), QStringLiteral("В поле КОЛИЧЕСТВО не число!")},
        {QStringLiteral("1"), QStringLiteral("дорого"), QStringLiteral("V"), QStringLiteral("В поле ЦЕНА не число!")},
        {QStringLiteral("1"), QStringLiteral("1"), QString(), QStringLiteral("Нет категории VEN")},
    };
    for (const auto& r : refused) {
        // (an empty VEN box differs from the stored V: the VEN question comes first, answered yes)
        const CliResult out = runCli(home.path(), addArgs(r.qty, r.price, r.ven, {}), "да\n");
        EXPECT_EQ(out.exitCode, 2);
        EXPECT_TRUE(out.err.endsWith(r.text + u'\n')) << out.err.toStdString();
    }
    // another VEN for the same INN asks first; "нет" stores nothing, "да" stores the line
    QStringList conflicting = addArgs(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("E"), QStringLiteral("2024-09-01"));
    EXPECT_EQ(runCli(home.path(), conflicting, "нет\n").exitCode, 2);
    const CliResult yes = runCli(home.path(), conflicting, "да\n");
    EXPECT_EQ(yes.out, QStringLiteral("2\n"));
    EXPECT_TRUE(yes.err.contains(QStringLiteral("Ранее у этого МНН (Амоксициллин) было значение VEN равное V")));

    const QString line1 = QStringLiteral("1;Амоксициллин;Флемоксин;р-р 0,9%10 мл;3;12.5;V;J01CA04;без отделения;2024-08-05;Бюджет");
    const QString line2 = QStringLiteral("2;Амоксициллин;Флемоксин;р-р 0,9%10 мл;1;2;E;J01CA04;без отделения;2024-09-01;Бюджет");
    EXPECT_EQ(runCli(home.path(), {QStringLiteral("consumption"), QStringLiteral("list")}).out,
              line1 + u'\n' + line2 + u'\n');
    EXPECT_EQ(runCli(home.path(), {QStringLiteral("consumption"), QStringLiteral("list"), QStringLiteral("--from"),
                                   QStringLiteral("2024-09-01"), QStringLiteral("--to"), QStringLiteral("2024-12-31")})
                  .out,
              line2 + u'\n');
    EXPECT_EQ(runCli(home.path(), {QStringLiteral("consumption"), QStringLiteral("list"), QStringLiteral("--from"),
                                   QStringLiteral("2024-09-01")})
                  .exitCode,
              2);
}

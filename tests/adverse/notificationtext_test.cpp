// The stored text forms: tagged names, partial dates, the age text, list codes.
#include "adverse/notificationtext.h"

#include <gtest/gtest.h>

using namespace medorin::adverse;

TEST(NotificationText, TaggedNamesReadBackAsNames) {
    EXPECT_EQ(taggedName(QStringLiteral("12"), QStringLiteral("Анальгин")), QStringLiteral("12$ Анальгин"));
    EXPECT_EQ(taggedName(QString(), QStringLiteral("Нет в словаре")), QStringLiteral("$ Нет в словаре"));
    const std::pair<const char*, const char*> cases[] = {
        {"12$ Анальгин", "Анальгин"}, {"$ Нет в словаре", "Нет в словаре"}, {"7$ Цена $ 5$   Препарат", "Препарат"},
        {"Без метки", "Без метки"},   {"$", ""}};
    for (const auto& [stored, name] : cases)
        EXPECT_EQ(untaggedName(QString::fromUtf8(stored)), QString::fromUtf8(name)) << stored;
}

TEST(NotificationText, PartialDatesBothWays) {
    struct Case {
        DateParts parts;
        const char* text;
    };
    const Case cases[] = {
        {{"5", "Март", "2012"}, "05-03-2012"},
        {{"31", "Декабрь", "2009"}, "31-12-2009"},
        {{"--", "--", "--"}, "--------"},
        {{"--", "Май", "2010"}, "---05-2010"},
        {{"7", "--", "--"}, "07------"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(partialDateText(c.parts), QString::fromUtf8(c.text));
        EXPECT_EQ(partialDateParts(QString::fromUtf8(c.text)), c.parts) << c.text;
    }
    // a date open in all three parts reads back as "--" everywhere; so does a short or odd text
    EXPECT_EQ(partialDateParts(QString()), DateParts{});
    EXPECT_EQ(partialDateParts(QStringLiteral("xx-13-12")), DateParts{});
}

TEST(NotificationText, AgeTextCountsWholeDaysAsADateAfterYearOne) {
    struct Case {
        QDate born;
        QDateTime saved;
        const char* age;
    };
    const Case cases[] = {
        {{1977, 1, 1}, {{2012, 3, 5}, {10, 0}}, "35;2;4;"},
        {{2010, 3, 5}, {{2011, 3, 5}, {0, 0, 1}}, "1;0;0;"},  // 365 days
        {{2011, 3, 5}, {{2012, 3, 5}, {9, 15}}, "1;0;1;"},    // 366 days
        {{2012, 3, 5}, {{2012, 3, 5}, {18, 0}}, "0;0;0;"},    // the day of birth
        {{2010, 3, 5}, {{2011, 3, 5}, {0, 0}}, "0;11;30;"},  // exactly midnight: one day less
    };
    for (const Case& c : cases) EXPECT_EQ(ageText(c.born, c.saved), QString::fromUtf8(c.age)) << c.age;
}

TEST(NotificationText, CodesSelectListPositions) {
    EXPECT_EQ(codeToIndex(QStringLiteral("1"), 9), 0);
    EXPECT_EQ(codeToIndex(QStringLiteral("9"), 9), 8);
    for (const char* none : {"0", "", "abc", "10"}) EXPECT_EQ(codeToIndex(QString::fromUtf8(none), 9), -1) << none;
    EXPECT_EQ(routeTexts().size(), 34);
    EXPECT_EQ(routeTexts().last(), QStringLiteral("электрофрез "));
    EXPECT_EQ(concomitantRouteTexts().last(), QStringLiteral("электрофрез"));
    EXPECT_EQ(outcomeTexts()[2], QStringLiteral("Состояние без динимики"));
}

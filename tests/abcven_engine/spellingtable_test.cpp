#include "abcven/spellingtable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace medorin;
using namespace medorin::abcven;

namespace {

std::vector<Db::Cell> cellsOf(const std::vector<const char*>& texts) {
    std::vector<Db::Cell> cells;
    for (const char* t : texts) {
        Db::Cell c;
        c.null = t == nullptr;
        c.text = t;
        c.length = t ? std::strlen(t) : 0;
        cells.push_back(c);
    }
    return cells;
}

// Spellings whose hashes collide, whole or in the slot they aim at, stay apart; the cells' bounds
// count (the same bytes split differently are another spelling), NULL and empty are one.
TEST(SpellingTable, CollidingHashesAndShiftedBoundsStayApart) {
    SpellingTable table(2);
    const auto a = cellsOf({"Цефтриаксон", "Роцефин"}), b = cellsOf({"Цефтриаксо", "нРоцефин"}),
               c = cellsOf({"Омепразол", nullptr}), c2 = cellsOf({"Омепразол", ""});
    const std::uint64_t same = 0x1234567890ABCDEFull;
    EXPECT_EQ(table.find(a.data(), same), SpellingTable::kNone);
    ASSERT_TRUE(table.insert(a.data(), same, 7));
    EXPECT_EQ(table.find(b.data(), same), SpellingTable::kNone);
    ASSERT_TRUE(table.insert(b.data(), same, 8));
    ASSERT_TRUE(table.insert(c.data(), same, 9));
    EXPECT_EQ(table.find(a.data(), same), 7u);
    EXPECT_EQ(table.find(b.data(), same), 8u);
    EXPECT_EQ(table.find(c2.data(), same), 9u);
    EXPECT_NE(SpellingTable::hashOf(a.data(), 2), SpellingTable::hashOf(b.data(), 2));
    EXPECT_EQ(SpellingTable::hashOf(c.data(), 2), SpellingTable::hashOf(c2.data(), 2));
}

// Many spellings, all aimed at one slot and then at few, through several growths of the table:
// each is found as its own item afterwards.
TEST(SpellingTable, FindsEverySpellingAfterGrowing) {
    SpellingTable table(1);
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) texts.push_back("Форма " + std::to_string(i) + std::string(size_t(i % 300), ' '));
    const auto hashFor = [&](int i) {
        const Db::Cell cell{false, false, 0, texts[size_t(i)].data(), texts[size_t(i)].size()};
        return i < 300 ? 42ull : SpellingTable::hashOf(&cell, 1) & ~0xFFull; // low bits shared
    };
    for (int i = 0; i < int(texts.size()); ++i) {
        const Db::Cell cell{false, false, 0, texts[size_t(i)].data(), texts[size_t(i)].size()};
        ASSERT_EQ(table.find(&cell, hashFor(i)), SpellingTable::kNone) << i;
        ASSERT_TRUE(table.insert(&cell, hashFor(i), std::uint32_t(i)));
    }
    int wrong = 0;
    for (int i = 0; i < int(texts.size()); ++i) {
        const Db::Cell cell{false, false, 0, texts[size_t(i)].data(), texts[size_t(i)].size()};
        if (table.find(&cell, hashFor(i)) != std::uint32_t(i)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// Each spelling keeps its own running sum, refused (and left as it was) where it would overflow;
// every spelling is visited with its item and sum, also after the table grew.
TEST(SpellingTable, SumsEachSpellingAndRefusesOverflow) {
    SpellingTable table(1);
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) texts.push_back("МНН " + std::to_string(i));
    std::vector<std::uint32_t> entries;
    for (int i = 0; i < int(texts.size()); ++i) {
        const Db::Cell cell{false, false, 0, texts[size_t(i)].data(), texts[size_t(i)].size()};
        std::uint32_t entry = 0;
        ASSERT_TRUE(table.insert(&cell, SpellingTable::hashOf(&cell, 1), std::uint32_t(i % 7), &entry));
        entries.push_back(entry);
    }
    const SpellingTable::Sum most = SpellingTable::Sum(~static_cast<unsigned __int128>(0) >> 1);
    for (int i = 0; i < int(texts.size()); ++i) {
        const Db::Cell cell{false, false, 0, texts[size_t(i)].data(), texts[size_t(i)].size()};
        std::uint32_t entry = 0;
        ASSERT_EQ(table.find(&cell, SpellingTable::hashOf(&cell, 1), &entry), std::uint32_t(i % 7));
        ASSERT_EQ(entry, entries[size_t(i)]);
        EXPECT_TRUE(table.add(entry, i));
        EXPECT_TRUE(table.add(entry, -2 * SpellingTable::Sum(i)));
        if (i == 4999) {
            EXPECT_TRUE(table.add(entry, most));         // most - 4999
            EXPECT_FALSE(table.add(entry, 5000));        // would pass the largest sum
            EXPECT_TRUE(table.add(entry, 4999));         // the refused amount left nothing behind
            EXPECT_FALSE(table.add(entry, 1));
        }
    }
    std::vector<SpellingTable::Sum> byItem(7);
    int seen = 0;
    table.forEach([&](std::uint32_t item, SpellingTable::Sum sum) {
        ASSERT_LT(item, 7u);
        byItem[item] += sum;
        ++seen;
    });
    EXPECT_EQ(seen, 5000);
    std::vector<SpellingTable::Sum> expected(7);
    for (int i = 0; i < 5000; ++i) expected[size_t(i % 7)] -= i;
    expected[4999 % 7] += most;
    expected[4999 % 7] += 4999;
    EXPECT_TRUE(byItem == expected);
}

} // namespace

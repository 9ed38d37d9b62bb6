/*
 * Tests the interaction checker against small tables written into vzaumod2 and p450_1, each text
 * cell encoded with the default data key, and against the delivered tables. The fixture loads rows
 * in a chosen order, then a checker is built and driven through names, add and calculate. The add
 * helper records every question and warning the checker raises. Later tests compare the in-memory
 * search, the cached index and the client-side paths with one query per pair and the server's own
 * paths. The delivered rows are checked for the invariants the search depends on, and the
 * command-line front end is run in a temporary home.
 */
#include "interactions/interactionchecker.h"
#include "interactions/typednames.h"

#include "db/sqltext.h"
#include "home.h"
#include "testhome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace medorin;
using namespace medorin::interactions;

namespace {

// The rule of 71 hyphens that frames each P450 section title in the expected output.
const QString Dashes = QString(71, u'-');

// The pair section: the leading "- " lines of a result.
QStringList pairSection(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) {
        // Stops at the first line not starting with "- ", such as the blank line before the notes.
        // P450 detail lines begin with spaces, so they never count as pair lines.
        if (!line.startsWith(QStringLiteral("- "))) break;
        out << line;
    }
    return out;
}

// A small table in a known stored order, and the questions the adding steps asked.
class InteractionCheckerTest : public test::DbTest {
protected:
    // Bound to every ENCODE and DECODE, so the stored cells decode to the same text the checker
    // reads.
    QString key() const { return Home::defaultSetting(conf::DataKey1); }

    // rows of mnn1, mnn2, effect, pole4 in stored order
    void useTable(const QList<QStringList>& rows) {
        QStringList values;
        const QString k = key();
        for (const QStringList& r : rows)
            values << bindSql(QStringLiteral("(ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?))"),
                              {r[0], k, r[1], k, r[2], k, r[3], k});
        db().runScript(QStringLiteral("DELETE FROM vzaumod2; ALTER TABLE vzaumod2 AUTO_INCREMENT = 1; "
                                 "INSERT INTO vzaumod2 (mnn1, mnn2, effect, pole4) VALUES ") +
                  values.join(u','));
    }
    // rows of LS, metabol, inhibitor, inductor, inf, inf_text
    void useP450(const QList<QStringList>& rows) {
        // Only LS is encoded here; the isoenzyme, flag and note columns are stored as plain text.
        QStringList values;
        for (const QStringList& r : rows)
            values << bindSql(QStringLiteral("(ENCODE(?, ?), ?, ?, ?, ?, ?)"), {r[0], key(), r[1], r[2], r[3], r[4], r[5]});
        db().exec(QStringLiteral("DELETE FROM p450_1"));
        // An INSERT with no value tuples is invalid SQL, so useP450({}) only empties the table.
        if (!values.isEmpty())
            db().exec(QStringLiteral("INSERT INTO p450_1 (LS, metabol, inhibitor, inductor, inf, inf_text) VALUES ") +
                      values.join(u','));
    }
    // Rows cover two Варфарин/Амиодарон rows in the same order, a pair stored in one order only, a
    // name that is a prefix of a longer one, and rows for synonyms ("*"), analogues ("@"), groups
    // ("$") and notes ("-" with pole4 "*").
    void useFixture() {
        useTable({
            {"Варфарин", "Амиодарон", "ВА первая", ""},
            {"Амиодарон", "Варфарин", "АВ", ""},
            {"Варфарин", "Амиодарон", "ВА вторая", ""},
            {"Дигоксин", "Верапамил", "только в одном порядке", ""},
            {"Варфарин", "НПВС (неселективные)", "ВН", ""},
            {"НПВС (неселективные)", "Варфарин", "НВ", ""},
            {"Кордарон", "*", "", "Амиодарон"},
            {"Аминофиллин", "@", "", "Теофиллин"},
            {"Теофиллин", "$", "", "Ксантины"},
            {"Ксантины", "Ципрофлоксацин", "КЦ", ""},
            {"Ципрофлоксацин", "Ксантины", "ЦК", ""},
            {"Ибупрофен", "$", "", "НПВС"},
            {"Ибупрофен", "$", "", "Обезболивающие"},
            {"НПВС", "Варфарин", "группа с варфарином", ""},
            {"Варфарин", "-", "заметка о варфарине", "*"},
            {"Варфарин", "-", "вторая заметка", "*"},
        });
    }

    // The answers are captured by value and consumed in order by the mutable lambda; once they run
    // out, every question is answered yes. The search text "поиск" is what a failed add hands
    // back.
    AddResult add(InteractionChecker& c, const QStringList& list, const QString& selected, QList<bool> answers = {}) {
        asked.clear();
        warned.clear();
        return c.add(list, QStringLiteral("поиск"), selected,
                     {[&, answers](const QString& q) mutable {
                          asked << q;
                          return answers.isEmpty() ? true : answers.takeFirst();
                      },
                      [&](const QString& w) { warned << w; }});
    }
    // Filled by the prompt callbacks during the latest add call only.
    QStringList asked, warned;
};

TEST_F(InteractionCheckerTest, NamesAreDistinctAlphabeticalAndFilteredByPrefixInAnyCase) {
    useFixture();
    InteractionChecker c(db(), key());
    // Only mnn1 values appear, sorted. "Обезболивающие" exists only as a group target in pole4, so
    // it is missing here even though add accepts it.
    EXPECT_EQ(c.names(), (QStringList{"Аминофиллин", "Амиодарон", "Варфарин", "Дигоксин", "Ибупрофен", "Кордарон",
                                      "Ксантины", "НПВС", "НПВС (неселективные)", "Теофиллин", "Ципрофлоксацин"}));
    EXPECT_EQ(c.namesBeginningWith(QStringLiteral("нпвс")), (QStringList{"НПВС", "НПВС (неселективные)"}));
    EXPECT_TRUE(c.namesBeginningWith(QStringLiteral("Нет такого")).isEmpty());
}

TEST_F(InteractionCheckerTest, AddingFollowsSynonymAnalogueGroupAndExistenceSteps) {
    useFixture();
    InteractionChecker c(db(), key());
    struct Case {
        const char* what;
        QStringList list;
        QString selected;
        QList<bool> answers;
        QStringList expectedList;
        QStringList expectedQuestions;
        bool added;
        QString search;
    };
    const QString synonymQ = QStringLiteral("Данный препарат представлен в базе как: Амиодарон. Исправить?");
    const QString analogueQ = QStringLiteral("Взаимодействие этого препарата сходно с препаратом: Теофиллин. "
                                             "Использовать это?\r\nОбратите внимание на то, что в результатах, "
                                             "будут оба препарата!");
    // Adding Ибупрофен brings all its groups. Adding Варфарин to a list that already holds
    // Ибупрофен brings only НПВС, the first stored group of the listed entry. The resulting list
    // is always sorted by name.
    const Case cases[] = {
        {"synonym accepted", {}, "Кордарон", {true}, {"Амиодарон"}, {synonymQ}, true, ""},
        {"synonym refused", {}, "Кордарон", {false}, {"Кордарон"}, {synonymQ}, true, ""},
        {"analogue accepted brings the analogue and its group", {}, "Аминофиллин", {true},
         {"Аминофиллин", "Ксантины", "Теофиллин"}, {analogueQ}, true, ""},
        {"analogue refused", {}, "Аминофиллин", {false}, {"Аминофиллин"}, {analogueQ}, true, ""},
        {"every group of the drug", {}, "Ибупрофен", {}, {"Ибупрофен", "НПВС", "Обезболивающие"}, {}, true, ""},
        {"first group of an entry already listed", {"Ибупрофен"}, "Варфарин", {}, {"Варфарин", "Ибупрофен", "НПВС"},
         {}, true, ""},
        {"twice added stays once, list in name order", {"Варфарин", "Амиодарон"}, "Варфарин", {},
         {"Амиодарон", "Варфарин"}, {}, true, ""},
        {"found only as a group name", {}, "Обезболивающие", {}, {"Обезболивающие"}, {}, true, ""},
        {"unknown name", {"Варфарин"}, "Парацетамол", {}, {"Варфарин"}, {}, false, "поиск"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const AddResult r = add(c, k.list, k.selected, k.answers);
        EXPECT_EQ(r.list, k.expectedList);
        EXPECT_EQ(asked, k.expectedQuestions);
        EXPECT_EQ(r.added, k.added);
        EXPECT_EQ(r.searchText, k.search);
        // NotInBaseWarning is expected exactly when the add fails, and nothing is warned
        // otherwise.
        EXPECT_EQ(warned, k.added ? QStringList() : QStringList{NotInBaseWarning});
    }
}

TEST_F(InteractionCheckerTest, NothingSelectedChangesNothing) {
    useFixture();
    InteractionChecker c(db(), key());
    const AddResult r = add(c, {"Варфарин", "Амиодарон"}, QString());
    // With no selection the list comes back untouched, not even re-sorted.
    EXPECT_EQ(r.list, (QStringList{"Варфарин", "Амиодарон"}));
    EXPECT_TRUE(asked.isEmpty() && warned.isEmpty());
}

TEST_F(InteractionCheckerTest, PairsTakeTheFirstStoredRowByContainmentAndOnlyInListOrder) {
    useFixture();
    // An empty P450 table keeps the P450 section out of calculate, so only pair lines and notes
    // remain.
    useP450({});
    InteractionChecker c(db(), key());
    struct Case {
        QStringList list;
        QStringList expected;
    };
    const Case cases[] = {
        // first matching row in stored order, upper entry as mnn1
        {{"Амиодарон", "Варфарин"}, {"- Амиодарон + Варфарин => АВ"}},
        {{"Варфарин", "Амиодарон"}, {"- Варфарин + Амиодарон => ВА первая"}},
        // stored only with the later entry first: not found
        {{"Верапамил", "Дигоксин"}, {}},
        // an entry inside a longer name finds that name's rows (and the exact group too)
        {{"НПВС", "Варфарин"}, {"- НПВС (неселективные) + Варфарин => НВ"}},
        {{"Варфарин", "НПВС"}, {"- Варфарин + НПВС (неселективные) => ВН"}},
        {{"Ксантины", "Теофиллин", "Ципрофлоксацин"}, {"- Ксантины + Ципрофлоксацин => КЦ"}},
        // the marker rows stay out of the pair search
        {{"Кордарон", "Ибупрофен", "Аминофиллин"}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.list.join(u',').toStdString());
        // Both the in-memory calculation and the per-pair query path must give the same pair
        // lines.
        EXPECT_EQ(pairSection(c.calculate(k.list)), k.expected);
        EXPECT_EQ(c.pairLinesByQueries(k.list), k.expected);
    }
}

TEST_F(InteractionCheckerTest, EmptyAndOneDrugListsGiveOnlyNotesAndP450) {
    useFixture();
    useP450({{"Варфарин", "CYP2C9", "-", "-", "1", "заметка"}});
    InteractionChecker c(db(), key());
    EXPECT_EQ(c.calculate({}), QStringList());
    // The p450_v working table stays empty when there is nothing to calculate.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM p450_v")), QStringLiteral("0"));
    // the first note row, whose mnn1 begins with the entry
    EXPECT_EQ(c.calculate({"Варфарин"}), (QStringList{"", "Обратите внимание: заметка о варфарине"}));
    // Notes match by prefix of mnn1, so the partial "Варф" still finds the Варфарин note.
    EXPECT_EQ(c.calculate({"Варф"}), (QStringList{"", "Обратите внимание: заметка о варфарине"}));
    // Дигоксин has no note rows and no P450 row, so the result is completely empty.
    EXPECT_EQ(c.calculate({"Дигоксин"}), QStringList());
}

TEST_F(InteractionCheckerTest, P450CommentsAndNotes) {
    useFixture();
    useP450({
        {"Кларитромицин", "CYP3A4", "CYP3A4", "-", "1", "нота К"},
        {"Симвастатин", "CYP3A4", "-", "-", "1", "нота С"},
        {"Рифампицин", "-", "-", "CYP3A4, CYP2C9", "1", "нота Р"},
        {"Варфарин", "CYP2C9, CYP3A4", "-", "-", "0", ""},
        {"Флуконазол", "-", "cyp2c9,  ,CYP3A4", "-", "0", ""},
    });
    InteractionChecker c(db(), key());
    // a drug inhibiting its own isoenzyme gets no comment from itself
    EXPECT_EQ(c.calculate({"Кларитромицин"}), QStringList());

    // Each effect line is indented eight spaces. The isoenzyme is written as it appears in the
    // source cell (see "cyp2c9"), and the drug name is lower-cased.
    const QString up = QStringLiteral("        - повышение концентрации (ингибирование изофермента %1 препаратом %2)");
    const QString down = QStringLiteral("        - понижение концентрации (индуцирование изофермента %1 препаратом %2)");
    const QStringList expected = {
        "- Варфарин + Амиодарон => ВА первая",
        "",
        "Обратите внимание: заметка о варфарине",
        " ",
        Dashes,
        "Взаимодействия на уровне цитохрома P450.",
        Dashes,
        "варфарин",
        up.arg("CYP3A4", "кларитромицин"),
        up.arg("cyp2c9", "флуконазол"), // the walk stops at the blank piece before CYP3A4
        down.arg("CYP3A4", "рифампицин"),
        down.arg("CYP2C9", "рифампицин"),
        "кларитромицин",
        down.arg("CYP3A4", "рифампицин"),
        "симвастатин",
        up.arg("CYP3A4", "кларитромицин"),
        down.arg("CYP3A4", "рифампицин"),
        " ",
        Dashes,
        "Особенности взаимодействия на уровне цитохрома P450.",
        Dashes,
        "Кларитромицин:   нота К",
        "Симвастатин:   нота С",
    };
    // Only rows whose inf flag is "1" reach the features section. That is why Варфарин and
    // Флуконазол have no entry there, although they act in the section above.
    EXPECT_EQ(c.calculate({"Варфарин", "Амиодарон", "Кларитромицин", "Рифампицин", "Симвастатин", "Флуконазол"}),
              expected);
    // the working table holds the calculation: names in lower case, flags and comments
    const ResultSet rs = db().query(QStringLiteral("SELECT LS, koment1_0, koment FROM p450_v ORDER BY id"));
    // The five rows are ordered by id. In this order рифампицин, at index 2, is flagged 0, and the
    // row at index 3 carries an inhibition comment with a leading space.
    ASSERT_EQ(rs.size(), 5);
    EXPECT_EQ(rs[0].text(0), QStringLiteral("варфарин"));
    EXPECT_EQ(rs[2].text(0) + rs[2].text(1), QStringLiteral("рифампицин0"));
    EXPECT_EQ(rs[3].text(1), QStringLiteral("1"));
    EXPECT_TRUE(rs[3].text(2).startsWith(QStringLiteral(" повышение концентрации (ингибирование")));
}

TEST_F(InteractionCheckerTest, IndexIsReadAgainOnlyWhenTheTableChanges) {
    useFixture();
    useP450({});
    InteractionChecker c(db(), key());
    const QStringList list = {"Амиодарон", "Верапамил", "Дигоксин"};
    EXPECT_EQ(c.calculate(list), (QStringList{}));
    c.calculate(list);
    // The second calculate on an unchanged table reuses the index, so the count stays at one.
    EXPECT_EQ(c.indexBuilds(), 1);

    db().exec(QStringLiteral("INSERT INTO vzaumod2 (mnn1, mnn2, effect, pole4) VALUES (ENCODE(\"Амиодарон\", ?), "
                             "ENCODE(\"Дигоксин\", ?), ENCODE(\"новая\", ?), \"\")"),
              {key(), key(), key()});
    EXPECT_EQ(c.calculate(list), (QStringList{"- Амиодарон + Дигоксин => новая"}));
    // A new row changes the table, so the next calculate rebuilds the index and finds the row.
    EXPECT_EQ(c.indexBuilds(), 2);

    // a table recreated without the live checksum is still watched
    db().exec(QStringLiteral("ALTER TABLE vzaumod2 CHECKSUM=0"));
    // This calculate absorbs whatever the ALTER itself changed, so the UPDATE below is the only
    // change the final calculate has to notice.
    c.calculate(list);
    db().exec(QStringLiteral("UPDATE vzaumod2 SET effect = ENCODE(\"изменённая\", ?) WHERE effect = ENCODE(\"новая\", ?)"),
              {key(), key()});
    EXPECT_EQ(c.calculate(list), (QStringList{"- Амиодарон + Дигоксин => изменённая"}));
}

// The delivered table: the in-memory search gives exactly the lines of one query per pair.
TEST_F(InteractionCheckerTest, DeliveredTableSearchAgreesWithOneQueryPerPair) {
    InteractionChecker c(db(), key());
    const QStringList names = c.names();
    ASSERT_GT(names.size(), 300);
    quint32 seed = 12345;
    // A linear congruential step from a fixed seed keeps every run identical. Shifting by 8 drops
    // the low bits, which cycle with short periods in such generators.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, int((seed >> 8) % quint32(names.size())); };
    for (int round = 0; round < 12; ++round) {
        QStringList list;
        while (list.size() < 3 + round) list << names[next()];
        list << QStringLiteral("Статины") << QStringLiteral("Антагонисты витамина К");
        SCOPED_TRACE(list.join(u',').toStdString());
        EXPECT_EQ(pairSection(c.calculate(list)), c.pairLinesByQueries(list));
    }
    // All twelve rounds use one index, because the table never changes.
    EXPECT_EQ(c.indexBuilds(), 1);
}

// The in-memory paths (cells decoded in the program, the list sorted by the collation's weights,
// one checksum for a run of adds) give what the server's own paths give, on the delivered table
// with rows added that stress them: names equal but for case or trailing blanks, Ё and Е, quotes,
// one name inside another, and lists built by adding names the way the window and the command do.
TEST_F(InteractionCheckerTest, InMemoryPathsAgreeWithTheServerPaths) {
    const QString k = key();
    QStringList values;
    const QList<QStringList> extra = {
        {"Ёлочный экстракт", "Варфарин", "ёлка", ""},      {"Варфарин", "Ёлочный экстракт", "ёлка-2", ""},
        {"елочный экстракт", "$", "", "Группа \"Е\""},     {"Ёлочный экстракт", "$", "", "Группа 'Ё'"},
        {"Группа 'Ё'", "Варфарин", "гр", ""},               {"Варфарин", "Группа 'Ё'", "гр-2", ""},
        {"Варфарин ", "-", "пробел в конце", "*"},          {"варфарин", "*", "", "Варфарин"},
        {"Кислота", "-", "одна кислота", "*"},              {"Кислота ацетилсалициловая", "Варфарин", "АСК", ""},
        {"Варфарин", "Кислота ацетилсалициловая", "АСК-2", ""},
    };
    for (const QStringList& r : extra)
        values << bindSql(QStringLiteral("(ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?))"),
                          {r[0], k, r[1], k, r[2], k, r[3], k});
    // These rows are appended after the delivered rows, so they come last in stored order.
    db().exec(QStringLiteral("INSERT INTO vzaumod2 (mnn1, mnn2, effect, pole4) VALUES ") + values.join(u','));

    InteractionChecker fast(db(), k), server(db(), k);
    // This switches the second checker to the server's own decoding, sorting and checksum paths,
    // for comparison.
    server.useServerPaths(true);
    const QStringList names = fast.names();
    ASSERT_EQ(names, server.names());
    const AddPrompts yes{[](const QString&) { return true; }, [](const QString&) {}};
    const AddPrompts no{[](const QString&) { return false; }, [](const QString&) {}};
    quint32 seed = 777;
    auto next = [&](int size) { return seed = seed * 1103515245u + 12345u, int((seed >> 8) % quint32(size)); };
    const QStringList chosen{"Ёлочный экстракт", "елочный экстракт", "варфарин", "Варфарин ", "Кислота", "Кордарон"};
    for (int round = 0; round < 10; ++round) {
        // For example, round 5 takes mid(2, 3), which gives варфарин, "Варфарин " and Кислота. It
        // is then padded with random names to 8 + 2·round entries.
        QStringList typed = chosen.mid(round % 3, 2 + round % 4);
        while (typed.size() < 8 + round * 2) typed << names[next(int(names.size()))];
        SCOPED_TRACE(typed.join(u',').toStdString());
        // Odd rounds answer every question yes and even rounds answer no, so both branches of the
        // synonym and analogue steps get compared.
        const AddPrompts& answer = round % 2 ? yes : no;
        const TypedNamesCheck a = checkTypedNames(fast, typed, answer), b = checkTypedNames(server, typed, answer);
        EXPECT_EQ(a.list, b.list);
        EXPECT_EQ(a.lines, b.lines);
        EXPECT_EQ(a.notInBase, b.notInBase);
        // the same list with names as typed, case variants and blanks kept
        EXPECT_EQ(fast.calculate(typed), server.calculate(typed));
        AddResult fa{{}, {}, false}, sa{{}, {}, false};
        for (const QString& name : typed) {
            fa = fast.add(fa.list, QStringLiteral("поиск"), name, answer);
            sa = server.add(sa.list, QStringLiteral("поиск"), name, answer);
            // Each add builds on the previous list, so the check stops at the first divergence;
            // later steps would only compare different inputs.
            ASSERT_EQ(fa.list, sa.list);
            EXPECT_EQ(fa.searchText, sa.searchText);
            EXPECT_EQ(fa.added, sa.added);
        }
    }
    // Many adds and calculations across ten rounds cost only one index build.
    EXPECT_EQ(fast.indexBuilds(), 1);
}

// The delivered rows keep the promises the search relies on.
TEST_F(InteractionCheckerTest, DeliveredDataIsConsistent) {
    // each "%1" stands for the bound data key
    auto count = [&](QString sql) {
        QList<SqlValue> keys;
        // Each "%1" becomes a placeholder with its own key bound. The search restarts from the
        // beginning because the replaced text shifts the positions.
        for (qsizetype at = sql.indexOf(QStringLiteral("%1")); at >= 0; at = sql.indexOf(QStringLiteral("%1"))) {
            sql.replace(at, 2, u'?');
            keys << key();
        }
        return db().scalar(bindSql(sql, keys)).toInt();
    };
    // every interaction in both orders
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vzaumod2 a WHERE DECODE(a.pole4, %1) = '' AND NOT EXISTS "
                                   "(SELECT 1 FROM vzaumod2 b WHERE b.mnn1 = a.mnn2 AND b.mnn2 = a.mnn1)")),
              0);
    // synonym, analogue and group targets are names of the table
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vzaumod2 a WHERE DECODE(a.mnn2, %1) IN ('*', '@') AND NOT "
                                   "EXISTS (SELECT 1 FROM vzaumod2 b WHERE b.mnn1 = a.pole4)")),
              0);
    // Lower bounds on distinct interacting names and on each marker kind guard against a table
    // that is truncated or empty.
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(DISTINCT mnn1) FROM vzaumod2 WHERE DECODE(pole4, %1) = ''")), 150);
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM vzaumod2 WHERE DECODE(mnn2, %1) = '*'")), 50);
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM vzaumod2 WHERE DECODE(mnn2, %1) = '@'")), 10);
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM vzaumod2 WHERE DECODE(pole4, %1) = '*'")), 20);
    // P450: at least 100 drugs, each one the user can add
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM p450_1")), 100);
    // Every P450 drug must also be an mnn1 of the interaction table, or the user could never add
    // it to a list.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM p450_1 p WHERE NOT EXISTS (SELECT 1 FROM vzaumod2 v WHERE "
                                   "v.mnn1 = p.LS)")),
              0);
}

// Runs the command in a temporary home and checks stdout, stderr and the exit code.
TEST(InteractionsCommand, AddsEachNameThenPrintsTheResult) {
    QTemporaryDir home;
    struct Case {
        QStringList args;
        QString inOut, notInOut, err;
    };
    const Case cases[] = {
        {{"interactions", "Кордарон", "варфарин"},
         "- Амиодарон + Антагонисты витамина К => Рост МНО", "Кордарон",
         "Данный препарат представлен в базе как: Амиодарон. Исправить? — да"},
        {{"interactions", "--answer", "no", "Кордарон", "Варфарин", "Нечто"},
         "\nОбратите внимание: Узкий терапевтический диапазон.", "Амиодарон",
         "Данный препарат пока не присутствует в базе. Попробуйте поискать аналог (МНН)."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args.join(u' ').toStdString());
        const test::CliResult r = test::runCli(home.path(), k.args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(k.inOut)) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(k.notInOut)) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(k.err)) << r.err.toStdString();
    }
    // An answer other than yes or no is rejected with exit code 2.
    EXPECT_EQ(test::runCli(home.path(), {"interactions", "--answer", "maybe", "Варфарин"}).exitCode, 2);
}

} // namespace

// The delivered interaction table read through the checker as a user meets it: classes and
// their members, and prescription lists worked through by hand.
#include "interactions/interactionchecker.h"

#include "db/sqltext.h"
#include "home.h"
#include "testhome.h"

#include <QHash>
#include <QSet>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::interactions;

namespace {

// Every class the table names in its interactions; each must have members.
const QStringList Classes = {
    "Алкалоиды спорыньи", "Антагонисты витамина К", "Антациды", "Антиагреганты", "Антипсихотики",
    "Азольные противогрибковые", "Аминогликозиды", "Альфа-адреноблокаторы", "Бензодиазепины",
    "Бета-адреноблокаторы", "Блокаторы рецепторов ангиотензина II", "Габапентиноиды", "Гепарины",
    "Дигидропиридиновые антагонисты кальция", "Ингаляционные глюкокортикостероиды", "Ингибиторы АПФ",
    "Ингибиторы МАО", "Ингибиторы ФДЭ-5", "Ингибиторы кальциневрина",
    "Ингибиторы обратного захвата серотонина и норадреналина", "Ингибиторы протонной помпы",
    "Ингибиторы холинэстеразы", "Инсулины", "Калийсберегающие диуретики", "Карбапенемы",
    "Комбинированные оральные контрацептивы", "Макролиды", "НПВС", "Недигидропиридиновые антагонисты кальция",
    "Нитраты", "Опиоидные анальгетики", "Петлевые диуретики", "Препараты железа", "Препараты калия",
    "Препараты кальция", "Препараты, удлиняющие интервал QT", "Производные сульфонилмочевины",
    "Прямые пероральные антикоагулянты", "СИОЗС", "Сильные ингибиторы CYP3A4", "Системные глюкокортикостероиды",
    "Снотворные Z-препараты", "Статины", "Тетрациклины", "Тиазидные и тиазидоподобные диуретики",
    "Трициклические антидепрессанты", "Триптаны", "Фибраты", "Фторхинолоны",
};

// Classes whose members interact with each other, and the word their line must carry.
const QList<std::pair<QString, QString>> SelfClasses = {
    {"Препараты, удлиняющие интервал QT", "QT"},
    {"СИОЗС", "серотонин"},
    {"Ингибиторы обратного захвата серотонина и норадреналина", "серотонин"},
    {"Ингибиторы МАО", "серотонин"},
    {"Калийсберегающие диуретики", "гиперкалиеми"},
};

class DeliveredInteractions : public test::DbTest {
protected:
    void SetUp() override {
        const QString k = Home::defaultSetting(conf::DataKey1);
        for (const Row& r : db().query(QStringLiteral("SELECT DECODE(mnn1, ?), DECODE(mnn2, ?), DECODE(pole4, ?) "
                                                      "FROM vzaumod2 ORDER BY id"),
                                       {k, k, k})) {
            if (r.text(1) == GroupMarker) {
                members[r.text(2)] << r.text(0);
                groups[r.text(0)] << r.text(2);
            } else if (r.text(2).isEmpty() && r.text(1) != SynonymMarker && r.text(1) != AnalogueMarker) {
                interactions << std::make_pair(r.text(0), r.text(1));
            }
        }
    }
    // The list as the user builds it: each name added in turn, the name the table uses for a
    // trade name accepted, analogues declined.
    QStringList listOf(InteractionChecker& c, const QStringList& names) {
        const QString synonym = SynonymQuestion.section(u'%', 0, 0);
        QStringList list;
        for (const QString& n : names)
            list = c.add(list, QString(), c.namesBeginningWith(n).value(0),
                         {[&](const QString& q) { return q.startsWith(synonym); }, [](const QString&) {}})
                       .list;
        return list;
    }
    // The pair lines naming x (or one of its classes) with y (or one of its classes).
    QStringList linesFor(const QStringList& lines, const QString& x, const QString& y) {
        const QStringList xs = QStringList{x} + groups.value(x), ys = QStringList{y} + groups.value(y);
        QStringList out;
        for (const QString& line : lines)
            for (const QString& a : xs)
                for (const QString& b : ys)
                    if (line.startsWith(QStringLiteral("- ") + a + QStringLiteral(" + ") + b + QStringLiteral(" => ")) ||
                        line.startsWith(QStringLiteral("- ") + b + QStringLiteral(" + ") + a + QStringLiteral(" => ")))
                        out << line;
        return out;
    }
    QHash<QString, QStringList> members, groups;
    QList<std::pair<QString, QString>> interactions;
};

// A pair of entries finds its row whatever else the list holds (both orders are stored), so one
// list of all the members of both sides checks every member against every member of the
// partner at once.
TEST_F(DeliveredInteractions, EveryClassHasMembersAndEachMemberMeetsEveryMemberOfThePartner) {
    for (const QString& cls : Classes) EXPECT_FALSE(members.value(cls).isEmpty()) << cls.toStdString();
    InteractionChecker c(db(), Home::defaultSetting(conf::DataKey1));
    // The list of one side as the user builds it; two sides are simply put one after the other.
    QHash<QString, QStringList> built;
    auto side = [&](const QString& name) -> const QStringList& {
        if (!built.contains(name)) built.insert(name, listOf(c, members.value(name, {name})));
        return built[name];
    };
    int checked = 0;
    for (const auto& [a, b] : interactions) {
        if (a > b || (!members.contains(a) && !members.contains(b))) continue; // each class row once
        const QStringList as = members.value(a, {a}), bs = members.value(b, {b});
        const QStringList lines = c.calculate(side(a) + side(b));
        for (const QString& x : as)
            for (const QString& y : bs) {
                if (x == y) continue;
                EXPECT_FALSE(linesFor(lines, x, y).isEmpty()) << (a + " / " + b + ": " + x + " + " + y).toStdString();
                ++checked;
            }
    }
    for (const auto& [cls, word] : SelfClasses) {
        const QStringList ms = members.value(cls);
        EXPECT_GE(ms.size(), 2) << cls.toStdString();
        const QStringList lines = c.calculate(listOf(c, ms));
        for (qsizetype i = 0; i < ms.size(); ++i)
            for (qsizetype j = i + 1; j < ms.size(); ++j) {
                const QStringList found = linesFor(lines, ms[i], ms[j]);
                const bool named = std::any_of(found.begin(), found.end(),
                                               [&](const QString& l) { return l.contains(word, Qt::CaseInsensitive); });
                EXPECT_TRUE(named) << (cls + ": " + ms[i] + " + " + ms[j]).toStdString();
                ++checked;
            }
    }
    EXPECT_GT(checked, 2500);
}

// Real prescription lists, the pair lines worked out by hand from the table (an entry meets the
// rows that name it, a drug meets the rows of its classes): every line expected, with a phrase
// of its text, and no other.
TEST_F(DeliveredInteractions, PrescriptionListsGiveTheLinesWorkedOutByHand) {
    InteractionChecker c(db(), Home::defaultSetting(conf::DataKey1));
    struct Case {
        const char* patient;
        QStringList drugs;
        QStringList lines; // "- mnn1 + mnn2 => " followed by a phrase of the effect
    };
    const Case cases[] = {
        {"atrial fibrillation with depression and heart failure",
         {"Амиодарон", "Варфарин", "Циталопрам", "Фуросемид"},
         {"- Амиодарон + Антагонисты витамина К => Рост МНО",
          "- Амиодарон + Циталопрам => Аддитивное удлинение интервала QT",
          "- Антагонисты витамина К + СИОЗС => Повышение риска кровотечений",
          "- Петлевые диуретики + Препараты, удлиняющие интервал QT => Гипокалиемия и гипомагниемия"}},
        {"migraine, depression and back pain",
         {"Сертралин", "Суматриптан", "Трамадол"},
         {"- СИОЗС + Трамадол => Высокий риск серотонинового синдрома",
          "- СИОЗС + Триптаны => Умеренный риск серотонинового синдрома",
          "- Трамадол + Триптаны => Умеренный риск серотонинового синдрома"}},
        {"heart failure on anticoagulant prophylaxis",
         {"Эналаприл", "Спиронолактон", "Калия хлорид", "Гепарин натрия"},
         {"- Гепарины + Ингибиторы АПФ => Гепарин подавляет синтез альдостерона",
          "- Гепарины + Калийсберегающие диуретики => Подавление синтеза альдостерона",
          "- Ингибиторы АПФ + Калийсберегающие диуретики => Риск гиперкалиемии",
          "- Ингибиторы АПФ + Препараты калия => Риск гиперкалиемии",
          "- Калийсберегающие диуретики + Препараты калия => Риск тяжёлой, угрожающей жизни гиперкалиемии"}},
        {"bipolar disorder with hypertension and arthritis, on sacubitril/valsartan by its trade name",
         {"Лития карбонат", "Гидрохлоротиазид", "Юперио", "Диклофенак"},
         {"- Блокаторы рецепторов ангиотензина II + Лития карбонат => Снижение почечного клиренса лития",
          "- Блокаторы рецепторов ангиотензина II + НПВС => Ослабление антигипертензивного действия",
          "- Лития карбонат + НПВС => Рост концентрации лития",
          "- Лития карбонат + Тиазидные и тиазидоподобные диуретики => Снижение почечного клиренса лития",
          "- НПВС + Тиазидные и тиазидоподобные диуретики => Ослабление антигипертензивного"}},
        {"postpartum haemorrhage treated during a course of clarithromycin",
         {"Метилэргометрин", "Кларитромицин"},
         {"- Алкалоиды спорыньи + Сильные ингибиторы CYP3A4 => Противопоказано: многократный рост концентрации"}},
        {"breast cancer with depression and venous thrombosis",
         {"Тамоксифен", "Пароксетин", "Варфарин"},
         {"- Антагонисты витамина К + СИОЗС => Повышение риска кровотечений",
          "- Антагонисты витамина К + Тамоксифен => Значительное усиление действия варфарина",
          "- Пароксетин + Тамоксифен => Пароксетин (необратимый ингибитор CYP2D6)"}},
        {"a trade name of amoxicillin with clavulanate and methotrexate",
         {"Медоклав", "Метотрексат"},
         {"- Амоксициллин + клавулановая кислота + Метотрексат => Пенициллины снижают почечную секрецию"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.patient);
        QStringList pairs;
        for (const QString& line : c.calculate(listOf(c, k.drugs)))
            if (line.startsWith(QStringLiteral("- "))) pairs << line;
        for (const QString& e : k.lines) {
            const auto hit = std::find_if(pairs.begin(), pairs.end(), [&](const QString& p) { return p.startsWith(e); });
            EXPECT_NE(hit, pairs.end()) << e.toStdString();
        }
        EXPECT_EQ(pairs.size(), k.lines.size()) << pairs.join(u'\n').toStdString();
    }
}

// For a prodrug the P450 section's "повышение концентрации" concerns the inactive parent drug:
// its note says which way the effect goes.
TEST_F(DeliveredInteractions, ProdrugsExplainWhatInhibitionDoesToTheirEffect) {
    InteractionChecker c(db(), Home::defaultSetting(conf::DataKey1));
    const QList<std::pair<QStringList, QString>> cases = {
        {{"Клопидогрел", "Омепразол"}, "Клопидогрел:   Пролекарство: строки «повышение концентрации» относятся"},
        {{"Кодеин", "Пароксетин"}, "Кодеин:   Пролекарство: строки «повышение концентрации» относятся к кодеину"},
        {{"Трамадол", "Флуоксетин"}, "Трамадол:   Анальгезию обеспечивает метаболит O-десметилтрамадол"},
        {{"Тамоксифен", "Бупропион"}, "Тамоксифен:   Пролекарство: строки «повышение концентрации» относятся"},
    };
    for (const auto& [drugs, note] : cases) {
        SCOPED_TRACE(drugs.join(u',').toStdString());
        const QStringList lines = c.calculate(listOf(c, drugs));
        const qsizetype title = lines.indexOf(P450NotesTitle);
        ASSERT_GE(title, 0);
        const auto hit = std::find_if(lines.begin() + title, lines.end(), [&](const QString& l) { return l.startsWith(note); });
        ASSERT_NE(hit, lines.end());
        EXPECT_TRUE(hit->contains(QStringLiteral("снижает"))) << hit->toStdString();
    }
}

} // namespace

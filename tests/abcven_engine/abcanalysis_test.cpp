#include "abcfixture.h"
#include "abcven/abcanalysis.h"
#include "error.h"
#include "home.h"
#include "testhome.h"
#include "textformat.h"

#include <QRandomGenerator>
#include <algorithm>
#include <map>

using namespace medorin;
using namespace medorin::abcven;

namespace {

class AbcAnalysisTest : public test::DbTest {
protected:
    void SetUp() override { test::insertAbcFixture(db(), key()); }
    QString key() { return th.home().setting(conf::DataKey2); }

    // Rows of abc_vrem2 as "id|name|torg|formVip|summa|ven|abc|Depatment|otkuda".
    QStringList result() {
        QStringList out;
        for (const ResultRow& r : readResult(db()))
            out << QStringList{QString::number(r.id), r.name, r.torg, r.formVip, decimalTwoPlaces(r.summa), r.ven,
                               r.abc, r.depatment, r.otkuda}
                       .join(u'|');
        return out;
    }
    // The same without the columns that come from "one line of the group".
    QStringList ranked() {
        QStringList out;
        for (const ResultRow& r : readResult(db()))
            out << QStringList{QString::number(r.id), r.name, r.torg, r.formVip, decimalTwoPlaces(r.summa), r.ven,
                               r.abc}
                       .join(u'|');
        return out;
    }
};

AnalysisFilter period(QDate from, QDate to) {
    AnalysisFilter f;
    f.usePeriod = true;
    f.from = from;
    f.to = to;
    return f;
}
AnalysisFilter department(const QString& d) {
    AnalysisFilter f;
    f.useDepartment = true;
    f.department = d;
    return f;
}
AnalysisFilter source(const QString& s) {
    AnalysisFilter f;
    f.useSource = true;
    f.source = s;
    return f;
}

struct Case {
    const char* title;
    AnalysisRequest request;
    QStringList expected; // ranked()
};

TEST_F(AbcAnalysisTest, VariantsAndFiltersGiveTheHandWorkedClasses) {
    const QDate y0(2024, 1, 1), y1(2024, 12, 31);
    AnalysisFilter all3 = period(y0, y1);
    all3.useDepartment = true;
    all3.department = QStringLiteral("Хирургия");
    all3.useSource = true;
    all3.source = QStringLiteral("ОМС");
    const std::vector<Case> cases = {
        {"INN, exactly 85 % and 95 % above",
         {Variant::Mnn, 0, {}},
         {"1|Цефтриаксон|||600.00|V|A", "2|Эноксапарин натрия|||250.00|V|A", "3|Омепразол|||100.00|E|B",
          "4|Метамизол натрия|||30.00|N|C", "5|Аскорбиновая кислота|||20.00|N|C"}},
        {"trade names, tie at 300 ranked by trade name",
         {Variant::Torg, 0, {}},
         {"1|Цефтриаксон|Роцефин||300.00|V|A", "2|Цефтриаксон|Цефтриаксон-КМП||300.00|V|A",
          "3|Эноксапарин натрия|Клексан||250.00|V|A", "4|Омепразол|Омез||100.00|E|B",
          "5|Метамизол натрия|Анальгин||30.00|N|C", "6|Аскорбиновая кислота|Аскорбиновая кислота||20.00|N|C"}},
        {"forms, tie at 100 ranked by INN decides A against B",
         {Variant::Form, 0, {}},
         {"1|Цефтриаксон|Роцефин|пор. д/приг. р-ра д/ин., 1 г, №1|300.00|V|A",
          "2|Эноксапарин натрия|Клексан|р-р д/ин., 4000 анти-Ха МЕ/0,4 мл, №10|250.00|V|A",
          "3|Цефтриаксон|Цефтриаксон-КМП|пор. д/приг. р-ра д/ин., 1 г, №1|200.00|V|A",
          "4|Омепразол|Омез|капс. кишечнораств., 20 мг, №30|100.00|E|A",
          "5|Цефтриаксон|Цефтриаксон-КМП|пор. д/приг. р-ра д/ин., 2 г, №1|100.00|V|B",
          "6|Метамизол натрия|Анальгин|таб., 500 мг, №10|30.00|N|C",
          "7|Аскорбиновая кислота|Аскорбиновая кислота|драже, 50 мг, №200|20.00|N|C"}},
        {"ATX level 1: a code listed twice counts once, empty code is one item",
         {Variant::Atx, 1, {}},
         {"1|J|Противомикробные препараты для системного использования||600.00|V|A",
          "2|B|Кровь и система кроветворения||250.00|V|A", "3|A|Пищеварительный тракт и обмен веществ||100.00|E|B",
          "4|N|Нервная система||30.00|N|C", "5||||20.00|N|C"}},
        {"ATX level 3: a prefix without classifier row keeps an empty name",
         {Variant::Atx, 3, {}},
         {"1|J01D|Другие бета-лактамные антибактериальные препараты||600.00|V|A",
          "2|B01A|Антитромботические средства||250.00|V|A", "3|A02B|||100.00|E|B", "4|N02B|||30.00|N|C",
          "5||||20.00|N|C"}},
        {"ATX level 5 reads the plain classifier",
         {Variant::Atx, 5, {}},
         {"1|J01DD04|Цефтриаксон||600.00|V|A", "2|B01AB05|Эноксапарин натрия||250.00|V|A",
          "3|A02BC01|Омепразол||100.00|E|B", "4|N02BB02|Метамизол натрия||30.00|N|C", "5||||20.00|N|C"}},
        {"period includes both ends",
         {Variant::Mnn, 0, period(y0, y1)},
         {"1|Цефтриаксон|||600.00|V|A", "2|Эноксапарин натрия|||250.00|V|A", "3|Омепразол|||100.00|E|B"}},
        {"department",
         {Variant::Mnn, 0, department(QStringLiteral("Хирургия"))},
         {"1|Цефтриаксон|||400.00|V|A", "2|Эноксапарин натрия|||250.00|V|A"}},
        {"без отделения",
         {Variant::Mnn, 0, department(QStringLiteral("без отделения"))},
         {"1|Омепразол|||100.00|E|A", "2|Аскорбиновая кислота|||20.00|N|A"}},
        {"source, tie at 100",
         {Variant::Mnn, 0, source(QStringLiteral("Бюджет"))},
         {"1|Омепразол|||100.00|E|A", "2|Цефтриаксон|||100.00|V|A", "3|Аскорбиновая кислота|||20.00|N|B"}},
        {"all three filters",
         {Variant::Form, 0, all3},
         {"1|Цефтриаксон|Роцефин|пор. д/приг. р-ра д/ин., 1 г, №1|300.00|V|A",
          "2|Эноксапарин натрия|Клексан|р-р д/ин., 4000 анти-Ха МЕ/0,4 мл, №10|250.00|V|A"}},
        {"ATX with the period",
         {Variant::Atx, 1, period(y0, y1)},
         {"1|J|Противомикробные препараты для системного использования||600.00|V|A",
          "2|B|Кровь и система кроветворения||250.00|V|A", "3|A|Пищеварительный тракт и обмен веществ||100.00|E|B"}},
        {"empty period", {Variant::Torg, 0, period(QDate(2030, 1, 1), QDate(2030, 12, 31))}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::vector<ResultRow> returned = runAnalysis(db(), key(), c.request);
        EXPECT_EQ(ranked(), c.expected);
        // The window shows the returned rows: they must be the stored ones, field for field.
        const std::vector<ResultRow> stored = readResult(db());
        ASSERT_EQ(returned.size(), stored.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            const ResultRow &a = returned[i], &b = stored[i];
            EXPECT_EQ(QStringList({QString::number(a.id), a.name, a.torg, a.formVip, a.summa, a.ven, a.abc,
                                   a.depatment, a.otkuda}),
                      QStringList({QString::number(b.id), b.name, b.torg, b.formVip, b.summa, b.ven, b.abc,
                                   b.depatment, b.otkuda}));
        }
    }
}

TEST_F(AbcAnalysisTest, ItemsCarryDepartmentAndSourceOfTheirLines) {
    runAnalysis(db(), key(), {Variant::Form, 0, {}});
    const QStringList rows = result();
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[3], QStringLiteral("4|Омепразол|Омез|капс. кишечнораств., 20 мг, №30|100.00|E|A|без отделения|Бюджет"));
    EXPECT_EQ(rows[4],
              QStringLiteral("5|Цефтриаксон|Цефтриаксон-КМП|пор. д/приг. р-ра д/ин., 2 г, №1|100.00|V|B|Хирургия|Бюджет"));
}

TEST_F(AbcAnalysisTest, AtxRunWithoutLevelTouchesNothing) {
    runAnalysis(db(), key(), {Variant::Mnn, 0, {}});
    const QStringList before = result();
    for (int level : {0, 6, -1}) {
        SCOPED_TRACE(level);
        try {
            runAnalysis(db(), key(), {Variant::Atx, level, {}});
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::BadInput);
            EXPECT_EQ(e.message(), kChooseAtxLevel);
        }
        EXPECT_EQ(result(), before);
    }
}

TEST_F(AbcAnalysisTest, WorkTablesAreRecreatedWhenDropped) {
    db().runScript(QStringLiteral("DROP TABLE abc_vrem; DROP TABLE abc_vrem2"));
    EXPECT_EQ(runAnalysis(db(), key(), {Variant::Mnn, 0, {}}).size(), 5u);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM abc_vrem")), QStringLiteral("5"));
}

TEST_F(AbcAnalysisTest, ZeroTotalMakesEveryItemC) {
    db().exec(QStringLiteral("UPDATE abc_ven SET Price_one = 0"));
    runAnalysis(db(), key(), {Variant::Mnn, 0, {}});
    for (const ResultRow& r : readResult(db())) EXPECT_EQ(r.abc, QStringLiteral("C")) << r.name.toStdString();
}

TEST_F(AbcAnalysisTest, Abc3ReturnsItsColumnsInTheDocumentedOrder) {
    runAnalysis(db(), key(), {Variant::Form, 0, {}});
    const ResultSet rs = db().query(QStringLiteral("call abc3;"));
    EXPECT_EQ(rs.columns(), (QStringList{"name", "torg", "formVip", "summa", "ven", "abc", "Depatment", "otkuda",
                                         "summ", "abc_1", "abc_1_1"}));
    ASSERT_EQ(rs.size(), 7);
    EXPECT_EQ(rs[6].text(8), QStringLiteral("1000.0000")); // running total ends at the total
    EXPECT_EQ(rs[0].text(9) + rs[0].text(10), QStringLiteral("ab"));
    EXPECT_EQ(rs[6].text(9) + rs[6].text(10), QStringLiteral("bc"));
}

TEST_F(AbcAnalysisTest, DictionariesForTheFilterBoxes) {
    EXPECT_EQ(departmentChoices(db()), (QStringList{"Хирургия", "Терапия", "Реанимация", "без отделения"}));
    EXPECT_EQ(sourceChoices(db()), (QStringList{"ОМС", "Бюджет"}));
}

// Several thousand items (more than one INSERT batch) against a plain computation of the same
// rules: sums to the cent, rank order and every class.
TEST_F(AbcAnalysisTest, LargeResultMatchesAPlainComputation) {
    db().exec(QStringLiteral("TRUNCATE TABLE abc_ven"));
    QRandomGenerator rng(20240611);
    struct Item {
        qint64 cents = 0; // 1/10000 units
        QString name, torg, form;
    };
    std::map<std::tuple<QString, QString, QString>, qint64> sums;
    QString sql;
    for (int i = 0; i < 6000; ++i) {
        const QString name = QStringLiteral("МНН %1").arg(rng.bounded(900));
        const QString torg = QStringLiteral("Торг %1").arg(rng.bounded(3));
        const QString form = QStringLiteral("форма %1").arg(rng.bounded(2));
        const int qty = 1 + rng.bounded(20);
        const int priceCents = 100 + rng.bounded(500000); // 1.00 .. 5000.99
        sums[{name, torg, form}] += qint64(qty) * priceCents * 100;
        sql += (sql.isEmpty() ? QStringLiteral("INSERT INTO abc_ven (Name_MNN, Name_torg, Lek_forma, Quantity, "
                                               "Price_one, VEN) VALUES ")
                              : QStringLiteral(",")) +
               QStringLiteral("('%1','%2','%3',%4,%5.%6,'V')")
                   .arg(name, torg, form)
                   .arg(qty)
                   .arg(priceCents / 100)
                   .arg(priceCents % 100, 2, 10, QChar(u'0'));
    }
    db().exec(sql);
    std::vector<Item> items;
    qint64 total = 0;
    for (const auto& [k, s] : sums) {
        items.push_back({s, std::get<0>(k), std::get<1>(k), std::get<2>(k)});
        total += s;
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.cents != b.cents) return a.cents > b.cents;
        return std::tie(a.name, a.torg, a.form) < std::tie(b.name, b.torg, b.form);
    });
    ASSERT_GT(items.size(), 2000u);
    ASSERT_EQ(runAnalysis(db(), key(), {Variant::Form, 0, {}}).size(), items.size());
    const std::vector<ResultRow> rows = readResult(db());
    ASSERT_EQ(rows.size(), items.size());
    qint64 above = 0;
    int mismatches = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Item& it = items[i];
        const QString cls = above * 100 < total * 85 ? QStringLiteral("A")
                            : above * 100 < total * 95 ? QStringLiteral("B")
                                                       : QStringLiteral("C");
        const QString sum = QStringLiteral("%1.%2").arg(it.cents / 10000).arg(it.cents % 10000, 4, 10, QChar(u'0'));
        if (rows[i].id != qint64(i + 1) || rows[i].name != it.name || rows[i].torg != it.torg ||
            rows[i].formVip != it.form || rows[i].summa != sum || rows[i].abc != cls) {
            if (++mismatches < 5)
                ADD_FAILURE() << "rank " << i + 1 << ": " << rows[i].name.toStdString() << " " << rows[i].summa.toStdString()
                              << " " << rows[i].abc.toStdString() << ", expected " << it.name.toStdString() << " "
                              << sum.toStdString() << " " << cls.toStdString();
        }
        above += it.cents;
    }
    EXPECT_EQ(mismatches, 0);
}

// The analysis sums the lines in the program; the server's own grouping and ranking procedures
// are the reference. Lines the collation takes for one item (case, trailing blanks, NULL and
// empty), money that rounds on its fifth decimal, negative and missing values, ties, a form
// longer than the working column, names holding a tab, a line end, backslashes and the text \N
// (the rows reach the working tables through a file of LOAD DATA's escapes), an ATX code behind
// more blanks than that column holds and classifier codes typed in lower case must come out the
// same, field for field, in every variant and with a filter.
TEST_F(AbcAnalysisTest, OnePassMatchesTheServersGroupingAndRanking) {
    const QString longForm = QString(300, QChar(u'ф'));
    db().exec(QStringLiteral("INSERT INTO atx_c (c, name) VALUES ('j01dd04', 'Цефтриаксон (строчный код)')"));
    db().exec(QStringLiteral(
                  "INSERT INTO abc_ven (Name_MNN, Name_torg, Lek_forma, Quantity, Price_one, VEN, ABC, Dopolnit, "
                  "Depatment, Date_, otkuda) VALUES "
                  "('цефтриаксон', 'роцефин', 'ПОР. Д/ПРИГ. Р-РА Д/ИН., 1 Г, №1', 1, 0.00005, 'Vx', 'A', 'j01dd04', "
                  " 'Хирургия', '2024-02-02', 'ОМС'),"
                  "('Цефтриаксон  ', 'Роцефин ', 'пор. д/приг. р-ра д/ин., 1 г, №1  ', 0.5, 0.0001, 'V', NULL, "
                  " 'J01DD04', NULL, '2024-02-03', NULL),"
                  "(NULL, NULL, NULL, 3, 2.5, NULL, NULL, NULL, 'Терапия', '2024-05-05', 'ОМС'),"
                  "('', '', '', 1, 0.33333, 'N', NULL, '  ', 'Терапия', '2024-05-06', 'ОМС'),"
                  "('Возврат', 'Возврат', 'таб.', -2, 12.25, 'N', NULL, 'a02bc01', 'Терапия', '2024-07-01', 'ОМС'),"
                  "('Без цены', 'Без цены', 'таб.', 7, NULL, 'E', NULL, 'N02BB02', 'Терапия', '2024-07-02', 'ОМС'),"
                  "('Ничья', 'Б', 'таб.', 1, 30, 'E', NULL, 'A02BC01', 'Терапия', '2024-07-03', 'ОМС'),"
                  "('ничья', 'а', 'таб.', 1, 30, 'E', NULL, 'A02BC01', 'Терапия', '2024-07-03', 'ОМС'),"
                  "('Ёлка', 'Ёлка', ?, 1.23456789, 3.00005, 'E', NULL, 'J01DD04', 'Хирургия', '2024-08-01', 'ОМС'),"
                  "('Ёлка', 'Ёлка', ?, 2, 1.11111, 'E', NULL, 'J01DD04', 'Хирургия', '2024-08-01', 'ОМС'),"
                  "('Ёлка', 'Ёлка', 'таб.', 3, 7, 'E', NULL, ?, 'Хирургия', '2024-08-02', 'ОМС'),"
                  "(?, ?, 'таб.', 2, 3, 'V', NULL, 'A02BC01', 'Терапия', '2024-07-04', ?)"),
              {longForm, longForm + QStringLiteral("хвост"), QString(300, u' ') + QStringLiteral("N02BB02  "),
               QStringLiteral("Таб\tи\nстрока \\N \\"), QStringLiteral("\\"), QStringLiteral("\\N")});
    const auto items = [this] {
        QStringList out;
        for (const Row& r : db().query(QStringLiteral("SELECT name, torg, formVip, summa, ven, abc, Depatment, otkuda, "
                                                      "ISNULL(ven), ISNULL(Depatment) FROM abc_vrem ORDER BY summa DESC, name, torg, formVip")))
            out << QStringList{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.text(5), r.text(6), r.text(7), r.text(8), r.text(9)}.join(u'|');
        return out;
    };
    const auto rowsText = [](const std::vector<ResultRow>& rows) {
        QStringList out;
        for (const ResultRow& r : rows)
            out << QStringList{QString::number(r.id), r.name, r.torg, r.formVip, r.summa, r.ven, r.abc, r.depatment,
                               r.otkuda}
                       .join(u'|');
        return out;
    };
    // No line of "Терапия" carries an ABC letter: its run copies abc_vrem from abc_vrem2, the others
    // load it with the first line's letter.
    AnalysisFilter therapy = department(QStringLiteral("Терапия"));
    std::vector<AnalysisRequest> requests;
    for (Variant v : {Variant::Mnn, Variant::Torg, Variant::Form}) requests.push_back({v, 0, {}});
    for (int level = 1; level <= 5; ++level) requests.push_back({Variant::Atx, level, {}});
    requests.push_back({Variant::Torg, 0, therapy});
    requests.push_back({Variant::Atx, 2, period(QDate(2024, 1, 1), QDate(2024, 6, 30))});
    for (const AnalysisRequest& request : requests) {
        SCOPED_TRACE(QStringLiteral("variant %1, level %2").arg(int(request.variant)).arg(request.atxLevel).toStdString());
        const QStringList reference = rowsText(runAnalysisInServer(db(), key(), request));
        const QStringList referenceItems = items();
        ASSERT_FALSE(reference.isEmpty());
        const std::optional<std::vector<ResultRow>> onePass = runAnalysisOnePass(db(), key(), request);
        ASSERT_TRUE(onePass.has_value());
        EXPECT_EQ(rowsText(*onePass), reference);
        EXPECT_EQ(rowsText(readResult(db())), reference);
        // The items stay in abc_vrem for the ranking procedures.
        EXPECT_EQ(items(), referenceItems);
    }
}

// Returns outweighing consumption: with a negative total the last item stands under the 85 % mark
// but not under 95 %, which the ranking's flags leave without a class; the one pass must agree.
TEST_F(AbcAnalysisTest, NegativeTotalGivesTheRankingsClassesInOnePass) {
    db().exec(QStringLiteral("DELETE FROM abc_ven"));
    for (int i = 0; i < 10; ++i)
        db().exec(QStringLiteral("INSERT INTO abc_ven (Name_MNN, Quantity, Price_one, VEN) VALUES (?, -1, 10, 'V')"),
                  {QStringLiteral("Возврат ") + QString::number(i)});
    const AnalysisRequest request{Variant::Mnn, 0, {}};
    std::vector<ResultRow> server = runAnalysisInServer(db(), key(), request);
    const std::optional<std::vector<ResultRow>> onePass = runAnalysisOnePass(db(), key(), request);
    ASSERT_TRUE(onePass.has_value());
    ASSERT_EQ(server.size(), 10u);
    ASSERT_EQ(onePass->size(), 10u);
    for (size_t i = 0; i < server.size(); ++i) EXPECT_EQ((*onePass)[i].abc, server[i].abc) << i;
    EXPECT_EQ(server.back().abc, QString()); // money above it: -90 of -100
    EXPECT_EQ((*onePass)[8].abc, QStringLiteral("C"));
}

// Money the working tables cannot hold is left to the server, whose result stands as before.
TEST_F(AbcAnalysisTest, SumsBeyondTheWorkingTablesAreRefusedNotClipped) {
    db().exec(QStringLiteral("INSERT INTO abc_ven (Name_MNN, Quantity, Price_one, VEN) VALUES ('Сверх', 1e12, 1e7, 'V')"));
    const QString before = db().scalar(QStringLiteral("SELECT COUNT(*) FROM abc_vrem2"));
    EXPECT_FALSE(runAnalysisOnePass(db(), key(), {Variant::Mnn, 0, {}}).has_value());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM abc_vrem2")), before);
    // The server's way cannot hold 10^19 either: in the strict session it refuses instead of
    // ranking a clipped sum.
    EXPECT_THROW(runAnalysis(db(), key(), {Variant::Mnn, 0, {}}), Error);
}

TEST(AbcTexts, DecimalTwoPlacesAndMoney) {
    const std::vector<std::pair<QString, QString>> decimals = {
        {"1234.5650", "1234.57"}, {"0.0049", "0.00"}, {"99.9950", "100.00"}, {"7", "7.00"},
        {"-2.5050", "-2.51"},     {"-0.0010", "0.00"}, {"12.5", "12.50"}};
    for (const auto& [in, out] : decimals) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(decimalTwoPlaces(in), out);
    }
    EXPECT_THROW(decimalTwoPlaces(QStringLiteral("12,5")), Error);
    setDecimalSeparator(u',');
    EXPECT_EQ(moneyText(1234567.891), QStringLiteral("1\u00A0234\u00A0567,89 \u20BD"));
    EXPECT_EQ(moneyText(-5), QStringLiteral("-5,00 \u20BD"));
    EXPECT_EQ(moneyText(999.999), QStringLiteral("1\u00A0000,00 \u20BD"));
}

TEST(AbcTexts, ClassesAndLevels) {
    EXPECT_EQ(classFromFlags("a", "b"), "A");
    EXPECT_EQ(classFromFlags("b", "b"), "B");
    EXPECT_EQ(classFromFlags("b", "c"), "C");
    EXPECT_EQ(classFromFlags("a", "c"), "");
    const int lengths[] = {0, 1, 3, 4, 5, 7, 0};
    for (int level = 0; level <= 6; ++level) EXPECT_EQ(atxPrefixLength(level), lengths[level]) << level;
    EXPECT_EQ(atxLevelTitles().size(), 5);
}

} // namespace

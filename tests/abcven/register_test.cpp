// The entry window's look-ups on the delivered register, essential-drug list and ATX classifier.
#include "abcven/register.h"
#include "db/sqltext.h"
#include "home.h"
#include "testhome.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::abcven;
using medorin::test::DbTest;

namespace {

class RegisterTest : public DbTest {
protected:
    QString key() { return th.home().setting(conf::DataKey2); }
    RegisterSearch search() { return RegisterSearch(db(), key()); }
    QString dec(const char* col) {
        return QStringLiteral("DECODE(`") + QLatin1String(col) + QStringLiteral("`, ") + bindSql(QStringLiteral("?)"), {key()});
    }
    // The statement with each "{column}" read decoded and the values bound, all in one pass.
    QString decoded(QString text, QList<SqlValue> values = {}) {
        static const QRegularExpression column(QStringLiteral("\\{([0-9A-Za-z_]+)\\}"));
        QList<SqlValue> all;
        QString out;
        qsizetype from = 0;
        for (auto it = column.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const QString before = text.mid(from, m.capturedStart() - from);
            for (qsizetype q = before.count(u'?'); q > 0; --q) all << values.takeFirst();
            out += before + QStringLiteral("DECODE(`") + m.captured(1) + QStringLiteral("`, ?)");
            all << key();
            from = m.capturedEnd();
        }
        out += text.mid(from);
        all += values;
        return bindSql(out, all);
    }
};

} // namespace

TEST_F(RegisterTest, DeliveredRegisterHasItsShape) {
    EXPECT_GE(db().scalar(decoded(QStringLiteral("SELECT COUNT(DISTINCT {7_MNN}) FROM main_s WHERE {7_MNN} <> '~'"))).toInt(), 300);
    EXPECT_GT(db().scalar(decoded(QStringLiteral("SELECT COUNT(*) FROM main_s WHERE {7_MNN} = '~'"))).toInt(), 3);
    EXPECT_GT(db().scalar(QStringLiteral("SELECT COUNT(*) FROM main_s WHERE `3_date_end` IS NOT NULL")).toInt(), 10);
    // several trade names per INN on average
    EXPECT_GE(db().scalar(decoded(QStringLiteral("SELECT COUNT(DISTINCT {6_torg}) / COUNT(DISTINCT {7_MNN}) FROM main_s")))
                  .toDouble(),
              2.0);
    // every certificate has forms, and their keys join
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM main_s m WHERE NOT EXISTS "
                                         "(SELECT 1 FROM id8_s f WHERE f.`1_nomer_reg` = m.`id_site`)")),
              QStringLiteral("0"));
    // the essential-drug list covers most INNs
    const double covered =
        db().scalar(decoded(QStringLiteral("SELECT COUNT(DISTINCT {7_MNN}) FROM main_s JOIN abc ON abc.Abc = {7_MNN}"))).toDouble();
    const double inns =
        db().scalar(decoded(QStringLiteral("SELECT COUNT(DISTINCT {7_MNN}) FROM main_s WHERE {7_MNN} <> '~'"))).toDouble();
    EXPECT_GT(covered / inns, 0.8);
    EXPECT_GE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM abc_dep")).toInt(), 3);
    EXPECT_GE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM abc_finans")).toInt(), 3);
}

TEST_F(RegisterTest, ClassifierHasEveryMainGroupAndEveryLevelOfRegisterCodes) {
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM atx_c WHERE LENGTH(c) = 1")), QStringLiteral("14"));
    EXPECT_GE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM atx_c WHERE LENGTH(c) = 3")).toInt(), 85);
    for (int level : {1, 3, 4, 5, 7}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(db().scalar(decoded(QStringLiteral("SELECT COUNT(*) FROM main_s WHERE TRIM({14_1_codatx}) <> '~' AND "
                                                     "LENGTH(TRIM({14_1_codatx})) >= ? AND "
                                                     "LEFT(TRIM({14_1_codatx}), ?) NOT IN (SELECT c FROM atx_c)"),
                                      {level, level})),
                  QStringLiteral("0"));
    }
    // atx_c7_2 is the same classifier, encoded
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM atx_c7_2 e JOIN atx_c p ON p.c = DECODE(e.c, ?) AND "
                                         "p.name = DECODE(e.name, ?)"),
                          {key(), key()}),
              db().scalar(QStringLiteral("SELECT COUNT(*) FROM atx_c")));
}

TEST_F(RegisterTest, CapitalisesFirstLetterOnly) {
    RegisterSearch s = search();
    const QList<QPair<QString, QString>> cases = {{QStringLiteral("амоксициллин"), QStringLiteral("Амоксициллин")},
                                                  {QStringLiteral("  цефтриаксон "), QStringLiteral("Цефтриаксон")},
                                                  {QStringLiteral("но-шпа"), QStringLiteral("Но-шпа")},
                                                  {QStringLiteral("ё"), QStringLiteral("Ё")},
                                                  {QStringLiteral(""), QStringLiteral("")}};
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(s.capitalised(typed), expected);
    }
}

TEST_F(RegisterTest, TradeNameSearchCapitalisesStripsSignAndExplainsEmptyResults) {
    RegisterSearch s = search();
    const TradeSearch f = s.searchTrade(QStringLiteral("флемо"), {});
    EXPECT_EQ(f.names, QStringList({QStringLiteral("Флемоклав Солютаб"), QStringLiteral("Флемоксин Солютаб")}));
    EXPECT_TRUE(f.notice.isEmpty());
    for (const QString& n : s.searchTrade(QStringLiteral("А"), {}).names) EXPECT_FALSE(n.contains(u'®')) << n.toStdString();

    // a brand with expired certificates only
    EXPECT_EQ(s.searchTrade(QStringLiteral("Валокордин"), {}).names, QStringList{QStringLiteral("Валокордин")});
    const TradeSearch expired = s.searchTrade(QStringLiteral("валокордин"), {.validOnly = true});
    EXPECT_TRUE(expired.names.isEmpty());
    EXPECT_EQ(expired.notice, kCertificateExpired);
    EXPECT_EQ(s.searchTrade(QStringLiteral("Ыыыыы"), {}).notice, kNameMisspelt);
    // typed wildcards are literal
    EXPECT_TRUE(s.searchTrade(QStringLiteral("%"), {}).names.isEmpty());

    // entered lines are found too, and alone when the register is skipped
    db().exec(QStringLiteral("INSERT INTO abc_ven (Name_MNN, Name_torg, Lek_forma, VEN) VALUES ('Флемоксин', 'Флемоксин домашний', '-', 'V')"));
    EXPECT_TRUE(s.searchTrade(QStringLiteral("флемоксин"), {}).names.contains(QStringLiteral("Флемоксин домашний")));
    EXPECT_EQ(s.searchTrade(QStringLiteral("флемокс"), {.skipRegister = true}).names,
              QStringList{QStringLiteral("Флемоксин домашний")});
}

TEST_F(RegisterTest, InnGridsJoinRegisterAndEnteredLines) {
    RegisterSearch s = search();
    const std::vector<InnRow> corvalol = s.innRowsForTrade(QStringLiteral("Корвалол"));
    ASSERT_EQ(corvalol.size(), 1u);
    EXPECT_EQ(corvalol[0], (InnRow{QStringLiteral("~"), QStringLiteral("Корвалол"), QStringLiteral("ven")}));

    db().exec(QStringLiteral("INSERT INTO abc_ven (Name_MNN, Name_torg, Lek_forma, VEN) VALUES "
                             "('Амоксициллин', 'Флемоксин Солютаб', 'таблетки', 'E')"));
    const std::vector<InnRow> rows = s.innRowsForTrade(QStringLiteral("Флемоксин Солютаб"));
    EXPECT_NE(std::find(rows.begin(), rows.end(), InnRow{QStringLiteral("Амоксициллин"), QStringLiteral("Флемоксин Солютаб"), QStringLiteral("E")}), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), InnRow{QStringLiteral("Амоксициллин"), QStringLiteral("Флемоксин Солютаб"), QStringLiteral("ven")}), rows.end());

    // the INN is found anywhere in the register's INN, capitalised
    bool combination = false;
    for (const InnRow& r : s.innRowsForInn(QStringLiteral("клавулан"))) combination |= r.mnn == QStringLiteral("Амоксициллин+Клавулановая кислота");
    EXPECT_TRUE(combination);

    EXPECT_EQ(s.essentialStartingWith(QStringLiteral("Амоксициллин")).size(), 2); // alone and with clavulanate
    EXPECT_EQ(s.essentialStartingWith(QStringLiteral("Омепразол")), QStringList{QStringLiteral("Омепразол")});
    EXPECT_EQ(s.essentialWhileClearing().size(), 2);
    EXPECT_EQ(s.initialInnRows().size(), 10u);
    EXPECT_EQ(s.initialTradeNames().size(), 10);
}

TEST_F(RegisterTest, FormsOfCertificatesOrEnteredFormsWithoutOne) {
    RegisterSearch s = search();
    const QStringList keys = s.certificateKeys(QString(), QStringLiteral("Флемоксин Солютаб"), {});
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(RegisterSearch::joinKeys(keys), keys.join(QStringLiteral(", ")));
    const QStringList forms = s.registerForms(keys, false);
    ASSERT_FALSE(forms.isEmpty());
    EXPECT_TRUE(forms.first().contains(QStringLiteral(", №"))) << forms.first().toStdString();
    EXPECT_GT(s.certificateKeys(QStringLiteral("Амоксициллин"), QString(), {.innFirst = true}).size(), keys.size());

    // the valid-certificates box leaves out forms counted 31 and over
    EXPECT_TRUE(s.certificateKeys(QString(), QString(), {.innFirst = true}).isEmpty()); // no INN typed
    const QString withdrawn = db().scalar(decoded(QStringLiteral("SELECT {6_torg} FROM main_s m JOIN id8_s f ON "
                                                                 "f.`1_nomer_reg` = m.id_site WHERE f.kol_vo >= 31 LIMIT 1")))
                                  .remove(u'®');
    const QStringList wKeys = s.certificateKeys(QString(), withdrawn, {});
    QStringList encoded;
    for (const QString& k : wKeys) encoded << bindSql(QStringLiteral("ENCODE(?, ?)"), {k, key()});
    auto distinctForms = [&](const char* extra) {
        return db().scalar(QStringLiteral("SELECT COUNT(DISTINCT lec_forma, dose, kol_perv) FROM id8_s WHERE `1_nomer_reg` IN (") +
                           encoded.join(u',') + u')' + QLatin1String(extra))
            .toInt();
    };
    EXPECT_EQ(s.registerForms(wKeys, false).size(), distinctForms(""));
    EXPECT_EQ(s.registerForms(wKeys, true).size(), distinctForms(" AND kol_vo < 31"));

    // a form name narrows the list
    const QStringList names = s.formNames(keys, false);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& f : s.registerForms(keys, false, names.first())) EXPECT_TRUE(f.startsWith(names.first() + QStringLiteral(", ")));

    // no certificate: "0" and only the forms already entered for the INN
    EXPECT_TRUE(s.certificateKeys(QString(), QStringLiteral("Самодельный"), {}).isEmpty());
    EXPECT_EQ(RegisterSearch::joinKeys({}), QStringLiteral("0"));
    EXPECT_TRUE(s.enteredForms(QStringLiteral("Самодельный")).isEmpty());
    db().exec(QStringLiteral("INSERT INTO abc_ven (Name_MNN, Name_torg, Lek_forma) VALUES ('Самодельный', 'Самодельный', ' мазь 5% '),"
                             "('Самодельный', 'Самодельный', 'мазь 5%'), ('Самодельный', 'Самодельный', 'капли')"));
    EXPECT_EQ(s.enteredForms(QStringLiteral("Самодельный")), QStringList({QStringLiteral("капли"), QStringLiteral("мазь 5%")}));
}

TEST_F(RegisterTest, AtxCodesSkipMissingCodeAndTooltipListsLevels) {
    RegisterSearch s = search();
    const QStringList pentalgin = s.atxCodes(QStringLiteral("Пенталгин"), QStringLiteral("Пенталгин"));
    EXPECT_EQ(pentalgin, QStringList({QStringLiteral("~"), QStringLiteral("N02BE51")}));
    AtxChoice c = RegisterSearch::atxChoice(pentalgin);
    EXPECT_EQ(c.shown, QStringLiteral("N02BE51"));
    EXPECT_EQ(c.items, QStringList{QStringLiteral("N02BE51")});

    c = RegisterSearch::atxChoice(s.atxCodes(QStringLiteral("Корвалол"), QStringLiteral("Корвалол")));
    EXPECT_EQ(c.shown, QStringLiteral("~"));
    EXPECT_TRUE(c.items.isEmpty());
    EXPECT_EQ(RegisterSearch::atxChoice({}).shown, QString());

    // one INN under three codes: tablets, infusion, vaginal suppositories
    EXPECT_EQ(s.atxCodes(QStringLiteral("Метронидазол"), QString()),
              QStringList({QStringLiteral("P01AB01"), QStringLiteral("J01XD01"), QStringLiteral("G01AF01")}));
    EXPECT_EQ(RegisterSearch::atxLink(QStringLiteral("J01XD01")),
              kAtcIndexHost + QStringLiteral("/atc_ddd_index/?code=J01XD01&showdescription=no"));

    struct Case {
        const char* code;
        int lines;
    };
    for (const Case& k : {Case{"J", 0}, Case{"J01", 2}, Case{"J01C", 3}, Case{"J01CA", 4}, Case{"J01CA0", 4},
                          Case{"J01CA04", 4}, Case{"J01CA044", 0}}) {
        SCOPED_TRACE(k.code);
        const QString tip = s.atxTooltip(QLatin1String(k.code));
        EXPECT_EQ(tip.count(u'\r'), k.lines);
    }
    EXPECT_EQ(s.atxTooltip(QStringLiteral("J01CA04")),
              QStringLiteral("J - Противомикробные препараты системного действия\rJ01 - Антибактериальные препараты системного "
                             "действия\rJ01C - Бета-лактамные антибактериальные препараты: пенициллины\rJ01CA - Пенициллины "
                             "широкого спектра действия\r"));
}

// "®" inside a name is ignored as the text typed passes it.
TEST_F(RegisterTest, TradeNameSearchIgnoresTheSignInsideAName) {
    db().exec(QStringLiteral("INSERT INTO main_s (`id_site`, `3_date_end`, `6_torg`, `7_MNN`, `14_1_codatx`, `14_2_atx`) VALUES "
                             "(ENCODE('ЛП-999999', ?), NULL, ENCODE('Аудитин® Форте', ?), ENCODE('Тестовое МНН', ?), "
                             "ENCODE('~', ?), ENCODE('~', ?))"),
              {key(), key(), key(), key(), key()});
    RegisterSearch s = search();
    for (const char* typed : {"аудитин", "аудитин Ф", "Аудитин Форте"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(s.searchTrade(QString::fromUtf8(typed), {}).names, QStringList{QStringLiteral("Аудитин Форте")});
    }
    EXPECT_TRUE(s.searchTrade(QStringLiteral("аудитин Х"), {}).names.isEmpty());
}

// The trade-name search matches the encoded prefix through the index: bytes of the encoded text
// that LIKE would read as wildcards or escapes must still match only themselves.
TEST_F(RegisterTest, EncodedPrefixWithWildcardBytesStillMatchesExactly) {
    RegisterSearch s = search();
    int checked = 0;
    for (const char* special : {"%", "_", "\\\\"}) {
        const ResultSet rs = db().query(decoded(QStringLiteral("SELECT REPLACE({6_torg}, '®', ''), LOCATE(?, `6_torg`) FROM "
                                                               "main_s WHERE LOCATE(?, `6_torg`) BETWEEN 1 AND 6 LIMIT 3"),
                                                {QString::fromLatin1(special).replace(QStringLiteral("\\\\"), QStringLiteral("\\")),
                                                 QString::fromLatin1(special).replace(QStringLiteral("\\\\"), QStringLiteral("\\"))}));
        for (const Row& r : rs) {
            const QString name = r.text(0);
            const QString prefix = name.left(int(r.integer(1)));
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(s.searchTrade(prefix, {}).names.contains(name));
            // the same search done the slow way over decoded names
            const int expected = db().scalar(QStringLiteral("SELECT COUNT(DISTINCT REPLACE(") + dec("6_torg") +
                                             QStringLiteral(", '®', '')) FROM main_s WHERE LEFT(") + dec("6_torg") +
                                             bindSql(QStringLiteral(", ?) = ?"), {int(prefix.size()), prefix}))
                                     .toInt();
            EXPECT_EQ(s.searchTrade(prefix, {.skipRegister = false}).names.size(), expected);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// The drug reference on the delivered monographs and register, in a real embedded database.
#include "reference/drugreference.h"

#include "db/sqltext.h"
#include "home.h"
#include "testhome.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::reference;

namespace {

QStringList names(const QList<MonographEntry>& rows) {
    QStringList out;
    for (const MonographEntry& r : rows) out << r.mnn;
    return out;
}

class DrugReferenceTest : public test::DbTest {
protected:
    void SetUp() override {
        key = th.home().setting(conf::DataKey1);
        DrugReference::createWorkTable(db());
        ref = std::make_unique<DrugReference>(db(), key);
    }
    void addRegisterRow(const QString& torg, const QString& mnn) {
        db().exec(QStringLiteral("INSERT INTO rznls (torg, MNN, num_reg) VALUES (ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?))"),
                  {torg, key, mnn, key, QStringLiteral("ТЕСТ-1"), key});
    }
    QString key;
    std::unique_ptr<DrugReference> ref;
};

TEST_F(DrugReferenceTest, InnSearchCapitalisesTheTextAndFindsItAnywhereInTheName) {
    struct Case {
        const char* typed;
        QStringList found;
    } cases[] = {
        {"амоксицил", {"Амоксициллин", "Амоксициллин + Клавулановая кислота"}},
        {"клавулан", {"Амоксициллин + Клавулановая кислота"}}, // second part of a combination
        {"  варфарин ", {"Варфарин"}},                         // trimmed before capitalising
        {"кислота", {}},                                        // "Кислота" stands in no name: the case counts
        {"ВАРФАРИН", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const InnSearch found = ref->searchInn(QString::fromUtf8(c.typed));
        EXPECT_EQ(names(found.monographs), c.found);
        // the working table holds what the grid lists
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM tkfs_temp")).toInt(), c.found.size());
    }
    EXPECT_EQ(ref->capitalised(QStringLiteral(" ёж ")), QStringLiteral("Ёж"));
    EXPECT_EQ(ref->capitalised(QString()), QString());
}

TEST_F(DrugReferenceTest, InnSearchListsTheTradeNamesOfTheFirstWordOfTheFirstInn) {
    const InnSearch found = ref->searchInn(QStringLiteral("амоксицил"));
    QStringList torg;
    QSet<QString> inns;
    for (const TradeNameEntry& t : found.tradeNames) {
        torg << t.torg;
        inns << t.mnn;
    }
    EXPECT_TRUE(torg.contains(QStringLiteral("Флемоксин Солютаб")));
    EXPECT_TRUE(torg.contains(QStringLiteral("Панклав")));
    EXPECT_EQ(inns, (QSet<QString>{"Амоксициллин", "Амоксициллин+Клавулановая кислота"}));
    EXPECT_EQ(torg.size(), QSet<QString>(torg.begin(), torg.end()).size()) << "one row per trade name";
    EXPECT_EQ(found.monographs.first().forms.left(21), QStringLiteral("Таблетки диспергируем"));
}

TEST_F(DrugReferenceTest, TradeNameWithTwoInnsListsBothAndLooksUpNoMonograph) {
    addRegisterRow(QStringLiteral("Двойник"), QStringLiteral("Варфарин"));
    addRegisterRow(QStringLiteral("Двойник"), QStringLiteral("Гепарин натрия"));
    const TradeSearch found = ref->searchTrade(QStringLiteral("двойн"));
    ASSERT_EQ(found.tradeNames.size(), 2);
    EXPECT_EQ(found.tradeNames[0].mnn, QStringLiteral("Варфарин"));
    EXPECT_EQ(found.tradeNames[1].mnn, QStringLiteral("Гепарин натрия"));
    EXPECT_TRUE(found.monographs.isEmpty());
    EXPECT_TRUE(found.searchedInn.isEmpty());
}

TEST_F(DrugReferenceTest, TradeNameSearchTriesTheThreeFormsOfItsInn) {
    EXPECT_EQ(innLookupForms(QStringLiteral("Артикаин+[Эпинефрин]")),
              (QStringList{"Артикаин+[Эпинефрин]", "Артикаин + Эпинефрин", "Артикаин+"}));
    EXPECT_EQ(innLookupForms(QStringLiteral("Варфарин")), (QStringList{"Варфарин", "Варфарин", "Варфарин"}));
    struct Case {
        const char* typed;
        const char* searched; // the form that was tried last
        QStringList found;
    } cases[] = {
        {"варфарекс", "Варфарин", {"Варфарин"}},
        {"аугментин", "Амоксициллин + Клавулановая кислота", {"Амоксициллин + Клавулановая кислота"}},
        // "[человеческий генно-инженерный]" is written in round brackets in the monograph
        {"актрапид", "Инсулин растворимый", {"Инсулин растворимый (человеческий генно-инженерный)"}},
        {"ультракаин", "Артикаин+", {}},
        {"корвалол", "~", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const TradeSearch found = ref->searchTrade(QString::fromUtf8(c.typed));
        ASSERT_EQ(found.tradeNames.size(), 1);
        EXPECT_EQ(found.searchedInn, QString::fromUtf8(c.searched));
        EXPECT_EQ(names(found.monographs), c.found);
    }
    EXPECT_TRUE(ref->searchTrade(QStringLiteral("нетакого")).tradeNames.isEmpty());
}

TEST_F(DrugReferenceTest, MonographSectionsAndLinks) {
    const InnSearch found = ref->searchInn(QStringLiteral("варфарин"));
    const auto m = ref->monograph(found.monographs.first().id);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->atx, QStringLiteral("B01AA03"));
    EXPECT_EQ(m->drugBank, QStringLiteral("DB00682"));
    EXPECT_TRUE(m->section(Section::Fda).startsWith(u'X'));
    EXPECT_TRUE(m->section(Section::Dosing).contains(QStringLiteral("МНО")));
    EXPECT_FALSE(ref->monograph(-1));

    const QString atcHost = Home::defaultSetting(conf::AtcIndexHost);
    EXPECT_EQ(atxIndexUrl(atcHost, m->atx).toString(), atcHost + QStringLiteral("/atc_ddd_index/?code=B01AA03"));
    EXPECT_EQ(drugBankUrl(QStringLiteral("https://cards.example.org"), QStringLiteral("DB00682")).toString(),
              QStringLiteral("https://cards.example.org/cgi-bin/getCard.cgi?CARD=DB00682"));
    // no value, or a host that is no web address: no link
    EXPECT_TRUE(atxIndexUrl(atcHost, QStringLiteral("  ")).isEmpty());
    EXPECT_TRUE(drugBankUrl(QStringLiteral("file:///etc"), QStringLiteral("DB00682")).isEmpty());
    // a value is a query value, never more of the address
    EXPECT_EQ(atxIndexUrl(atcHost, QStringLiteral("B01&x=1")).query(), QStringLiteral("code=B01%26x%3D1"));
}

// The names held in memory give the statements' rows in their order: every first letter typed,
// case, leading blanks, a trade name under two INNs in either order, names equal but for case
// (left to the server), a combination with brackets; `tkfs_temp` holds the same rows.
TEST_F(DrugReferenceTest, InMemorySearchesAgreeWithTheStatements) {
    addRegisterRow(QStringLiteral("Двойник"), QStringLiteral("Варфарин"));
    addRegisterRow(QStringLiteral("Двойник"), QStringLiteral("Гепарин натрия"));
    addRegisterRow(QStringLiteral("Гепарин-Д"), QStringLiteral("Гепарин натрия"));
    addRegisterRow(QStringLiteral("Гепарин-д"), QStringLiteral("  Гепарин натрия"));
    addRegisterRow(QStringLiteral("  Варфарекс"), QStringLiteral("Варфарин"));
    db().exec(QStringLiteral("INSERT INTO tcfs (mnn, fvip) VALUES (ENCODE(?, ?), ENCODE(?, ?)), (ENCODE(?, ?), ENCODE(?, ?))"),
              {QStringLiteral("  Варфарин"), key, QStringLiteral("таблетки"), key, QStringLiteral("варфарин"), key,
               QStringLiteral("капли"), key});
    DrugReference server(db(), key);
    server.useStatementsOnly(true);
    auto monographs = [](const QList<MonographEntry>& rows) {
        QStringList out;
        for (const MonographEntry& r : rows) out << QString::number(r.id) + u'|' + r.mnn + u'|' + r.forms;
        return out;
    };
    auto trade = [](const QList<TradeNameEntry>& rows) {
        QStringList out;
        for (const TradeNameEntry& r : rows) out << r.torg + u'|' + r.mnn;
        return out;
    };
    auto held = [&] { return db().query(QStringLiteral("SELECT id, mnn, fVip, fVip_char FROM tkfs_temp ORDER BY id")).size(); };
    QStringList typed{QStringLiteral("варфарин"), QStringLiteral("  Гепарин"), QStringLiteral("гепарин-"), QStringLiteral("двойн"),
                      QStringLiteral("аугментин"), QStringLiteral("актрапид"), QStringLiteral("кислота"), QString()};
    for (char16_t c = u'а'; c <= u'я'; ++c) typed << QString(QChar(c));
    for (const QString& t : typed) {
        SCOPED_TRACE(t.toStdString());
        const InnSearch a = ref->searchInn(t);
        const int heldA = held();
        const InnSearch b = server.searchInn(t);
        EXPECT_EQ(monographs(a.monographs), monographs(b.monographs));
        EXPECT_EQ(trade(a.tradeNames), trade(b.tradeNames));
        EXPECT_EQ(heldA, held());
        const TradeSearch x = ref->searchTrade(t);
        const TradeSearch y = server.searchTrade(t);
        EXPECT_EQ(trade(x.tradeNames), trade(y.tradeNames));
        EXPECT_EQ(monographs(x.monographs), monographs(y.monographs));
        EXPECT_EQ(x.searchedInn, y.searchedInn);
    }
}

TEST_F(DrugReferenceTest, RegistrationOfATradeName) {
    const auto r = ref->registration({QStringLiteral("Аугментин®"), QStringLiteral("Амоксициллин+Клавулановая кислота")});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->maker, QStringLiteral("ГлаксоСмитКляйн"));
    EXPECT_TRUE(r->date.isValid());
    const auto rows = registrationRows(*r);
    ASSERT_EQ(rows.size(), 11);
    EXPECT_EQ(rows.first(), qMakePair(QStringLiteral("Торговое наименование"), QStringLiteral("Аугментин®")));
    EXPECT_EQ(rows.last().first, QStringLiteral("Дата регистрации"));
    // the certificate is one of the ABC/VEN register's
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM main_s WHERE DECODE(id_site, ?) = ? AND DECODE(`6_torg`, ?) = ?"),
                          {th.home().setting(conf::DataKey2), r->number, th.home().setting(conf::DataKey2), r->torg}),
              QStringLiteral("1"));
    EXPECT_FALSE(ref->registration({QStringLiteral("Аугментин®"), QStringLiteral("Варфарин")}));
}

// The delivered rows: enough monographs with every section, ATX codes the ABC/VEN classifier
// knows, and register rows that are certificates of the ABC/VEN register.
TEST_F(DrugReferenceTest, DeliveredRowsAgreeWithTheAbcVenRegister) {
    const QString key2 = th.home().setting(conf::DataKey2);
    const ResultSet monographs = db().query(
        QStringLiteral("SELECT DECODE(mnn, ?), DECODE(ATX, ?), DECODE(FD, ?), DECODE(FK, ?), DECODE(Pok, ?), "
                       "DECODE(PPok, ?), DECODE(Dose, ?), DECODE(NPR, ?), DECODE(`add`, ?), DECODE(vzaim, ?) FROM tcfs"),
        {key, key, key, key, key, key, key, key, key, key});
    EXPECT_GE(monographs.size(), 80);
    QSet<QString> atx;
    for (const Row& r : db().query(QStringLiteral("SELECT c FROM atx_c"))) atx << r.text(0);
    for (const Row& r : monographs) {
        SCOPED_TRACE(r.text(0).toStdString());
        EXPECT_TRUE(atx.contains(r.text(1))) << r.text(1).toStdString();
        for (int c = 2; c < r.size(); ++c) EXPECT_GT(r.text(c).size(), 20) << c;
    }

    QSet<QString> certificates;
    for (const Row& r : db().query(QStringLiteral("SELECT DECODE(id_site, ?), DECODE(`6_torg`, ?), DECODE(`7_MNN`, ?) FROM main_s"),
                                   {key2, key2, key2}))
        certificates << r.text(0) + u'|' + r.text(1) + u'|' + r.text(2);
    const ResultSet rows = db().query(
        QStringLiteral("SELECT DECODE(num_reg, ?), DECODE(torg, ?), DECODE(MNN, ?), DECODE(vender, ?) FROM rznls"),
        {key, key, key, key});
    EXPECT_GE(rows.size(), 300);
    for (const Row& r : rows) {
        EXPECT_TRUE(certificates.contains(r.text(0) + u'|' + r.text(1) + u'|' + r.text(2))) << r.text(1).toStdString();
        EXPECT_FALSE(r.text(3).isEmpty());
    }
}

// The command line in its own home: the embedded server belongs to one process at a time.
TEST(DrugCommandLine, PrintsMonographsAndTradeNamesAsTheWindowShowsThem) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString path = home.path();
    const test::CliResult ok = test::runCli(path, {"drug", "--inn", "варфарин", "--section", "показания"});
    ASSERT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.startsWith(QStringLiteral("=== Варфарин\n")));
    EXPECT_TRUE(ok.out.contains(QStringLiteral("ATX: B01AA03 ")));
    EXPECT_TRUE(ok.out.contains(QStringLiteral("\nПоказания:\n")));
    EXPECT_FALSE(ok.out.contains(QStringLiteral("Противопоказания:")));
    EXPECT_TRUE(ok.out.contains(QStringLiteral("Варфарекс\tВарфарин\n")));

    const test::CliResult trade = test::runCli(path, {"drug", "--trade", "актрапид"});
    ASSERT_EQ(trade.exitCode, 0);
    EXPECT_TRUE(trade.out.contains(QStringLiteral("=== Инсулин растворимый (человеческий генно-инженерный)\n")));
    EXPECT_TRUE(trade.out.contains(QStringLiteral("Актрапид НМ\tИнсулин растворимый [человеческий генно-инженерный]")));

    const test::CliResult none = test::runCli(path, {"drug", "--inn", "нетакого"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(NotFoundNotice));
    EXPECT_EQ(test::runCli(path, {"drug"}).exitCode, 2);
    EXPECT_EQ(test::runCli(path, {"drug", "--inn", "в", "--section", "нет"}).exitCode, 2);
}

} // namespace

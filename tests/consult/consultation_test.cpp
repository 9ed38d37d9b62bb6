// Consultation records on the delivered database: the save's checks and codings, the statistics
// rows per code, deletion by the record's own link, the list's queries, GUID stamping and the
// ICD-10 picker's query.
#include "consult/consultation.h"
#include "consult/form71.h"
#include "consult/icdsearch.h"

#include "db/sqltext.h"
#include "error.h"
#include "testhome.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::consult;

namespace {

QString t(const char16_t* s) { return QString::fromUtf16(s); }

const QString UserGuid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

// A complete entry: a consultation protocol, hospital, partial correction.
EntryValues protocolEntry(const QString& mkb = QStringLiteral("I10, E11.9")) {
    EntryValues e;
    e.modeText = t(ModeProtocol);
    e.fio = QStringLiteral("Петрова Анна Сергеевна");
    e.vogr = QStringLiteral("58");
    e.sexItem = 1;
    e.date = QDate(2024, 3, 9);
    e.placeItem = 1;
    e.numbHist = QStringLiteral("417");
    e.profil = QStringLiteral("Кардиология");
    e.visitText = t(VisitRepeat);
    e.ds = QStringLiteral("Гипертоническая болезнь II ст.; сахарный диабет 2 типа");
    e.mkb = mkb;
    e.conclusionText = t(ConclusionPartial);
    e.rekom = QStringLiteral("Отменить \"нифедипин\"; назначить амлодипин 5 мг");
    return e;
}

class ConsultTest : public test::DbTest {
protected:
    qint64 save(const EntryValues& e, const QString& user = UserGuid) { return saveConsultation(db(), prepare(e), user); }
    qint64 count(const char* table) { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong(); }
};

TEST(ConsultEntry, ChecksRunInTheWindowsOrder) {
    struct Case {
        void (*change)(EntryValues&);
        const char16_t* message;
    } cases[] = {
        {[](EntryValues& e) { e.mkb.clear(); e.modeText.clear(); }, MsgNoIcd}, // codes first, even without a mode
        {[](EntryValues& e) { e.modeText.clear(); e.conclusionText.clear(); }, MsgNoMode},
        {[](EntryValues& e) { e.conclusionText.clear(); }, MsgNoConclusion},
        {[](EntryValues& e) { e.visitText.clear(); e.hospitalisationText.clear(); }, MsgNoVisit},
        {[](EntryValues& e) { e.hospitalisationText.clear(); }, MsgNoHospitalisation},
        {[](EntryValues& e) { e.fio.clear(); e.vogr.clear(); e.numbHist.clear(); e.ds.clear(); }, nullptr},
    };
    for (const Case& c : cases) {
        EntryValues e = protocolEntry();
        c.change(e);
        EXPECT_EQ(entryProblem(e), c.message ? t(c.message) : QString());
    }
}

TEST(ConsultEntry, CodingsOfTheEntryTab) {
    EntryValues e = protocolEntry();
    e.indicators = {0, 1, 2, 0, 0, 1, 0, 2};
    Consultation c = prepare(e);
    EXPECT_EQ(c.regim, QStringLiteral("pk"));
    EXPECT_EQ(c.sex, QStringLiteral("Женский"));
    EXPECT_EQ(c.job, QStringLiteral("s"));
    EXPECT_EQ(c.obrah, QStringLiteral("1"));
    EXPECT_EQ(c.gosp, QStringLiteral("0"));
    EXPECT_EQ(c.korr, QStringLiteral("1"));
    const std::array<QString, 8> v{"1", "0", "2", "1", "1", "0", "1", "2"};
    EXPECT_EQ(c.v, v);

    e.modeText = t(ModeCard);
    e.sexItem = 0;
    e.placeItem = 0;
    e.visitText = QStringLiteral("что-то другое");
    e.conclusionText = t(ConclusionFull);
    c = prepare(e);
    EXPECT_EQ(c.regim, QStringLiteral("kf"));
    EXPECT_EQ(c.sex, QStringLiteral("Мужской"));
    EXPECT_EQ(c.job, QStringLiteral("p"));
    EXPECT_EQ(c.obrah, QStringLiteral("0"));
    EXPECT_EQ(c.korr, QStringLiteral("2"));
    // a stored record is typed back into the same entry
    EXPECT_EQ(prepare(entryOf(c)).v, c.v);
    EXPECT_EQ(entryOf(c).conclusionText, t(ConclusionFull));
    c.korr = QStringLiteral("7");
    EXPECT_THROW(entryOf(c), Error);
}

TEST(ConsultEntry, CrossedCountersOfModeConclusionAndPlace) {
    struct Case {
        const char *regim, *korr, *job;
        Counters want;
    } cases[] = {
        {"pk", "1", "s", {1, 0, 0, 0, 0, 1, 0, 0}}, // a protocol counts as consulted (kf)
        {"kf", "0", "p", {0, 1, 1, 0, 0, 0, 0, 0}}, // an expert card counts as examined record (pk)
        {"kf", "2", "s", {0, 1, 0, 0, 0, 0, 0, 1}},
        {"pk", "2", "p", {1, 0, 0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.regim) + c.korr + c.job);
        const Counters k = countersOf(QLatin1String(c.regim), QLatin1String(c.korr), QLatin1String(c.job));
        EXPECT_EQ((std::array{k.kf, k.pk, k.p0, k.s0, k.p1, k.s1, k.p2, k.s2}),
                  (std::array{c.want.kf, c.want.pk, c.want.p0, c.want.s0, c.want.p1, c.want.s1, c.want.p2, c.want.s2}));
    }
}

TEST(ConsultEntry, PickedCodesJoinAndSplitBack) {
    QString field;
    for (const char* code : {"A00", "B01.1", "C02"}) field = addIcdCode(field, QLatin1String(code));
    EXPECT_EQ(field, QStringLiteral("A00, B01.1, C02"));
    EXPECT_EQ(icdCodes(field), (QStringList{"A00", "B01.1", "C02"}));
    EXPECT_EQ(icdCodes(QStringLiteral(" I10 ,E11.9, ")), (QStringList{"I10", "E11.9"}));
}

TEST_F(ConsultTest, SaveWritesTheCaseAndOneStatisticsRowPerCode) {
    const qint64 id = save(protocolEntry());
    const auto record = findConsultation(db(), id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fio, QStringLiteral("Петрова Анна Сергеевна"));
    EXPECT_EQ(record->rekom, QStringLiteral("Отменить \"нифедипин\"; назначить амлодипин 5 мг"));
    EXPECT_EQ(record->date_kons, QDate(2024, 3, 9));
    EXPECT_EQ(record->guid_user, UserGuid);
    const QRegularExpression guid(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    EXPECT_TRUE(guid.match(record->guid_data).hasMatch()) << record->guid_data.toStdString();

    const ResultSet rows = db().query(
        QStringLiteral("SELECT mkb, kf, pk, p0, s0, p1, s1, p2, s2, date_, guid, id_main494, guid_data FROM ready494 ORDER BY id"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].text(0), QStringLiteral("I10"));
    EXPECT_EQ(rows[1].text(0), QStringLiteral("E11.9"));
    for (const Row& r : rows) {
        QStringList counters;
        for (int i = 1; i <= 8; ++i) counters << r.text(i);
        EXPECT_EQ(counters, (QStringList{"1", "0", "0", "0", "0", "1", "0", "0"}));
        EXPECT_EQ(r.text(9), QStringLiteral("2024-03-09"));
        EXPECT_EQ(r.text(10), UserGuid);
        EXPECT_EQ(r.integer(11), id);
        EXPECT_TRUE(guid.match(r.text(12)).hasMatch());
    }
    EXPECT_NE(rows[0].text(12), rows[1].text(12));
}

TEST_F(ConsultTest, AFailedSaveLeavesNoHalfCase) {
    save(protocolEntry());
    db().exec(QStringLiteral("RENAME TABLE ready494 TO ready494_away"));
    EXPECT_THROW(save(protocolEntry()), Error);
    db().exec(QStringLiteral("RENAME TABLE ready494_away TO ready494"));
    EXPECT_EQ(count("main494"), 1);
    EXPECT_EQ(count("ready494"), 2);
}

TEST_F(ConsultTest, DeleteTakesOnlyTheRecordsOwnStatisticsRows) {
    const qint64 kept = save(protocolEntry(QStringLiteral("J18.9")));
    const qint64 id = save(protocolEntry());
    // a colleague's imported row that happens to carry the same number
    db().exec(bindSql(QStringLiteral("INSERT INTO ready494 (id_main494, mkb, kf, pk, p0, s0, p1, s1, p2, s2, date_, guid, "
                                     "guid_data) VALUES (?, 'I10', 1, 0, 0, 0, 0, 1, 0, 0, '2024-03-09', ?, ?)"),
                      {id, QStringLiteral("{99999999-9999-9999-9999-999999999999}"), newGuid()}));
    auto circulation = [&] {
        for (const Form71Row& r : form71(db(), QDate(2024, 1, 1), QDate(2024, 12, 31), true))
            if (r.mkbAll == u"I00-I99") return *r.sums[0];
        return qint64(0);
    };
    EXPECT_EQ(circulation(), 2);

    EXPECT_TRUE(deleteConsultation(db(), id));
    EXPECT_FALSE(findConsultation(db(), id));
    EXPECT_TRUE(findConsultation(db(), kept));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(guid ORDER BY id) FROM ready494 WHERE id_main494=%1").arg(id)),
              QStringLiteral("{99999999-9999-9999-9999-999999999999}"));
    EXPECT_EQ(count("ready494"), 2); // the kept record's row and the imported one
    EXPECT_EQ(circulation(), 1);
    EXPECT_FALSE(deleteConsultation(db(), id));
}

TEST_F(ConsultTest, ListByPeriodModeNameAndNumber) {
    EntryValues a = protocolEntry();
    a.fio = QStringLiteral("100% Иванов");
    a.date = QDate(2024, 5, 1);
    EntryValues b = protocolEntry();
    b.modeText = t(ModeCard);
    b.fio = QStringLiteral("1000 Иванова");
    b.date = QDate(2024, 5, 3);
    EntryValues c = protocolEntry();
    c.fio = QStringLiteral("Сидоров");
    c.date = QDate(2024, 5, 4);
    const qint64 ida = save(a), idb = save(b), idc = save(c);
    auto ids = [&](const ListQuery& q) {
        QList<qint64> out;
        for (const Consultation& r : consultations(db(), q)) out << r.id;
        return out;
    };
    ListQuery q;
    q.from = QDate(2024, 5, 1);
    q.to = QDate(2024, 5, 3);
    EXPECT_EQ(ids(q), (QList<qint64>{ida, idb})); // both ends included
    q.mode = ListQuery::Mode::Card;
    EXPECT_EQ(ids(q), QList<qint64>{idb});
    q.mode = ListQuery::Mode::Protocol;
    EXPECT_EQ(ids(q), QList<qint64>{ida});

    ListQuery name;
    name.kind = ListQuery::Kind::Name;
    name.namePrefix = QStringLiteral("100%"); // the typed "%" is a character, not a wildcard
    EXPECT_EQ(ids(name), QList<qint64>{ida});
    name.namePrefix = QStringLiteral("сид");
    EXPECT_EQ(ids(name), QList<qint64>{idc});
    ListQuery single;
    single.kind = ListQuery::Kind::Single;
    single.id = idb;
    EXPECT_EQ(ids(single), QList<qint64>{idb});
}

TEST_F(ConsultTest, StampingGivesMissingGuids) {
    const qint64 id = save(protocolEntry(), QString()); // stored without a user GUID
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM ready494 WHERE guid IS NULL")), QStringLiteral("2"));
    const QString kept = findConsultation(db(), id)->guid_data;
    stampGuids(db(), UserGuid);
    EXPECT_EQ(findConsultation(db(), id)->guid_user, UserGuid);
    EXPECT_NE(findConsultation(db(), id)->guid_data, kept); // both columns are given anew
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM ready494 WHERE guid=?"), {UserGuid}),
              QStringLiteral("2"));
}

TEST_F(ConsultTest, JsonRecordGoesThroughTheCodings) {
    QJsonObject o{{"regim", "kf"}, {"mkb", "K29.7"}, {"korr", "0"}, {"job", "p"}, {"v6", "2"}, {"date_kons", "2024-10-31"}};
    const EntryValues e = entryOf(consultationFromJson(o));
    EXPECT_EQ(e.modeText, t(ModeCard));
    EXPECT_EQ(e.indicators[5], 2);
    EXPECT_EQ(prepare(e).date_kons, QDate(2024, 10, 31));
    o[QStringLiteral("job")] = QStringLiteral("x");
    EXPECT_THROW(entryOf(consultationFromJson(o)), Error);
    o[QStringLiteral("job")] = QStringLiteral("p");
    o[QStringLiteral("date_kons")] = QStringLiteral("31.10.2024x");
    EXPECT_THROW(consultationFromJson(o), Error);
}

// Sixteen codes are kept whole and each counted once: nothing is counted that is not stored.
TEST_F(ConsultTest, SixteenCodesAreKeptAndCounted) {
    QStringList codes;
    for (int i = 0; i < 16; ++i) codes << QStringLiteral("I%1.%2").arg(10 + i).arg(i % 10);
    const QString field = codes.join(QStringLiteral(", "));
    ASSERT_GT(field.size(), 100);
    const qint64 id = save(protocolEntry(field));
    EXPECT_EQ(findConsultation(db(), id)->mkb, field);
    EXPECT_EQ(count("ready494"), 16);
}

// A value longer than its column is refused naming the field and its width; nothing is written.
TEST_F(ConsultTest, OverLongValuesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        QString EntryValues::*field;
        const char* column;
        int width;
    } cases[] = {{&EntryValues::fio, "fio", 100}, {&EntryValues::vogr, "vogr", 10},
                 {&EntryValues::numbHist, "numb_hist", 10}, {&EntryValues::profil, "profil", 20},
                 {&EntryValues::ds, "ds", 65535}};
    for (const Case& c : cases) {
        EntryValues e = protocolEntry();
        e.*c.field = QString(c.width + 1, u'ю');
        try {
            save(e);
            ADD_FAILURE() << c.column << " stored";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.column)) &&
                        error.message().contains(QStringLiteral("длиннее %1 знаков").arg(c.width)))
                << error.fullText().toStdString();
        }
        e.*c.field = QString(c.width, u'ю');
        EXPECT_NO_THROW(save(e)) << c.column;
    }
    EXPECT_EQ(count("main494"), 5);
}

TEST_F(ConsultTest, JsonValuesOfTheWrongKindOrDayAreRefused) {
    const QJsonObject good{{"regim", "kf"}, {"mkb", "K29.7"}, {"korr", "0"}, {"numb_hist", "417"}, {"date_kons", "2024-10-31"}};
    EXPECT_EQ(consultationFromJson(good).numb_hist, QStringLiteral("417"));
    const std::pair<const char*, QJsonValue> bad[] = {{"numb_hist", 12345.678},
                                                      {"fio", true},
                                                      {"fio", QStringLiteral("Петров") + QChar(0)},
                                                      {"date_kons", QStringLiteral("2024-02-30")},
                                                      {"date_kons", QDate::currentDate().addDays(1).toString(Qt::ISODate)}};
    for (const auto& [key, value] : bad) {
        QJsonObject o = good;
        o.insert(QLatin1String(key), value);
        try {
            consultationFromJson(o);
            ADD_FAILURE() << key << " taken";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(key))) << e.fullText().toStdString();
        }
    }
}

// The picker's searches over the classifier in memory give the rows and the order of its
// statements: the first 20 rows, names holding or beginning with every first letter, codes by
// every first letter (the server reads those through the key on MKB) and in lower case.
TEST_F(ConsultTest, PickerInMemoryAgreesWithTheStatements) {
    db().exec(QStringLiteral("INSERT INTO mkb_list (id, MKB, ILLNAME) VALUES (900001, NULL, 'Без кода'), (900002, 'A00 ', NULL), "
                             "(900003, 'a00', 'ёжиковая болезнь 100%_ ')"));
    auto same = [](const QList<IcdRow>& a, const QList<IcdRow>& b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].code != b[i].code || a[i].name != b[i].name || a[i].mkb1 != b[i].mkb1 || a[i].mkb2 != b[i].mkb2) return false;
        return true;
    };
    IcdQuery q;
    EXPECT_TRUE(same(q.run(db()), q.runByStatement(db())));
    QStringList names{QString(), QStringLiteral("Эссенциальная"), QStringLiteral("ЁЖИК"), QStringLiteral("100%_"), QStringLiteral(" ")};
    for (char16_t c = u'а'; c <= u'я'; ++c) names << QString(QChar(c));
    for (const QString& text : names)
        for (bool atBeginning : {false, true}) {
            SCOPED_TRACE(text.toStdString() + (atBeginning ? " at the beginning" : ""));
            q.searchName(text, atBeginning);
            EXPECT_TRUE(same(q.run(db()), q.runByStatement(db())));
        }
    QStringList codes{QString(), QStringLiteral("i1"), QStringLiteral("I10"), QStringLiteral("A00 "), QStringLiteral("I_0")};
    for (char c = 'A'; c <= 'Z'; ++c) codes << QString(QChar(c));
    for (const QString& code : codes) {
        SCOPED_TRACE(code.toStdString());
        q.searchCode(code);
        EXPECT_TRUE(same(q.run(db()), q.runByStatement(db())));
    }
}

TEST_F(ConsultTest, PickerQueryByNameAndCode) {
    IcdQuery q;
    EXPECT_EQ(q.run(db()).size(), 20);

    auto codes = [&] {
        QStringList out;
        for (const IcdRow& r : q.run(db())) out << r.code;
        return out;
    };
    q.searchName(QStringLiteral("первичная] гипертензия"), false); // the middle of "Эссенциальная [первичная] гипертензия"
    EXPECT_TRUE(codes().contains(QStringLiteral("I10")));
    q.searchName(QStringLiteral("первичная] гипертензия"), true);
    EXPECT_TRUE(codes().isEmpty());
    q.searchName(QStringLiteral("Эссенциальная"), true);
    EXPECT_TRUE(codes().contains(QStringLiteral("I10")));

    q.searchCode(QStringLiteral("I1"));
    const QStringList i1 = codes();
    EXPECT_TRUE(i1.contains(QStringLiteral("I10")));
    EXPECT_TRUE(i1.contains(QStringLiteral("I11.0")));
    for (const QString& c : i1) EXPECT_TRUE(c.startsWith(QStringLiteral("I1"))) << c.toStdString();
    q.searchCode(QStringLiteral("I_0")); // "_" typed is no wildcard
    EXPECT_TRUE(codes().isEmpty());
    q.searchCode(QString()); // an empty field matches every row
    EXPECT_EQ(q.run(db()).size(), db().scalar(QStringLiteral("SELECT COUNT(*) FROM mkb_list")).toInt());
}

} // namespace

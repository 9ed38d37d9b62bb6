// The notification card: filled from its template, read back by openpyxl (read_card.py).
#include "adverse/notificationcard.h"
#include "adversefixture.h"
#include "db/db.h"
#include "home.h"
#include "office/workbook.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::adverse;
using namespace medorin::adverse::test;

namespace {

QJsonObject readCard(const QString& path) { return readWithPython("read_card.py", path); }

const QDate Today(2012, 3, 10);

Record baseRecord() {
    Record r;
    const std::pair<const char*, const char*> values[] = {
        {"guid", "{11111111-0000-0000-0000-000000000001}"}, {"fio", "Иванов И. И."}, {"numb_histori", "123/12"},
        {"age", "35;2;4;"}, {"weight", "80"}, {"growth", "180"}, {"sex", "m"}, {"Torg_name", "12$ Роцефин"},
        {"mnn", "$ Цефтриаксон"}, {"Firm_proizv", "3$ Рош"}, {"Ser_number", "AB1"}, {"put_vvedenija", "внутримышечно"},
        {"Pokazania", "пневмония"}, {"Dose_razovaja", "1 г"}, {"Chastota_primenenia", "2"}, {"Date_nazn", "2012-03-01"},
        {"Opisanie_NPR", "сыпь"}, {"Ishod_NPR", "1"}, {"Meri_korrekcii", "1"}, {"dr_meri_korrekcii", ""},
        {"dr_ischod", ""}, {"Kakie_dla_korrekcii", ""}, {"otmena_ischeznovenie", "1"}, {"povtor", "?"},
        {"Gde", "stac"}, {"firstsecond", "1"}, {"date_first", ""}, {"date_nach", "03-03-2012"},
        {"date_razr", "--03-2012"}, {"date_obn", "04-03-2012"}, {"beremennost", "0"}, {"Gepatit", "1"},
        {"pochka", "0"}, {"allergia", "0"}, {"dop_anamnes", ""}, {"guid_vrach", ""}};
    for (const auto& [k, v] : values) r.insert(QLatin1String(k), QString::fromUtf8(v));
    return r;
}

Record drug(int n, bool continues) {
    Record c;
    c.insert(QStringLiteral("mnn"), QStringLiteral("МНН %1").arg(n));
    c.insert(QStringLiteral("torg"), QStringLiteral("Торг %1").arg(n));
    c.insert(QStringLiteral("put_vved"), QStringLiteral("per os"));
    c.insert(QStringLiteral("date_in"), QStringLiteral("2012-02-0%1").arg(n));
    c.insert(QStringLiteral("date_out"), QStringLiteral("2012-02-2%1").arg(n));
    c.insert(QStringLiteral("date_out_NV"), continues ? QStringLiteral("1") : QStringLiteral("0"));
    c.insert(QStringLiteral("pokaz"), QStringLiteral("показание\r\nвторая строка"));
    return c;
}

class CardTest : public AdverseTest {
protected:
    QString templatePath() { return cardTemplatePath(th.home()); }
    QJsonObject write(const Record& r, const QList<Record>& drugs = {}) {
        const CardResult res = writeCard(templatePath(), QLatin1String(CardPasswordDefault), r, drugs, reporter,
                                         QStringLiteral("{SIGN}"), Today, th.path() + QStringLiteral("card.xlsx"));
        EXPECT_TRUE(res.fillError.isEmpty()) << res.fillError.toStdString();
        return readCard(res.path);
    }
    static QJsonObject named(const QJsonObject& card, const char* name) {
        return card[QStringLiteral("names")].toObject()[QLatin1String(name)].toObject();
    }
    static QString value(const QJsonObject& card, const char* name) {
        return named(card, name)[QStringLiteral("cell")].toObject()[QStringLiteral("value")].toString();
    }
    static QString right(const QJsonObject& card, const char* name) {
        return named(card, name)[QStringLiteral("right")].toObject()[QStringLiteral("value")].toString();
    }
    static QStringList markedNames(const QJsonObject& card, const QStringList& among) {
        QStringList out;
        for (const QString& n : among)
            if (value(card, n.toLatin1().constData()) == QLatin1String(".V")) out << n;
        return out;
    }
    CardReporter reporter{QStringLiteral("Томская обл."), QStringLiteral("Томск"), QStringLiteral("ул. Ленина, 1"),
                          QStringLiteral("клинический фармаколог"), QStringLiteral("ОКБ"), QStringLiteral("Петров"),
                          QStringLiteral("Пётр"), QStringLiteral("Петрович"), QStringLiteral("8-3822-000000")};
};

const QStringList Outcomes{"ISSHODa", "ISSHODb", "ISSHODc", "ISSHODd", "ISSHODe", "ISSHODf", "ISSHODg", "ISSHODh", "ISSHODh0_"};
const QStringList Measures{"mer1", "mer2", "mer3", "mer14", "mer5", "mer6", "mer8"};

TEST_F(CardTest, DeliveredTemplateHasEveryNamedCellAndIsProtected) {
    const QJsonObject card = readCard(templatePath());
    EXPECT_TRUE(card[QStringLiteral("protected")].toBool());
    EXPECT_EQ(card[QStringLiteral("password")].toString(), office::legacyPasswordHash(QLatin1String(CardPasswordDefault)));
    const QJsonObject names = card[QStringLiteral("names")].toObject();
    EXPECT_EQ(names.size(), 94);
    for (const char* n : {"adduch", "ISSHODh0", "ISSHODh0_", "mer14", "mer7", "second2", "other", "other6_1", "other56_",
                          "liver3", "pochka3", "berem", "allergia", "sign", "Date_nazn"})
        EXPECT_TRUE(names.contains(QLatin1String(n))) << n;
}

TEST_F(CardTest, OtherOutcomeAndDeathAndMeasures) {
    Record r = baseRecord();
    r[QStringLiteral("Ishod_NPR")] = QStringLiteral("9");
    r[QStringLiteral("dr_ischod")] = QStringLiteral("перевод в другую больницу");
    r[QStringLiteral("Meri_korrekcii")] = QStringLiteral("4");
    r[QStringLiteral("dr_meri_korrekcii")] = QStringLiteral("консультация аллерголога");
    QJsonObject card = write(r);
    EXPECT_EQ(markedNames(card, Outcomes), QStringList{"ISSHODh0_"});
    EXPECT_EQ(right(card, "ISSHODh0"), QStringLiteral("перевод в другую больницу"));
    const QJsonObject other = named(card, "ISSHODh0_");
    EXPECT_TRUE(other[QStringLiteral("cell")].toObject()[QStringLiteral("bold")].toBool());
    EXPECT_TRUE(other[QStringLiteral("right")].toObject()[QStringLiteral("underline")].toBool());
    EXPECT_EQ(markedNames(card, Measures), QStringList{"mer14"});
    EXPECT_EQ(right(card, "mer7"), QStringLiteral("консультация аллерголога")); // written for every measure

    r[QStringLiteral("Ishod_NPR")] = QStringLiteral("4");
    r[QStringLiteral("Meri_korrekcii")] = QStringLiteral("7");
    card = write(r);
    EXPECT_EQ(markedNames(card, Outcomes), QStringList{"ISSHODd"});
    const QJsonObject death = named(card, "ISSHODd");
    EXPECT_EQ(death[QStringLiteral("cell")].toObject()[QStringLiteral("size")].toDouble(), 10.0); // style A
    EXPECT_TRUE(death[QStringLiteral("right")].toObject()[QStringLiteral("underline")].toBool());
    EXPECT_EQ(right(card, "ISSHODh0"), QString()); // the other-outcome text only for "Другое"
    EXPECT_EQ(markedNames(card, Measures), QStringList{"mer8"});
    EXPECT_EQ(right(card, "mer7"), QStringLiteral("консультация аллерголога"));
}

TEST_F(CardTest, FiveOfSevenConcomitantDrugsAndContinuingOnes) {
    QList<Record> drugs;
    for (int i = 1; i <= 7; ++i) drugs << drug(i, i == 2);
    const QJsonObject card = write(baseRecord(), drugs);
    EXPECT_EQ(value(card, "other"), QStringLiteral("МНН 1"));
    EXPECT_EQ(value(card, "other2"), QStringLiteral("Торг 1"));
    EXPECT_EQ(value(card, "other4"), QStringLiteral("01.02.2012"));
    EXPECT_EQ(value(card, "other5_1"), QStringLiteral("21.02.2012"));
    EXPECT_EQ(value(card, "other6_1"), QStringLiteral("показание вторая строка"));
    EXPECT_EQ(value(card, "other25_"), QStringLiteral("продолжает"));
    EXPECT_EQ(value(card, "other52"), QStringLiteral("Торг 5"));
    // drugs 6 and 7 appear nowhere
    for (const auto& v : card[QStringLiteral("names")].toObject())
        for (const char* side : {"cell", "right"}) {
            const QString t = v.toObject()[QLatin1String(side)].toObject()[QStringLiteral("value")].toString();
            EXPECT_FALSE(t.contains(QStringLiteral("Торг 6")) || t.contains(QStringLiteral("Торг 7"))) << t.toStdString();
        }
}

TEST_F(CardTest, LineBreaksTagsDatesAndReporter) {
    Record r = baseRecord();
    r[QStringLiteral("Opisanie_NPR")] = QStringLiteral("строка 1\r\nстрока 2\r\nстрока 3");
    r[QStringLiteral("Kakie_dla_korrekcii")] = QStringLiteral("супрастин 1 т.\r\nпреднизолон 30 мг в/в");
    r[QStringLiteral("allergia")] = QStringLiteral("1");
    r[QStringLiteral("dop_anamnes")] = QStringLiteral("пенициллин\nцефалоспорины");
    r[QStringLiteral("firstsecond")] = QStringLiteral("2");
    r[QStringLiteral("date_first")] = QStringLiteral("2012-02-20");
    r[QStringLiteral("beremennost")] = QStringLiteral("1");
    const QJsonObject card = write(r);
    EXPECT_EQ(value(card, "ONPR"), QStringLiteral("Описание НПР: строка 1 строка 2 строка 3"));
    EXPECT_EQ(value(card, "dop_lt_"), QStringLiteral("супрастин 1 т.; преднизолон 30 мг в/в"));
    EXPECT_EQ(value(card, "allergia"), QStringLiteral("Аллергия (указать на что): пенициллин цефалоспорины"));
    EXPECT_EQ(value(card, "TORG"), QStringLiteral("Роцефин"));
    EXPECT_EQ(value(card, "MNN"), QStringLiteral("Цефтриаксон"));
    EXPECT_EQ(value(card, "vendor"), QStringLiteral("Рош"));
    EXPECT_EQ(value(card, "day_dose"), QStringLiteral("1 г * 2"));
    EXPECT_EQ(value(card, "Date_nazn"), QStringLiteral("01.03.2012"));
    EXPECT_EQ(value(card, "date_nach"), QStringLiteral("Дата начала НПР:03-03-2012"));
    EXPECT_EQ(value(card, "date_razr"), QStringLiteral("Дата разрешения:--03-2012"));
    EXPECT_EQ(value(card, "first"), QString());
    EXPECT_EQ(value(card, "second"), QStringLiteral(".V"));
    EXPECT_EQ(value(card, "second2"), QStringLiteral("20.02.2012"));
    EXPECT_EQ(right(card, "berem"), QStringLiteral(".V")); // style E: the mark to the right
    EXPECT_TRUE(named(card, "berem")[QStringLiteral("cell")].toObject()[QStringLiteral("underline")].toBool());
    EXPECT_EQ(value(card, "adduch"), QStringLiteral("Адрес учреждения: Томская обл., Томск, ул. Ленина, 1"));
    EXPECT_EQ(value(card, "dolj"), QStringLiteral("Должность и место работы: клинический фармаколог, ОКБ"));
    EXPECT_EQ(value(card, "fiovrach"), QStringLiteral("Петров Пётр Петрович"));
    EXPECT_EQ(value(card, "sign"), QStringLiteral("{SIGN}"));
    EXPECT_EQ(value(card, "date_soob"), QStringLiteral("10.03.2012"));
    EXPECT_EQ(markedNames(card, {"amb", "stac", "samo"}), QStringList{"stac"});
    EXPECT_EQ(markedNames(card, {"yes11", "no11", "unk11"}), QStringList{"yes11"});
    EXPECT_EQ(markedNames(card, {"yes12", "no12", "unk12"}), QStringList{"unk12"});
    // style D: no mark, the neighbour bold and underlined
    EXPECT_EQ(value(card, "sex"), QString());
    EXPECT_TRUE(named(card, "sex")[QStringLiteral("right")].toObject()[QStringLiteral("underline")].toBool());
    EXPECT_FALSE(named(card, "sex2")[QStringLiteral("right")].toObject()[QStringLiteral("underline")].toBool());
    EXPECT_TRUE(card[QStringLiteral("protected")].toBool());
}

TEST_F(CardTest, LiverAndKidneyAnswers) {
    const struct {
        const char* stored;
        const char* liver;
        const char* kidney;
    } cases[] = {{"1", "liver0", "pochka0"}, {"0", "liver2", "pochka2"}, {"?", "liver3", "pochka3"}};
    for (const auto& c : cases) {
        Record r = baseRecord();
        r[QStringLiteral("Gepatit")] = QLatin1String(c.stored);
        r[QStringLiteral("pochka")] = QLatin1String(c.stored);
        const QJsonObject card = write(r);
        EXPECT_EQ(markedNames(card, {"liver0", "liver2", "liver3"}), QStringList{QLatin1String(c.liver)}) << c.stored;
        EXPECT_EQ(markedNames(card, {"pochka0", "pochka2", "pochka3"}), QStringList{QLatin1String(c.kidney)}) << c.stored;
        // style B: the neighbour bold, size 10
        const QJsonObject rightCell = named(card, c.liver)[QStringLiteral("right")].toObject();
        EXPECT_TRUE(rightCell[QStringLiteral("bold")].toBool());
        EXPECT_EQ(rightCell[QStringLiteral("size")].toDouble(), 10.0);
    }
}

TEST_F(CardTest, MissingNamedCellKeepsWhatWasFilled) {
    // a template without "ONPR": the reporter's cells before it are filled, the rest is not
    const QString path = th.path() + QStringLiteral("broken.xltx");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, openpyxl; wb = openpyxl.load_workbook(sys.argv[1]); "
                            "wb.defined_names.delete('ONPR'); wb.template = True; wb.save(sys.argv[2])"),
             templatePath(), path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const CardResult res = writeCard(path, QLatin1String(CardPasswordDefault), baseRecord(), {}, reporter,
                                     QStringLiteral("{SIGN}"), Today, th.path() + QStringLiteral("partial.xlsx"));
    EXPECT_TRUE(res.fillError.contains(QStringLiteral("ONPR"))) << res.fillError.toStdString();
    const QJsonObject card = readCard(res.path);
    EXPECT_EQ(value(card, "sign"), QStringLiteral("{SIGN}"));
    EXPECT_EQ(value(card, "fio"), QString());
    EXPECT_TRUE(card[QStringLiteral("protected")].toBool());
}

TEST_F(CardTest, FileNameIsMadeSafe) {
    const struct {
        const char* fio;
        const char* base;
    } cases[] = {
        {"Иванов И. И.", "Иванов И. И. 10.03.2012"},
        {"../../etc/passwd", "_.._etc_passwd 10.03.2012"},
        {"..\\Иванов", "_Иванов 10.03.2012"},
        {".hidden", "hidden 10.03.2012"},
        {"Сидоров\tА.\nБ.", "Сидоров_А._Б. 10.03.2012"},
    };
    for (const auto& c : cases) EXPECT_EQ(cardFileBase(QString::fromUtf8(c.fio), Today), QString::fromUtf8(c.base)) << c.fio;
    EXPECT_EQ(cardFileBase(QString(), Today), QStringLiteral("10.03.2012"));
    const QString longName = cardFileBase(QString(150, QChar(0x0416)), Today); // "Ж" x 150: 300 bytes
    EXPECT_LE(longName.toUtf8().size() + 5, 255);
    EXPECT_TRUE(longName.endsWith(QStringLiteral(" 10.03.2012")));
}

TEST_F(CardTest, PrintMarksOneRowAndSavesInSideEffect) {
    Form f = validForm();
    f.description = QStringLiteral("Отёк Квинке");
    const QString first = storeForm(f);
    f.fio = QStringLiteral("Петрова А. С.");
    storeForm(f);
    const CardReporter active = reporter;
    // nothing marked: nothing happens
    EXPECT_TRUE(printCard(db(), th.home(), active, QStringLiteral("{SIGN}"), Today).path.isEmpty());
    ASSERT_TRUE(markForPrint(db(), first));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM inf_adverse WHERE excel_print='1'")).toInt(), 1);
    const CardResult one = printCard(db(), th.home(), active, QStringLiteral("{SIGN}"), Today);
    EXPECT_EQ(one.path, th.path() + QStringLiteral("Side effect/Иванов И. И. 10.03.2012.xlsx"));
    EXPECT_EQ(value(readCard(one.path), "ONPR"), QStringLiteral("Описание НПР: Отёк Квинке"));
    // the same name on the same day is not overwritten
    const CardResult two = printCard(db(), th.home(), active, QStringLiteral("{SIGN}"), Today);
    EXPECT_EQ(two.path, th.path() + QStringLiteral("Side effect/Иванов И. И. 10.03.2012 (2).xlsx"));
    // the newest notification
    ASSERT_TRUE(markNewestForPrint(db()));
    EXPECT_EQ(value(readCard(printCard(db(), th.home(), active, QString(), Today).path), "fio"), QStringLiteral("Петрова А. С."));
    EXPECT_FALSE(markForPrint(db(), QStringLiteral("{NO-SUCH}")));
}

TEST_F(CardTest, WrongPasswordSettingIsReported) {
    storeForm(validForm());
    ASSERT_TRUE(markNewestForPrint(db()));
    th.home().setSetting(CardPasswordKey, QStringLiteral("zzzz"));
    EXPECT_THROW(printCard(db(), th.home(), reporter, QString(), Today), Error);
    EXPECT_FALSE(QFile::exists(th.path() + QStringLiteral("Side effect/Иванов И. И. 10.03.2012.xlsx")));
}

} // namespace

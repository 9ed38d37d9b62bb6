// The entry, view, settings and launcher windows of the ABC/VEN module on the delivered register,
// offscreen, prompts answered by script.
#include "abcven/abcanalysis.h"
#include "abcven/consumption.h"
#include "abcven/windows/abcvenlauncher.h"
#include "abcven/windows/consumptionentrywindow.h"
#include "abcven/windows/consumptionviewwindow.h"
#include "abcven/windows/abcsettingswindow.h"
#include "session.h"
#include "testhome.h"
#include "ui/scriptedprompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::abcven;

namespace {

class EntryTest : public medorin::test::DbTest {
protected:
    void SetUp() override {
        session = std::make_unique<Session>(db(), th.home());
        session->refreshUser();
        window = std::make_unique<ConsumptionEntryWindow>(*session);
        window->prepare();
    }
    template <typename T>
    T* find(const char* name) {
        T* w = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QStringList column(const char* grid, int col = 0) {
        QStringList out;
        auto* g = find<QTableWidget>(grid);
        for (int r = 0; r < g->rowCount(); ++r) out << g->item(r, col)->text();
        return out;
    }
    void selectRow(const char* grid, const QString& text, int col = 0) {
        auto* g = find<QTableWidget>(grid);
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, col)->text() == text) {
                g->setCurrentCell(r, col);
                return;
            }
        ADD_FAILURE() << "no row " << text.toStdString();
    }
    // Types a trade name, chooses it and its INN row, as the user does.
    void chooseDrug(const QString& typed, const QString& trade) {
        find<QLineEdit>("torg")->setText(typed);
        selectRow("gridTorg", trade);
        window->chooseTrade();
        window->chooseInn();
    }
    void fillSecondTab(const QString& quantity, const QString& price) {
        find<QLineEdit>("quantity")->setText(quantity);
        find<QLineEdit>("price")->setText(price);
        find<QComboBox>("ven")->setEditText(QStringLiteral("V"));
    }
    int lines() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM abc_ven")).toInt(); }

    ui::ScriptedPrompts prompts;
    std::unique_ptr<Session> session;
    std::unique_ptr<ConsumptionEntryWindow> window;
};

} // namespace

TEST_F(EntryTest, PreparedWithDictionariesAndInitialGrids) {
    auto* dep = find<QComboBox>("department");
    EXPECT_EQ(dep->currentText(), QStringLiteral("без отделения"));
    EXPECT_EQ(dep->itemText(dep->count() - 1), QStringLiteral("без отделения"));
    EXPECT_EQ(find<QComboBox>("financing")->itemText(0), QStringLiteral("Бюджет"));
    EXPECT_EQ(column("gridMnn").size(), 10);
    EXPECT_EQ(column("gridMnn", 2), QStringList(10, QStringLiteral("ven")));
    EXPECT_EQ(column("gridTorg").size(), 10);
    EXPECT_GT(column("gridAbc").size(), 250); // the whole essential-drug list
    EXPECT_EQ(column("gridAbc").size(), db().scalar(QStringLiteral("SELECT COUNT(*) FROM abc")).toInt());
    EXPECT_EQ(find<QTabWidget>("pages")->currentIndex(), 0);
    for (const char* box : {"validOnly", "innFirst", "skipRegister"}) EXPECT_FALSE(find<QCheckBox>(box)->isChecked()) << box;
    EXPECT_EQ(find<QPushButton>("repeat")->toolTip(),
              QStringLiteral("Заполнить графы торгового и международного  наименование из прошлого ввода."));
}

TEST_F(EntryTest, LowerCaseTradeNameIsSearchedCapitalisedAndExpiredOneExplained) {
    find<QLineEdit>("torg")->setText(QStringLiteral("цефтр"));
    EXPECT_TRUE(column("gridTorg").contains(QStringLiteral("Цефтриаксон")));
    EXPECT_TRUE(prompts.notices().isEmpty());

    find<QCheckBox>("validOnly")->setChecked(true);
    find<QLineEdit>("torg")->setText(QStringLiteral("валокорд"));
    EXPECT_TRUE(column("gridTorg").isEmpty());
    ASSERT_EQ(prompts.notices().size(), 1);
    EXPECT_EQ(prompts.notices()[0], kCertificateExpired);
    EXPECT_EQ(prompts.shown.last().color, ui::NoticeColor::Blue);
}

TEST_F(EntryTest, TildeInnTakesTheTradeNameAndKeepsTildeAtx) {
    chooseDrug(QStringLiteral("корвал"), QStringLiteral("Корвалол"));
    EXPECT_EQ(find<QLineEdit>("mnn")->text(), QStringLiteral("Корвалол"));
    EXPECT_NE(window->certificateKeys(), QStringLiteral("0"));
    EXPECT_FALSE(column("gridForma").isEmpty());
    EXPECT_EQ(find<QComboBox>("atx")->currentText(), QStringLiteral("~"));
    EXPECT_TRUE(find<QLabel>("atxLinks")->text().isEmpty());
}

TEST_F(EntryTest, FirstTildeCodeSkippedAndSevenCharacterTooltipHasFourLines) {
    chooseDrug(QStringLiteral("пентал"), QStringLiteral("Пенталгин"));
    auto* atx = find<QComboBox>("atx");
    EXPECT_EQ(atx->currentText(), QStringLiteral("N02BE51"));
    EXPECT_EQ(atx->count(), 1);
    EXPECT_TRUE(find<QLabel>("atxLinks")->text().contains(QStringLiteral("/atc_ddd_index/?code=N02BE51&amp;showdescription=no")));
    EXPECT_EQ(atx->property("atxTooltip").toString().count(u'\r'), 4);
    EXPECT_EQ(atx->toolTip().split(u'\n').size(), 4);
}

TEST_F(EntryTest, RegisterFormsOrEnteredOnesWhenNoCertificate) {
    chooseDrug(QStringLiteral("флемоксин"), QStringLiteral("Флемоксин Солютаб"));
    EXPECT_EQ(find<QLineEdit>("mnn")->text(), QStringLiteral("Амоксициллин"));
    const QStringList forms = column("gridForma");
    ASSERT_FALSE(forms.isEmpty());
    auto* names = find<QComboBox>("formNames");
    ASSERT_GT(names->count(), 0);
    window->chooseFormName(names->itemText(0));
    for (const QString& f : column("gridForma")) EXPECT_TRUE(f.startsWith(names->itemText(0))) << f.toStdString();
    find<QTableWidget>("gridForma")->setCurrentCell(0, 0);
    window->chooseForm();
    EXPECT_EQ(find<QLineEdit>("forma")->text(), column("gridForma").first());

    // "Вы еще не вводили этот препарат." then all forms again
    window->listEnteredForms();
    EXPECT_EQ(prompts.notices().last(), kNotEnteredYet);
    EXPECT_EQ(prompts.pausedMs, 1000);
    EXPECT_EQ(column("gridForma"), forms);

    // a drug that is not in the register: its forms already entered
    db().exec(QStringLiteral("INSERT INTO abc_ven (Name_MNN, Name_torg, Lek_forma, VEN) VALUES ('Настойка', 'Настойка', 'флакон 25 мл', 'N')"));
    find<QLineEdit>("torg")->setText(QStringLiteral("Настойка"));
    find<QLineEdit>("mnn")->setText(QStringLiteral("Настойка"));
    window->listAllForms();
    EXPECT_EQ(window->certificateKeys(), QStringLiteral("0"));
    EXPECT_EQ(column("gridForma"), QStringList{QStringLiteral("флакон 25 мл")});
}

TEST_F(EntryTest, SavingChecksStoresClearsAndRepeats) {
    chooseDrug(QStringLiteral("флемоксин"), QStringLiteral("Флемоксин Солютаб"));
    find<QLineEdit>("forma")->setText(QStringLiteral("таблетки диспергируемые, 500 мг, №20"));

    fillSecondTab(QStringLiteral("2,5"), QStringLiteral("12,50"));
    EXPECT_FALSE(window->saveNext());
    EXPECT_EQ(prompts.notices().last(), kQuantityNotNumber);
    EXPECT_EQ(prompts.shown.last().color, ui::NoticeColor::Red);
    EXPECT_EQ(prompts.pausedMs, 3000);
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(find<QLineEdit>("quantity")->text(), QStringLiteral("2,5")); // left as typed

    find<QLineEdit>("quantity")->setText(QStringLiteral("4"));
    ASSERT_TRUE(window->saveNext());
    const ResultSet rs = db().query(QStringLiteral("SELECT Name_MNN, Name_torg, Price_one, guid, Depatment FROM abc_ven"));
    ASSERT_EQ(rs.size(), 1);
    EXPECT_EQ(rs[0].text(0), QStringLiteral("Амоксициллин"));
    EXPECT_EQ(rs[0].text(2), QStringLiteral("12.5"));
    EXPECT_EQ(rs[0].text(3), session->guidId());
    EXPECT_EQ(rs[0].text(4), QStringLiteral("без отделения"));
    for (const char* f : {"torg", "mnn", "forma", "quantity", "price"}) EXPECT_TRUE(find<QLineEdit>(f)->text().isEmpty()) << f;
    EXPECT_EQ(find<QComboBox>("ven")->currentText(), QStringLiteral("V"));
    EXPECT_EQ(find<QTabWidget>("pages")->currentIndex(), 0);
    EXPECT_EQ(column("gridAbc").size(), 2); // re-read with "limit 2,2" while clearing

    window->repeatLast();
    EXPECT_EQ(find<QLineEdit>("torg")->text(), QStringLiteral("Флемоксин Солютаб"));
    EXPECT_EQ(find<QLineEdit>("mnn")->text(), QStringLiteral("Амоксициллин"));
    EXPECT_EQ(find<QLineEdit>("forma")->text(), QStringLiteral("таблетки диспергируемые, 500 мг, №20"));
    window->repeatLast(); // forgotten after one use
    EXPECT_TRUE(find<QLineEdit>("mnn")->text().isEmpty());
}

TEST_F(EntryTest, VenConflictAnsweredNoKeepsFieldsAndNextTakesStoredVen) {
    db().exec(QStringLiteral("INSERT INTO abc_ven (Name_MNN, Name_torg, Lek_forma, VEN) VALUES ('Амоксициллин', 'Флемоксин Солютаб', '-', 'E')"));
    chooseDrug(QStringLiteral("флемоксин"), QStringLiteral("Флемоксин Солютаб"));
    selectRow("gridMnn", QStringLiteral("E"), 2);
    window->next();
    EXPECT_EQ(find<QComboBox>("ven")->currentText(), QStringLiteral("E"));
    EXPECT_EQ(find<QTabWidget>("pages")->currentIndex(), 1);

    find<QLineEdit>("forma")->setText(QStringLiteral("-"));
    fillSecondTab(QStringLiteral("1"), QStringLiteral("10"));
    prompts.questionAnswers.enqueue(false);
    EXPECT_FALSE(window->saveNext());
    ASSERT_EQ(prompts.questions().size(), 1);
    EXPECT_TRUE(prompts.questions()[0].startsWith(QStringLiteral("Вы выбрали значение VEN равное V.")));
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(find<QLineEdit>("mnn")->text(), QStringLiteral("Амоксициллин"));
}

TEST_F(EntryTest, ExitAsksToSaveAndKeepsWindowOpenOnFailedCheck) {
    chooseDrug(QStringLiteral("флемоксин"), QStringLiteral("Флемоксин Солютаб"));
    fillSecondTab(QStringLiteral("1"), QString());
    window->show();
    window->exitWindow(); // Yes by default: the price check fails
    EXPECT_EQ(prompts.questions(), QStringList{kSaveLastQuestion});
    EXPECT_EQ(prompts.notices().last(), kPriceEmpty);
    EXPECT_TRUE(window->isVisible());

    prompts.questionAnswers.enqueue(false);
    window->exitWindow();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(find<QLineEdit>("mnn")->text().isEmpty());
    EXPECT_EQ(lines(), 0);
}

TEST_F(EntryTest, ViewWindowEditsInsertsDeletesAndWipes) {
    ConsumptionViewWindow view(*session);
    LineInput l{QStringLiteral("Амоксициллин"), QStringLiteral("Амосин"), QStringLiteral("-"), QStringLiteral("2"),
                QStringLiteral("5"), QStringLiteral("V"), QStringLiteral("без отделения"), QStringLiteral("ОМС"),
                QString(), QDate::currentDate()};
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(saveLine(db(), l, session->guidId(), SaveOrder::NextDrug, [](const QString&) { return true; }).saved);
    view.setPeriod(QDate::currentDate(), QDate::currentDate());
    AbcLinesModel* m = view.model();
    ASSERT_EQ(m->rowCount(), 2);

    EXPECT_TRUE(m->setData(m->index(0, 5), QStringLiteral("7,5"), Qt::EditRole));
    EXPECT_FALSE(m->setData(m->index(0, 4), QStringLiteral("много"), Qt::EditRole)); // refused, shown
    m->post();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Price_one FROM abc_ven ORDER BY Auto LIMIT 1")), QStringLiteral("7.5"));

    EXPECT_TRUE(m->setData(m->index(1, 1), QStringLiteral("Отменённое"), Qt::EditRole));
    m->cancel();
    EXPECT_EQ(m->line(1).inn, QStringLiteral("Амоксициллин"));

    const int row = m->appendNew();
    EXPECT_TRUE(m->setData(m->index(row, 1), QStringLiteral("Новый"), Qt::EditRole));
    m->post();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM abc_ven WHERE Name_MNN = 'Новый'")), QStringLiteral("1"));

    m->removeLine(0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM abc_ven")), QStringLiteral("2"));

    view.findChild<QLineEdit*>(QStringLiteral("searchText"))->setText(QStringLiteral("Нов"));
    EXPECT_EQ(m->rowCount(), 1);

    prompts.questionAnswers.enqueue(false);
    view.wipe();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM abc_ven")), QStringLiteral("2"));
    view.wipe();
    EXPECT_EQ(prompts.questions().last(), kWipeQuestion);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM abc_ven")), QStringLiteral("0"));
    EXPECT_EQ(m->rowCount(), 0);
}

TEST_F(EntryTest, ViewWindowSavesAPendingEditBeforeReloading) {
    ConsumptionViewWindow view(*session);
    LineInput l{QStringLiteral("Амоксициллин"), QStringLiteral("Амосин"), QStringLiteral("-"), QStringLiteral("2"),
                QStringLiteral("5"), QStringLiteral("V"), QStringLiteral("без отделения"), QStringLiteral("ОМС"),
                QString(), QDate::currentDate()};
    ASSERT_TRUE(saveLine(db(), l, session->guidId(), SaveOrder::NextDrug, [](const QString&) { return true; }).saved);
    view.setPeriod(QDate::currentDate(), QDate::currentDate());
    AbcLinesModel* m = view.model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_TRUE(m->setData(m->index(0, 5), QStringLiteral("9,25"), Qt::EditRole)); // edited, not yet saved
    view.findChild<QLineEdit*>(QStringLiteral("searchText"))->setText(QStringLiteral("Амо")); // reloads the grid
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Price_one FROM abc_ven")), QStringLiteral("9.25"));
    EXPECT_TRUE(m->setData(m->index(0, 5), QStringLiteral("11"), Qt::EditRole));
    view.setPeriod(QDate::currentDate().addDays(-1), QDate::currentDate()); // a new period reloads too
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Price_one FROM abc_ven")), QStringLiteral("11"));
}

TEST_F(EntryTest, SettingsWindowShowsListsAndRewritesThemOnClose) {
    AbcSettingsWindow settings(*session);
    settings.load();
    auto* dep = settings.findChild<QPlainTextEdit*>(QStringLiteral("departments"));
    auto* fin = settings.findChild<QPlainTextEdit*>(QStringLiteral("sources"));
    EXPECT_TRUE(dep->toPlainText().startsWith(QStringLiteral("Терапевтическое отделение\n")));
    EXPECT_EQ(settings.findChild<QLineEdit*>(QStringLiteral("percentA"))->text(), QStringLiteral("85%"));
    EXPECT_EQ(settings.findChild<QLineEdit*>(QStringLiteral("percentC"))->text(), QStringLiteral("5%"));
    settings.show(); // reads the lists again
    dep->setPlainText(QStringLiteral("Реанимация\nХирургия"));
    fin->setPlainText(QStringLiteral("ОМС\n"));
    settings.findChild<QPushButton*>(QStringLiteral("exit"))->click();
    EXPECT_FALSE(settings.isVisible());
    EXPECT_EQ(departmentChoices(db()), QStringList({QStringLiteral("Реанимация"), QStringLiteral("Хирургия"), QStringLiteral("без отделения")}));
    EXPECT_EQ(sourceChoices(db()), QStringList({QStringLiteral("ОМС"), QString()}));
}

TEST_F(EntryTest, LauncherEnablesEveryButtonAndKeepsOneEntryWindow) {
    AbcVenLauncher launcher(*session);
    EXPECT_EQ(launcher.windowTitle(), QStringLiteral("Проведение АВС анализа"));
    for (const char* b : {"fill", "importExport", "analysis", "view", "settings", "exit"})
        EXPECT_TRUE(launcher.findChild<QPushButton*>(QLatin1String(b))->isEnabled()) << b;
    EXPECT_EQ(launcher.entryWindow(), launcher.entryWindow());

    // the entry window opens prepared, and keeps its options between openings
    ConsumptionEntryWindow* entry = launcher.entryWindow();
    entry->findChild<QCheckBox*>(QStringLiteral("validOnly"))->setChecked(true);
    QTimer::singleShot(0, entry, [entry] {
        EXPECT_EQ(entry->findChild<QTabWidget*>(QStringLiteral("pages"))->currentIndex(), 0);
        entry->reject();
    });
    launcher.openEntry();
    EXPECT_TRUE(entry->findChild<QCheckBox*>(QStringLiteral("validOnly"))->isChecked());
}

// The interaction window on the delivered tables, offscreen, prompts and printer answered by script.
#include "interactions/windows/interactionwindow.h"

#include "home.h"
#include "office/report/report.h"
#include "office/report/scriptedreportdevices.h"
#include "session.h"
#include "testhome.h"
#include "ui/modules.h"
#include "ui/scriptedprompts.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::interactions;

namespace {

// Collects the text of every row of a list widget in display order, so a whole list can be
// compared with one QStringList.
QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Each test gets a new Session over the test database and home in SetUp; windows take it by
// reference, so it must outlive them, which it does as a member while the windows are locals of
// the test body. prompts answers questions from its questionAnswers queue and records what was
// shown.
class InteractionsWindowTest : public test::DbTest {
protected:
    void SetUp() override { session = std::make_unique<Session>(db(), th.home()); }
    template <typename T>
    T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(QWidget& w, const char* name) { child<QPushButton>(w, name)->click(); }
    // Types into the search field and presses "Добавить" on the grid's first row.
    void addByTyping(QWidget& w, const QString& text) {
        child<QLineEdit>(w, "Edit_search")->setText(text);
        click(w, "Button_add");
    }
    std::unique_ptr<Session> session;
    ui::ScriptedPrompts prompts;
};

// The captions must match exactly, including the trailing space of the window title and the
// padding spaces in some button texts. The grid starts with every name the checker knows. The
// lowercase prefix "варф" still finds "Варфарин", so the filter ignores case. Clearing the field
// brings back the full count.
TEST_F(InteractionsWindowTest, ShowsItsControlsAndFiltersTheNamesByPrefix) {
    InteractionWindow w(*session, {});
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Взаимодействие лекарственных препаратов "));
    EXPECT_EQ(child<QGroupBox>(w, "GroupBox_search")->title(),
              QStringLiteral("Строка поиска препарата в базе (по МНН, торговому наименованию)"));
    EXPECT_EQ(child<QGroupBox>(w, "GroupBox_list")->title(), QStringLiteral("Список добавленных препаратов"));
    EXPECT_EQ(child<QLabel>(w, "Label_list")->text(), QStringLiteral(" (МНН, торговых наименований) и их групп"));
    EXPECT_EQ(child<QGroupBox>(w, "GroupBox_result")->title(), QStringLiteral("Результат взаимодействия"));
    // Object names with their exact captions; the trailing spaces are part of the expected text.
    const std::pair<const char*, const char*> buttons[] = {
        {"Button_add", "Добавить   "}, {"Button_delete", "Удалить   "}, {"Button_clear", "Отчистить"},
        {"Button_calc", "Рассчитать"},  {"Button_print", "Печать"},     {"Button_help", "Справка"},
        {"Button_exit", "Выход"}};
    // The captions are UTF-8 char literals, hence fromUtf8.
    for (const auto& [name, text] : buttons) EXPECT_EQ(child<QPushButton>(w, name)->text(), QString::fromUtf8(text));

    auto* grid = child<QTableWidget>(w, "Grid_names");
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Наименование"));
    const int all = grid->rowCount();
    EXPECT_EQ(all, int(InteractionChecker(db(), session->pm2()).names().size()));
    child<QLineEdit>(w, "Edit_search")->setText(QStringLiteral("варф"));
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->currentItem()->text(), QStringLiteral("Варфарин"));
    child<QLineEdit>(w, "Edit_search")->clear();
    EXPECT_EQ(grid->rowCount(), all);
}

// One window goes through add, duplicate add, unknown name, calculate, delete and clear in this
// order. Each step depends on the list the step before it left.
TEST_F(InteractionsWindowTest, AddRemoveClearAndCalculate) {
    InteractionWindow w(*session, {});
    w.show();
    auto* drugs = child<QListWidget>(w, "ListBox_drugs");
    auto* search = child<QLineEdit>(w, "Edit_search");

    // The typed trade name is stored under another name, so the window asks whether to correct it.
    // The queued true accepts, Амиодарон is added, and the search field is cleared afterwards.
    prompts.questionAnswers.enqueue(true);
    addByTyping(w, QStringLiteral("Кордарон"));
    EXPECT_EQ(prompts.questions(),
              QStringList{QStringLiteral("Данный препарат представлен в базе как: Амиодарон. Исправить?")});
    EXPECT_EQ(search->text(), QString());
    // Adding the same drug twice leaves one entry. Each drug also brings its class, and the list
    // comes out sorted.
    addByTyping(w, QStringLiteral("Симвастатин"));
    addByTyping(w, QStringLiteral("Симвастатин"));
    // each drug brings its classes
    EXPECT_EQ(items(drugs),
              (QStringList{"Амиодарон", "Препараты, удлиняющие интервал QT", "Симвастатин", "Статины"}));
    // nothing in the grid: nothing is added and nothing asked
    addByTyping(w, QStringLiteral("Нет такого препарата"));
    // No grid row matches, so nothing is added and no second question is asked: shown still holds
    // only the first prompt.
    EXPECT_EQ(items(drugs).size(), 4);
    EXPECT_EQ(prompts.shown.size(), 1);

    // The result list must equal the checker's own calculate on the same drug list, so the window
    // shows its lines unchanged: pair lines start with "- " and detail lines are indented.
    click(w, "Button_calc");
    const QStringList lines = items(child<QListWidget>(w, "ListBox_result"));
    EXPECT_EQ(lines, InteractionChecker(db(), session->pm2()).calculate(items(drugs)));
    EXPECT_TRUE(lines.contains(QStringLiteral("- Амиодарон + Статины => Амиодарон повышает концентрацию симвастатина и "
                                              "ловастатина (CYP3A4): доза симвастатина не более 20 мг/сут, ловастатина "
                                              "- не более 40 мг/сут (рабдомиолиз).")));
    EXPECT_TRUE(lines.contains(QStringLiteral("        - повышение концентрации (ингибирование изофермента CYP3A4 "
                                              "препаратом амиодарон)")));

    // With no selection and no current row, delete does nothing and the count stays at 4.
    drugs->clearSelection();
    drugs->setCurrentRow(-1);
    click(w, "Button_delete");
    EXPECT_EQ(drugs->count(), 4);
    // Row 3 is "Статины". Deleting it removes only that class line; the drug that brought it
    // stays.
    drugs->setCurrentRow(3);
    click(w, "Button_delete");
    EXPECT_EQ(items(drugs), (QStringList{"Амиодарон", "Препараты, удлиняющие интервал QT", "Симвастатин"}));
    click(w, "Button_clear");
    EXPECT_EQ(drugs->count(), 0);
}

// The report devices write the printed file under out.path. With no answer queued, the print
// dialog is taken as accepted, and the file is recorded in devices.shown.
TEST_F(InteractionsWindowTest, PrintsTheResultOnA4WithHeaderAndFooter) {
    QTemporaryDir out;
    report::ScriptedReportDevices devices(out.path());
    InteractionWindow w(*session, {QStringLiteral("Варфарин"), QStringLiteral("Метронидазол")});
    w.show();
    click(w, "Button_calc");
    click(w, "Button_print");
    ASSERT_EQ(devices.kinds(), QStringList{QStringLiteral("printDialog")});
    QProcess p;
    // pdftotext extracts the page text. simplified() then collapses the layout's spacing and line
    // breaks, so the checks don't depend on where lines wrap. The header, the warning for the
    // warfarin and metronidazole pair, today's date and the program name must all appear.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), devices.shown[0].file, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Результаты взаимодействия лекарственных препаратов")));
    EXPECT_TRUE(text.contains(QStringLiteral("Обратите внимание: Узкий терапевтический диапазон.")));
    EXPECT_TRUE(text.contains(report::monthDayYear(QDate::currentDate())));
    EXPECT_TRUE(text.contains(QStringLiteral("Medorin")));
    // pdfinfo prints the page size, and "(A4)" appears in its output only for A4 pages.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {devices.shown[0].file});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("(A4)")));

    // a cancelled print dialog prints nothing
    devices.printDialogAnswers.enqueue(false);
    click(w, "Button_print");
    EXPECT_EQ(devices.shown.last().file, QString());
}

// The launcher runs the window modally, so the test's work runs from a zero-delay timer inside the
// modal event loop. That work records drugList() and presses exit, which returns control to the
// test. The second opening does nothing, yet it shows the same list, so the launcher must keep the
// list between openings.
TEST_F(InteractionsWindowTest, LauncherKeepsTheListBetweenOpenings) {
    const ui::ModuleLauncher* launch = ui::findModule(QString::fromLatin1(ui::module::Interactions));
    ASSERT_NE(launch, nullptr);
    QStringList seen;
    auto openAnd = [&](const std::function<void(InteractionWindow&)>& work) {
        // The timer is posted before the launcher is called, so it fires only once the modal
        // window is running and is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<InteractionWindow*>(QApplication::activeModalWidget());
            // Inside the lambda, ASSERT_NE only returns from the lambda; the window would then
            // stay open.
            ASSERT_NE(w, nullptr);
            work(*w);
            seen = w->drugList();
            click(*w, "Button_exit");
        });
        (*launch)(*session, nullptr);
    };
    openAnd([&](InteractionWindow& w) { addByTyping(w, QStringLiteral("Варфарин")); });
    EXPECT_EQ(seen, (QStringList{"Антагонисты витамина К", "Варфарин"}));
    openAnd([&](InteractionWindow&) {});
    EXPECT_EQ(seen, (QStringList{"Антагонисты витамина К", "Варфарин"}));
}

} // namespace

// The consultations window, its ICD-10 picker and the Form 71 export dialog, offscreen. One
// walk-through goes from the main window's button through real event and modal loops (real
// message box); the other tests answer prompts and printers by script.
#include "consult/print/form313report.h"
#include "consult/windows/consultationwindow.h"
#include "consult/windows/form71exportdialog.h"
#include "consult/windows/icdpickerdialog.h"

#include "desktop/mainwindow.h"
#include "officetest.h"
#include "office/report/scriptedreportdevices.h"
#include "session.h"
#include "testhome.h"
#include "ui/columngroups.h"
#include "ui/fielderror.h"
#include "ui/modules.h"
#include "ui/scriptedprompts.h"
#include "walkthrough.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::consult;

namespace {

template <typename T>
T* child(QWidget& w, const char* name) {
    // A missing child records a failure that names it, so a renamed widget is reported by its
    // name.
    T* c = w.findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}
void click(QWidget& w, const char* name) { child<QPushButton>(w, name)->click(); }

// Runs work on the modal window of type D once the next modal loop runs.
template <typename D>
void onNextModal(std::function<void(D&)> work) {
    // The zero-delay timer fires only when the event loop next runs, which is inside the modal
    // loop the caller's next click starts. So register the work before that click, because the
    // click returns only after the modal closes.
    QTimer::singleShot(0, [work] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        // A failed ASSERT here leaves only this lambda; the click that opened the modal still
        // waits for it to close.
        ASSERT_NE(d, nullptr);
        work(*d);
    });
}

QString pdfText(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

class ConsultWindowTest : public test::DbTest {
protected:
    // A Session is built per test on the test database and the test home; the windows need it.
    void SetUp() override { session = std::make_unique<Session>(db(), th.home()); }
    // The entry a protocol with codes I10 and E11.9 would need.
    void fillEntry(ConsultationWindow& w) {
        child<QComboBox>(w, "ComboBox_regim")->setCurrentIndex(1);
        child<QLineEdit>(w, "Edit_fio")->setText(QStringLiteral("Кузнецова Мария Ивановна"));
        child<QLineEdit>(w, "Edit_vogr")->setText(QStringLiteral("64"));
        child<QLineEdit>(w, "Edit_mkb")->setText(QStringLiteral("I10, E11.9"));
        child<QComboBox>(w, "ComboBox_korr")->setCurrentIndex(2);
        child<QPlainTextEdit>(w, "Memo_ds")->setPlainText(QStringLiteral("Гипертоническая болезнь"));
    }
    qint64 count(const char* table) {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
    }
    std::unique_ptr<Session> session;
};

// Walk-through with real modal loops: the main window's button opens the window, which opens the
// picker and an error box in turn.
TEST_F(ConsultWindowTest, WalkThroughFromTheMainWindow) {
    MainWindow main(*session);
    ASSERT_TRUE(main.runCreationHandler());
    main.show();
    QPushButton* launch = main.launchButton(QLatin1String(ui::module::Consult));
    ASSERT_TRUE(launch && launch->isEnabled());

    QString errorBox;
    bool mainHidden = false;
    // Registered before launch->click, since that click blocks in the window's modal loop until
    // exitButton closes it.
    onNextModal<ConsultationWindow>([&](ConsultationWindow& w) {
        mainHidden = !main.isVisible();
        EXPECT_EQ(w.objectName(), QStringLiteral("TKons1"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Консультации"));
        child<QComboBox>(w, "ComboBox_regim")->setCurrentIndex(0);
        child<QLineEdit>(w, "Edit_fio")->setText(QStringLiteral("Орлов Пётр"));
        child<QComboBox>(w, "ComboBox_korr")->setCurrentIndex(0);
        // the picker, modal over the window: search by code and take the first row
        onNextModal<IcdPickerDialog>([](IcdPickerDialog& picker) {
            child<QLineEdit>(picker, "Edit_code")->setText(QStringLiteral("J18.9"));
            click(picker, "Button_ok");
        });
        click(w, "Button_mkb");
        EXPECT_EQ(child<QLineEdit>(w, "Edit_mkb")->text(), QStringLiteral("J18.9"));

        // a save that fails shows its error box over the window and leaves the entry as it was
        db().exec(QStringLiteral("RENAME TABLE ready494 TO ready494_away"));
        onNextModal<QMessageBox>([&](QMessageBox& box) {
            errorBox = box.text();
            EXPECT_EQ(box.parentWidget(), &w);
            box.accept();
        });
        click(w, "Button_save");
        db().exec(QStringLiteral("RENAME TABLE ready494_away TO ready494"));
        EXPECT_EQ(child<QLineEdit>(w, "Edit_mkb")->text(), QStringLiteral("J18.9"));

        click(w, "Button_save");
        // The second save succeeds and clears the code field, and Form 71 now counts its single
        // code.
        EXPECT_EQ(child<QLineEdit>(w, "Edit_mkb")->text(), QString()); // emptied after the save
        EXPECT_EQ(w.form71Rows().size(), 1);
        click(w, "exitButton");
    });
    launch->click();

    // The main window is hidden while the consultations window is open and shown and enabled again
    // once it closes.
    EXPECT_TRUE(mainHidden);
    EXPECT_FALSE(errorBox.isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(count("main494"), 1);
    // One main494 record, and its ready494 row carries the picked code with pk and s0 set to 1.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CONCAT(mkb, ' ', pk, ' ', s0) FROM ready494")), QStringLiteral("J18.9 1 1"));
}

TEST_F(ConsultWindowTest, EntryDefaultsChecksAndSaveWithPdf) {
    // ScriptedPrompts records notices and questions and answers file dialogs from its queues, so
    // no real dialog blocks the test.
    ui::ScriptedPrompts prompts;
    QTemporaryDir out;
    ConsultationWindow w(*session);
    w.prepareOpening();
    w.show();
    // 880 x 624 at the least; wider where the fonts need it for the tab captions; resizable
    EXPECT_GE(w.width(), 880);
    EXPECT_GE(w.height(), 624);
    EXPECT_NE(w.minimumSize(), w.maximumSize());
    const EntryValues e = w.entryValues();
    EXPECT_EQ(e.modeText, QString());
    EXPECT_EQ(e.sexItem, 0);
    EXPECT_EQ(e.placeItem, 1);
    EXPECT_EQ(e.profil, QStringLiteral("Терапия"));
    EXPECT_EQ(e.visitText, QStringLiteral("Первичное"));
    // Default indicators: only the sixth of the eight is 1.
    EXPECT_EQ(e.indicators, (std::array<int, 8>{0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(e.date, QDate::currentDate());
    // The Form 71 period starts on 1 January of this year; the list period starts two days before
    // today.
    EXPECT_EQ(child<QDateEdit>(w, "DateEdit_71from")->date(), QDate(QDate::currentDate().year(), 1, 1));
    EXPECT_EQ(child<QDateEdit>(w, "DateEdit_from")->date(), QDate::currentDate().addDays(-2));

    // The checks run in order: the codes first (red notice, field marked), then the mode once
    // codes are present.
    click(w, "Button_save");
    EXPECT_EQ(prompts.notices(), QStringList{QStringLiteral("Нет МКБ.")});
    EXPECT_EQ(prompts.shown.last().color, ui::NoticeColor::Red);
    EXPECT_EQ(ui::refusedField(&w), child<QLineEdit>(w, "Edit_mkb")); // and said at the field
    child<QLineEdit>(w, "Edit_mkb")->setText(QStringLiteral("I10"));
    click(w, "Button_save");
    EXPECT_EQ(prompts.notices().last(), QStringLiteral("Не выбран режим."));

    fillEntry(w);
    child<QCheckBox>(w, "CheckBox_print")->setChecked(true);
    child<QCheckBox>(w, "CheckBox_pdf")->setChecked(true);
    // The queued answer stands in for the save-file dialog. The PDF is expected at that path with
    // .pdf added.
    prompts.fileAnswers.enqueue(out.filePath(QStringLiteral("saved")));
    click(w, "Button_save");
    EXPECT_EQ(prompts.notices().last(), QStringLiteral("Данные сохранены."));
    EXPECT_EQ(prompts.shown.last().kind, QStringLiteral("save"));
    const QString text = pdfText(out.filePath(QStringLiteral("saved.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Кузнецова Мария Ивановна"))) << text.toStdString();
    // the text fields are emptied, the choices stay for the next case
    EXPECT_EQ(child<QLineEdit>(w, "Edit_fio")->text(), QString());
    EXPECT_EQ(child<QPlainTextEdit>(w, "Memo_ds")->toPlainText(), QString());
    EXPECT_EQ(child<QComboBox>(w, "ComboBox_regim")->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>(w, "ComboBox_korr")->currentIndex(), 2);
    EXPECT_EQ(w.listedRecords().size(), 1); // the period's list again after printing
    // One save with codes I10 and E11.9 gives two ready494 rows, and Form 71 gets two lines (4 and
    // 9).
    EXPECT_EQ(count("ready494"), 2);
    EXPECT_EQ(w.form71Rows().size(), 2); // Form 71 follows the new data
}

TEST_F(ConsultWindowTest, ListSearchUseDeleteAndPrintPreview) {
    ui::ScriptedPrompts prompts;
    QTemporaryDir out;
    report::ScriptedReportDevices devices(out.path());
    ConsultationWindow w(*session);
    w.prepareOpening();
    w.show();
    fillEntry(w);
    click(w, "Button_save");
    child<QLineEdit>(w, "Edit_fio")->setText(QStringLiteral("Кузьмин Олег"));
    child<QLineEdit>(w, "Edit_mkb")->setText(QStringLiteral("J18.9"));
    click(w, "Button_save");

    auto* list = child<QTableWidget>(w, "Grid_list");
    // Both saved cases used mode index 1, so index 0 lists nothing and index 2 lists both.
    child<QComboBox>(w, "ComboBox_mode")->setCurrentIndex(0); // expert cards only: none
    EXPECT_EQ(list->rowCount(), 0);
    child<QComboBox>(w, "ComboBox_mode")->setCurrentIndex(2);
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(child<QLabel>(w, "Label_count")->text(), QStringLiteral("Всего записей: 2"));

    auto* search = child<QLineEdit>(w, "Edit_search");
    search->setFocus();
    // After "Ку" and "Куз" both names still show; "Кузь" leaves only Кузьмин.
    test::typeText(search, QStringLiteral("Ку"));
    EXPECT_EQ(list->rowCount(), 2); // two characters change nothing
    test::typeText(search, QStringLiteral("з"));
    EXPECT_EQ(list->rowCount(), 2);
    test::typeText(search, QStringLiteral("ь"));
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("Кузьмин Олег"));

    list->selectRow(0);
    child<QLineEdit>(w, "Edit_mkb")->setText(QStringLiteral("A00"));
    // The list's first context action copies the selected record into the entry and replaces the
    // A00 typed over it.
    list->actions().first()->trigger(); // "Использовать данные."
    EXPECT_EQ(list->actions().first()->text(), QStringLiteral("Использовать данные."));
    EXPECT_EQ(child<QLineEdit>(w, "Edit_mkb")->text(), QStringLiteral("J18.9"));
    EXPECT_EQ(child<QLineEdit>(w, "Edit_fio")->text(), QStringLiteral("Кузьмин Олег"));

    // The scripted devices record each step and write the preview as a PDF, which pdftotext reads
    // back.
    click(w, "Button_print313"); // not to PDF: the print dialog, then the preview
    EXPECT_EQ(devices.kinds(), (QStringList{"printDialog", "preview"}));
    EXPECT_TRUE(pdfText(devices.shown.last().file).contains(QStringLiteral("Кузьмин Олег")));

    // The first question is answered no, so nothing is deleted; the second is answered yes.
    prompts.questionAnswers.enqueue(false);
    click(w, "Button_delete");
    EXPECT_EQ(count("main494"), 2);
    prompts.questionAnswers.enqueue(true);
    click(w, "Button_delete");
    EXPECT_EQ(prompts.questions(), (QStringList(2, QStringLiteral("Вы уверены в удалении записи?"))));
    EXPECT_EQ(count("main494"), 1);
    EXPECT_EQ(list->rowCount(), 0); // the list's own statement again
    // Only the remaining case's lines are left: E00-E90 and I00-I99.
    QStringList lines; // Form 71 no longer counts the deleted case's J18.9
    for (const Form71Row& r : w.form71Rows()) lines << r.mkbAll;
    EXPECT_EQ(lines, (QStringList{"E00-E90", "I00-I99"}));
}

TEST_F(ConsultWindowTest, PickerAddsCodesAndKeepsItsLastSearch) {
    ConsultationWindow w(*session);
    w.prepareOpening();
    w.show();
    auto pick = [&](const std::function<void(IcdPickerDialog&)>& work) {
        onNextModal<IcdPickerDialog>(work);
        click(w, "Button_mkb");
    };
    // The picker opens on its first 20 rows with the prefix checkbox off. A code search and OK add
    // I10.
    pick([](IcdPickerDialog& p) {
        EXPECT_EQ(p.windowTitle(), QStringLiteral("МКБ"));
        EXPECT_EQ(child<QTableView>(p, "Grid_mkb")->model()->rowCount(), 20);
        EXPECT_FALSE(child<QCheckBox>(p, "CheckBox_begin")->isChecked());
        child<QLineEdit>(p, "Edit_code")->setText(QStringLiteral("I10"));
        click(p, "Button_ok");
    });
    // A reopened picker shows its last search, not its first rows. The name search and the last
    // row chosen add a second code.
    pick([](IcdPickerDialog& p) {
        auto* grid = child<QTableView>(p, "Grid_mkb");
        const QAbstractItemModel* rows = grid->model();
        EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("I10")); // the last search, not the first rows
        child<QLineEdit>(p, "Edit_name")->setText(QStringLiteral("сахарный диабет"));
        EXPECT_GT(rows->rowCount(), 1);
        grid->setCurrentIndex(rows->index(rows->rowCount() - 1, 0));
        click(p, "Button_ok");
    });
    const QStringList codes = child<QLineEdit>(w, "Edit_mkb")->text().split(QStringLiteral(", "));
    ASSERT_EQ(codes.size(), 2);
    EXPECT_EQ(codes[0], QStringLiteral("I10"));
    // The tooltip mirrors the field text, so a long code list can be read in full.
    EXPECT_EQ(child<QLineEdit>(w, "Edit_mkb")->toolTip(), child<QLineEdit>(w, "Edit_mkb")->text());
    // With no matching row, OK keeps the picker open. Rejecting it leaves the codes as they were.
    pick([](IcdPickerDialog& p) {
        child<QLineEdit>(p, "Edit_code")->setText(QStringLiteral("ZZZ"));
        click(p, "Button_ok"); // nothing to take: the picker stays
        EXPECT_TRUE(p.isVisible());
        p.reject();            // closed by its title bar: nothing added
    });
    EXPECT_EQ(child<QLineEdit>(w, "Edit_mkb")->text().split(QStringLiteral(", ")).size(), 2);
    click(w, "Button_mkb_clear");
    EXPECT_EQ(child<QLineEdit>(w, "Edit_mkb")->text(), QString());
}

// Before focus the box holds its built-in profile list. Entering it replaces the items with
// departmentNames but keeps the current text.
TEST_F(ConsultWindowTest, ProfileBoxTakesTheDepartmentsWhenEntered) {
    db().exec(QStringLiteral("INSERT INTO abc_dep (name_) VALUES ('Пульмонология'), ('Реанимация')"));
    ConsultationWindow w(*session);
    w.show();
    QApplication::setActiveWindow(&w);
    auto* profil = child<QComboBox>(w, "ComboBox_profil");
    EXPECT_EQ(profil->itemText(9), QStringLiteral("ЛОР"));
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(profil, &in);
    const QStringList names = departmentNames(db());
    ASSERT_EQ(profil->count(), names.size());
    EXPECT_TRUE(names.contains(QStringLiteral("Пульмонология")));
    for (int i = 0; i < names.size(); ++i) EXPECT_EQ(profil->itemText(i), names[i]);
    EXPECT_EQ(profil->currentText(), QStringLiteral("Терапия")); // the box keeps its text
    // a department added later is offered the next time the box is entered
    db().exec(QStringLiteral("INSERT INTO abc_dep (name_) VALUES ('Гематология')"));
    // Leaving and re-entering the box reads the departments again, so a later insert shows up.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(profil, &out);
    QApplication::sendEvent(profil, &in);
    EXPECT_NE(profil->findText(QStringLiteral("Гематология")), -1);
    EXPECT_EQ(profil->currentText(), QStringLiteral("Терапия"));
}

TEST_F(ConsultWindowTest, ExportWritesTheWordDocumentAndOpensIt) {
    ui::ScriptedPrompts prompts;
    ConsultationWindow w(*session);
    w.prepareOpening();
    w.show();
    fillEntry(w);
    click(w, "Button_save");
    ASSERT_EQ(w.form71Rows().size(), 2);

    // The dialog exists before it is shown, and Button_print71 stays disabled in it.
    Form71ExportDialog& d = *w.exportDialog();
    EXPECT_EQ(d.objectName(), QStringLiteral("Tkons2"));
    EXPECT_FALSE(child<QPushButton>(d, "Button_print71")->isEnabled());
    // Queued before Button_export71 opens the dialog modally.
    onNextModal<Form71ExportDialog>([](Form71ExportDialog& dialog) {
        click(dialog, "Button_export"); // no container chosen: nothing happens
        EXPECT_EQ(dialog.lastFile(), QString());
        child<QComboBox>(dialog, "ComboBox_container")->setCurrentIndex(0);
        // Without "Визуально" the file is only written and its path goes into the notice. The
        // progress bar is hidden again afterwards.
        click(dialog, "Button_export"); // "Визуально" unticked: written, not shown, the notice says where
        EXPECT_FALSE(child<QProgressBar>(dialog, "ProgressBar_export")->isVisible());
        const QString first = dialog.lastFile();
        EXPECT_TRUE(QFileInfo::exists(first));
        child<QCheckBox>(dialog, "CheckBox_visual")->setChecked(true);
        // Each export writes a new file. With "Визуально" the file is handed to the desktop, which
        // the scripted prompts record under "desktop".
        click(dialog, "Button_export"); // ticked: shown as soon as written
        EXPECT_NE(dialog.lastFile(), first);
        click(dialog, "exitButton");
    });
    ASSERT_TRUE(prompts.texts(QStringLiteral("desktop")).isEmpty());
    click(w, "Button_export71");
    ASSERT_FALSE(d.lastFile().isEmpty());
    EXPECT_EQ(prompts.texts(QStringLiteral("desktop")), QStringList{d.lastFile()});
    ASSERT_GE(prompts.notices().size(), 2);
    // The unticked export's notice ends with the file path; the ticked one's does not.
    EXPECT_TRUE(prompts.notices()[prompts.notices().size() - 2].startsWith(QStringLiteral("Экспорт в MS Word завершен.\nФайл: ")));
    EXPECT_EQ(prompts.notices().last(), QStringLiteral("Экспорт в MS Word завершен."));
    const QJsonObject got = test::pythonJson(QStringLiteral("dump_docx.py"), {d.lastFile()});
    const QJsonArray rows = got[QStringLiteral("tables")].toArray()[0].toObject()[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[5].toObject()[QStringLiteral("cells")].toArray()[2].toObject()[QStringLiteral("text")].toString(),
              QStringLiteral("E00-E90"));
    // the dialog keeps its choice for the next opening
    EXPECT_EQ(child<QComboBox>(d, "ComboBox_container")->currentIndex(), 0);
}

// "Потребность в коррекции" over the six correction columns, "Не треб", "Частично" and "Треб.
// полно" each over its two, also after a column is widened.
TEST_F(ConsultWindowTest, Form71GroupCaptionsStandOverTheirColumns) {
    ConsultationWindow w(*session);
    w.prepareOpening();
    w.show();
    // Tab 2 holds the Form 71 grid. processEvents lets it lay out before positions are measured.
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(2);
    QApplication::processEvents();
    auto* header = dynamic_cast<ui::ColumnGroupHeader*>(child<QWidget>(w, "Header_71groups"));
    auto* grid = child<QTableWidget>(w, "Grid_71");
    ASSERT_TRUE(header && grid);
    const auto check = [&] {
        // Group 0 spans correction columns 5 to 10; groups 1 to 3 cover the pairs 5-6, 7-8 and
        // 9-10.
        const std::pair<int, int> spans[] = {{5, 10}, {5, 6}, {7, 8}, {9, 10}};
        for (int i = 0; i < 4; ++i) {
            const auto [first, last] = spans[i];
            // Maps a column's viewport position into window coordinates and subtracts the header's
            // left edge, giving an x in header coordinates.
            const auto x = [&](int column, int offset) {
                return grid->viewport()->mapTo(&w, QPoint(grid->columnViewportPosition(column) + offset, 0)).x() -
                       header->mapTo(&w, QPoint(0, 0)).x();
            };
            const QRect r = header->groupRect(i);
            EXPECT_EQ(r.left(), x(first, 0)) << i;
            // QRect::right() is left + width - 1, so right() + 1 must equal the last column's
            // right edge.
            EXPECT_EQ(r.right() + 1, x(last, grid->columnWidth(last))) << i;
            EXPECT_GE(r.width(), header->fontMetrics().horizontalAdvance(i == 0 ? QStringLiteral("Потребность в коррекции фармакотерапии")
                                                                              : QStringLiteral("Частично")))
                << i;
        }
    };
    check();
    // Widening column 6 moves every later group edge; the same check must still hold.
    grid->setColumnWidth(6, grid->columnWidth(6) + 40);
    check();
}

TEST(Form313, TheExampleCaseUnderlinesItsOwnMarksOnly) {
    Consultation c;
    c.regim = QStringLiteral("pk");
    c.job = QStringLiteral("s");
    c.obrah = QStringLiteral("1");
    c.gosp = QStringLiteral("1");
    c.korr = QStringLiteral("2");
    // Eight indicator values, as the form's eight marks.
    c.v = {"1", "0", "2", "1", "1", "0", "1", "1"};
    c.date_kons = QDate(2024, 10, 1);
    const report::Report r = form313Report(c, {QStringLiteral("ГКБ N 1"), QStringLiteral("Иванов Иван Иванович")},
                                           QDateTime(QDate(2024, 10, 2), QTime(9, 5)));
    QString all = r.headerHtml() + r.bodyHtml();
    // The span wrappers are removed so each underline tag and its text can be matched as one
    // string.
    all.remove(QStringLiteral("<span style=\"white-space: pre-wrap\">")).remove(QStringLiteral("</span>"));
    // The underlined labels follow the data: job "s" gives the hospital mark, and obrah, gosp and
    // korr values 1, 1 and 2 give the options numbered 2, 2 and 3.
    for (const char* on : {"<u>ПРОТОКОЛ КОНСУЛЬТАЦИИ</u>", "<u>стационар - 2</u>", "<u>повторное - 2</u>",
                           "<u>повторная - 2</u>", "<u>3 - требуется изменение схемы лечения</u>",
                           "<u>&quot;1&quot; Октябрь 2024 г.</u>"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(on))) << on;
    for (const char* off : {"<u>КАРТА", "<u>амбулаторно", "<u>первичное", "<u>первичная", "<u>1 - коррекции", "<u>2 -"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(off))) << off;
    EXPECT_EQ(all.count(QStringLiteral("<b>+</b>")), 8);
    EXPECT_EQ(r.pdfProperties().title, QStringLiteral("Medorin Document"));
    // The footer shows the print time passed as the third argument, formatted as dd.MM.yyyy
    // hh:mm:ss.
    EXPECT_TRUE(r.footerHtml().contains(QStringLiteral("02.10.2024 09:05:00")));
}

} // namespace

// The tab "Объединение баз данных": export, import with a wrong and a right password, the summary
// and deletion of a user's rows; prompts answered by script.
#include "consult/consultation.h"
#include "consult/windows/consultationwindow.h"
#include "consult/windows/exchangepanel.h"
#include "consult/windows/hislookupwindow.h"
#include "hisfixture.h"

#include "session.h"
#include "testhome.h"
#include "ui/scriptedprompts.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::consult;

namespace {
// Turns a char16_t text constant such as ModeCard or MsgEmptyPassword into a QString, so the
// panel's prompts and fields can be compared with the expected texts.
QString t(const char16_t* s) { return QString::fromUtf16(s); }
} // namespace

// Stores one consultation and one user row, opens the window, then drives export, import and
// deletion. ScriptedPrompts answers file and yes/no prompts from its queues and records every
// notice, message and question, so each step is checked by the text it produced.
TEST(ExchangePanel, ExportImportSummaryAndDelete) {
    test::TestHome th;
    Session session(th.db(), th.home());
    session.refreshUser();
    EntryValues e;
    e.modeText = t(ModeCard);
    e.fio = QStringLiteral("Сидоров");
    e.date = QDate(2024, 5, 1);
    e.mkb = QStringLiteral("I10");
    e.conclusionText = t(ConclusionNone);
    // This is the only consultation in the database: the export carries it, and the later import
    // meets it again.
    saveConsultation(th.db(), prepare(e), session.guidId());
    // fio_f is stored through DECODE with session.pm() as the key, yet the grid shows "Сидорова"
    // in column 2, so the panel has to read it back with the same key.
    th.db().exec(QStringLiteral("INSERT INTO `user` (guid, fio_f) VALUES (?, DECODE(?, ?))"),
                 {session.guidId(), QStringLiteral("Сидорова"), session.pm()});

    ConsultationWindow w(session);
    w.prepareOpening();
    ExchangePanel& panel = *w.exchangePanel();
    auto* grid = panel.findChild<QTableWidget*>(QStringLiteral("DBGrid_users"));
    ASSERT_EQ(grid->rowCount(), 2); // loaded at the opening: form 71 and form 313 of one user
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("Сидорова"));

    ui::ScriptedPrompts prompts;
    QTemporaryDir out;
    auto* password = panel.findChild<QLineEdit*>(QStringLiteral("Edit_export_pass"));
    auto* name = panel.findChild<QLineEdit*>(QStringLiteral("Edit_file_name"));
    // Both fields are still empty, and exactly one notice comes out: the password is checked first
    // and stops the export there.
    panel.exportRecords();
    EXPECT_EQ(prompts.notices(), QStringList{t(MsgEmptyPassword)});
    password->setText(QStringLiteral("секрет"));
    // Now the password is set but the file name is not, so the second check fails and adds its own
    // notice.
    panel.exportRecords();
    EXPECT_EQ(prompts.notices().last(), t(MsgEmptyFileName));
    name->setText(QStringLiteral("моя база"));
    panel.findChild<QRadioButton*>(QStringLiteral("RadioButton_313_71"))->setChecked(true);
    prompts.fileAnswers.enqueue(out.path());
    panel.exportRecords();
    EXPECT_EQ(prompts.notices().last(), t(MsgExported));
    // After a successful export the password field is emptied.
    EXPECT_TRUE(password->text().isEmpty());
    const QString archive = out.filePath(QStringLiteral("моя база.7z"));
    ASSERT_TRUE(QFileInfo::exists(archive));

    auto* importPassword = panel.findChild<QLineEdit*>(QStringLiteral("Edit_import_pass"));
    // A wrong import password is reported through messages(), not notices(), and it is the first
    // message of the test.
    importPassword->setText(QStringLiteral("не тот"));
    prompts.fileAnswers.enqueue(archive);
    panel.importRecords();
    EXPECT_EQ(prompts.messages(), QStringList{t(MsgWrongPassword)});
    importPassword->setText(QStringLiteral("секрет"));
    prompts.fileAnswers.enqueue(archive);
    // With the right password the archive is read back, and main494 still holds a single row.
    panel.importRecords();
    EXPECT_EQ(prompts.notices().last(), t(MsgImported));
    EXPECT_EQ(th.db().scalar(QStringLiteral("SELECT COUNT(*) FROM main494")), QStringLiteral("1")); // nothing twice

    // Deletion acts on the selected grid row. The first queued answer is "no", so both rows stay.
    // The second call finds the queue empty, takes the default answer and removes one of the two
    // rows.
    grid->selectRow(0);
    prompts.questionAnswers.enqueue(false);
    panel.deleteSelectedUser();
    EXPECT_EQ(grid->rowCount(), 2);
    panel.deleteSelectedUser(); // Yes
    EXPECT_EQ(grid->rowCount(), 1);
    // Both calls ask the same question; last() shows the confirming call asked it too.
    EXPECT_EQ(prompts.questions().last(), t(MsgDeleteUserData));
}

// "Интеграция с МИС" (maker's account only) opens Tkons3 beside the window; its fill buttons set
// the entry tab.
TEST(HisLookupWindow, FillsTheEntryTab) {
    test::TestHome th;
    QTemporaryDir his;
    // makeHisDatabase builds a HIS database in a temporary folder. Its connection and age
    // expression go into home before the Session is built, so the window finds them.
    const HisSettings s = test::makeHisDatabase(his.path());
    th.home().setSetting(conf::MakerGuid, QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    th.home().setSetting("his/connection", s.connection);
    th.home().setSetting("his/age", s.ageExpression);
    Session session(th.db(), th.home());
    session.refreshUser();
    ASSERT_EQ(session.guidId(), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    ConsultationWindow w(session);
    w.prepareOpening();
    // isVisible() is true only for a shown window, and the lookup's position is taken from the
    // shown window's geometry.
    w.show();
    auto* mis = w.findChild<QPushButton*>(QStringLiteral("Button_mis"));
    ASSERT_TRUE(mis->isVisible());
    mis->click();
    HisLookupWindow* lookup = w.hisLookupWindow();
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->objectName(), QStringLiteral("Tkons3"));
    EXPECT_TRUE(lookup->isVisible());
    // The lookup sits 5 pixels right of the window's right edge: with x = 100 and width = 800 it
    // is placed at 905.
    EXPECT_EQ(lookup->x(), w.x() + w.width() + 5);

    lookup->findChild<QDateEdit*>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2024, 5, 3));
    // The fixture holds two rows on 2024-05-03.
    lookup->findChild<QPushButton*>(QStringLiteral("Button_find_date"))->click();
    ASSERT_EQ(lookup->rows().size(), 2);
    lookup->findChild<QPushButton*>(QStringLiteral("Button_fill_card"))->click(); // needs a by-patient result
    EXPECT_EQ(w.entryValues().fio, QString());
    // Filling from a date result sets the name, sex, MKB, recommendations and date of the entry
    // tab.
    lookup->findChild<QPushButton*>(QStringLiteral("Button_fill_kons"))->click();
    EntryValues e = w.entryValues();
    EXPECT_EQ(e.fio, QStringLiteral("Смирнова Анна Ивановна"));
    EXPECT_EQ(e.sexItem, 1);
    EXPECT_EQ(e.mkb, QStringLiteral("J18.9"));
    EXPECT_EQ(e.rekom, QStringLiteral("Кашель"));
    EXPECT_EQ(e.date, QDate(2024, 5, 3));

    // A search by patient number 501 gives a by-patient result, so the card fill now works. It
    // writes age as text ("74 лет"), the history number, the profile and the diagnosis, and joins
    // two MKB codes with ", ".
    lookup->findChild<QLineEdit*>(QStringLiteral("Edit_patient"))->setText(QStringLiteral("501"));
    lookup->findChild<QPushButton*>(QStringLiteral("Button_find_patient"))->click();
    lookup->findChild<QPushButton*>(QStringLiteral("Button_fill_card"))->click();
    e = w.entryValues();
    EXPECT_EQ(e.fio, QStringLiteral("Иванов Пётр Сергеевич"));
    EXPECT_EQ(e.vogr, QStringLiteral("74 лет"));
    EXPECT_EQ(e.numbHist, QStringLiteral("1234/24"));
    EXPECT_EQ(e.profil, QStringLiteral("КАРД"));
    EXPECT_EQ(e.ds, QStringLiteral("Эссенциальная гипертензия"));
    EXPECT_EQ(e.mkb, QStringLiteral("I10, E11.9"));
    EXPECT_EQ(e.sexItem, 0);
    EXPECT_EQ(e.rekom, QStringLiteral("Кашель")); // the expert card leaves the recommendations
}

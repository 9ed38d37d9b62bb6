// The tab "Объединение баз данных": export, import with a wrong and a right password, the summary
// and deletion of a user's rows; prompts answered by script.
#include "consult/consultation.h"
#include "consult/windows/consultationwindow.h"
#include "consult/windows/exchangepanel.h"

#include "session.h"
#include "testhome.h"
#include "ui/scriptedprompts.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::consult;

namespace {
QString t(const char16_t* s) { return QString::fromUtf16(s); }
} // namespace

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
    saveConsultation(th.db(), prepare(e), session.guidId());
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
    panel.exportRecords();
    EXPECT_EQ(prompts.notices(), QStringList{t(MsgEmptyPassword)});
    password->setText(QStringLiteral("секрет"));
    panel.exportRecords();
    EXPECT_EQ(prompts.notices().last(), t(MsgEmptyFileName));
    name->setText(QStringLiteral("моя база"));
    panel.findChild<QRadioButton*>(QStringLiteral("RadioButton_313_71"))->setChecked(true);
    prompts.fileAnswers.enqueue(out.path());
    panel.exportRecords();
    EXPECT_EQ(prompts.notices().last(), t(MsgExported));
    EXPECT_TRUE(password->text().isEmpty());
    const QString archive = out.filePath(QStringLiteral("моя база.7z"));
    ASSERT_TRUE(QFileInfo::exists(archive));

    auto* importPassword = panel.findChild<QLineEdit*>(QStringLiteral("Edit_import_pass"));
    importPassword->setText(QStringLiteral("не тот"));
    prompts.fileAnswers.enqueue(archive);
    panel.importRecords();
    EXPECT_EQ(prompts.messages(), QStringList{t(MsgWrongPassword)});
    importPassword->setText(QStringLiteral("секрет"));
    prompts.fileAnswers.enqueue(archive);
    panel.importRecords();
    EXPECT_EQ(prompts.notices().last(), t(MsgImported));
    EXPECT_EQ(th.db().scalar(QStringLiteral("SELECT COUNT(*) FROM main494")), QStringLiteral("1")); // nothing twice

    grid->selectRow(0);
    prompts.questionAnswers.enqueue(false);
    panel.deleteSelectedUser();
    EXPECT_EQ(grid->rowCount(), 2);
    panel.deleteSelectedUser(); // Yes
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(prompts.questions().last(), t(MsgDeleteUserData));
}

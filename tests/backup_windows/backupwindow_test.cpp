// The backup window offscreen with a folder as the backup place; prompts answered by script.
#include "exchange/windows/backupwindow.h"

#include "db/database.h"
#include "session.h"
#include "testhome.h"
#include "ui/scriptedprompts.h"

#include <QApplication>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin;
using namespace medorin::backup;

namespace {

QString t(const char16_t* s) { return QString::fromUtf16(s); }

// A place that can be told to be unreachable or to refuse.
class TestPlace : public FolderTransport {
public:
    using FolderTransport::FolderTransport;
    bool reachable = true, accepts = true;
    bool ready() override {
        if (!reachable) throw Error(ErrorCode::Network, QStringLiteral("нет соединения"));
        return FolderTransport::ready();
    }
    bool upload(const QString& archive) override { return accepts && FolderTransport::upload(archive); }
};

class BackupWindowTest : public test::DbTest {
protected:
    void SetUp() override {
        session = std::make_unique<Session>(db(), th.home());
        session->refreshUser(); // as the main window does at every showing
        auto p = std::make_unique<TestPlace>(place.path());
        placePtr = p.get();
        window = std::make_unique<BackupWindow>(*session, std::move(p), openSecondConnection(th.home()));
    }
    QString deps() { return db().scalar(QStringLiteral("SELECT GROUP_CONCAT(name_ ORDER BY id) FROM abc_dep")); }
    QTemporaryDir place;
    std::unique_ptr<Session> session;
    TestPlace* placePtr = nullptr;
    std::unique_ptr<BackupWindow> window;
};

} // namespace

TEST_F(BackupWindowTest, ControlsAsTheUserSeesThem) {
    EXPECT_EQ(window->objectName(), QStringLiteral("TF_bacup"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Резервное копирование базы данных"));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("Button_backup"))->text(), QStringLiteral("Начать резервное копирование"));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("Button_restore"))->text(), QStringLiteral("Восстановить из копии"));
    EXPECT_FALSE(window->findChild<QGroupBox*>(QStringLiteral("GroupBox_params"))->isEnabled());
}

TEST_F(BackupWindowTest, RestoreBeforeBackupThenBackupAndRestoreInOneRun) {
    ui::ScriptedPrompts prompts;
    window->restore();
    EXPECT_EQ(prompts.messages(), QStringList{t(MsgNoBackup)});
    EXPECT_EQ(window->lastRestoreError(), 1);

    db().exec(QStringLiteral("INSERT INTO abc_dep (name_) VALUES ('в копии')"));
    const QString saved = deps();
    window->backUp();
    EXPECT_EQ(prompts.messages().last(), t(MsgStored)) << prompts.messages().last().toStdString();
    EXPECT_FALSE(QFileInfo::exists(th.home().file(session->guidId() + QStringLiteral(".7z")))); // local copy removed
    db().exec(QStringLiteral("INSERT INTO abc_dep (name_) VALUES ('после копии')"));

    window->restore();
    EXPECT_EQ(window->lastRestoreError(), 0);
    EXPECT_EQ(prompts.messages().last(), t(MsgRestored));
    EXPECT_EQ(prompts.restarts, 1);
    EXPECT_EQ(deps(), saved);
    EXPECT_EQ(window->findChild<QProgressBar*>()->maximum(), 100); // normal style again
}

TEST_F(BackupWindowTest, UnreachableAndRefusingPlaces) {
    ui::ScriptedPrompts prompts;
    placePtr->reachable = false;
    window->backUp();
    window->restore();
    EXPECT_EQ(prompts.notices(), (QStringList{t(MsgNoInternet), t(MsgNoInternet)}));
    EXPECT_TRUE(prompts.messages().isEmpty());
    placePtr->reachable = true;
    placePtr->accepts = false;
    window->backUp();
    EXPECT_EQ(prompts.messages(), QStringList{t(MsgRefused)});
    EXPECT_FALSE(QFileInfo::exists(th.home().file(session->guidId() + QStringLiteral(".7z"))));
}

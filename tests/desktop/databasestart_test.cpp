// The program's start with the database behind the shown window: what stays off until it is
// ready, the start-up steps run on the starting thread and shown afterwards, and a database that
// cannot be opened said so in the window.
#include "db/database.h"
#include "db/mariadblibrary.h"
#include "desktop/program.h"
#include "desktop/databasestart.h"
#include "desktop/mainwindow.h"
#include "session.h"
#include "testhome.h"
#include "ui/htmlpanel.h"
#include "ui/modules.h"
#include "ui/widgets.h"
#include "ui/scriptedprompts.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTextDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace medorin;
using medorin::test::DbTest;

namespace {

// Runs the start to its end under the window's event loop; false when it never ended.
bool runToEnd(DatabaseStart& start) {
    QEventLoop loop;
    QObject::connect(&start, &DatabaseStart::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, [&] { loop.exit(1); });
    start.start();
    return loop.exec() == 0;
}

QStringList enabledNeedingDatabase(MainWindow& w) {
    w.launchButton(QStringLiteral("history")); // its page built, as when the user opens it
    QStringList on;
    for (const char* name : {"historyButton", "helpButton", "settingsLink"})
        if (auto* c = w.findChild<QWidget*>(QLatin1String(name)); c && c->isEnabled()) on << QLatin1String(name);
    return on;
}

} // namespace

TEST_F(DbTest, WindowWaitsForTheDatabaseThenShowsWhatTheStartUpStepsFound) {
    ui::ScriptedPrompts prompts;
    const QString guid = db().scalar(QStringLiteral("select guid from reg where activ='1'"));
    db().exec(QStringLiteral("INSERT INTO spec_information (Guid, date_, text_, active) VALUES (?, '01.02.2026', 'Сообщение', '1')"),
              {guid});
    db().exec(QStringLiteral("INSERT INTO inf_adverse_add (guid, guid_main) VALUES ('{0A000000-0000-0000-0000-000000000001}', NULL)"));
    db().exec(QStringLiteral("UPDATE inf SET znachenie = 'Первая вкладка' WHERE name = 'tab1'"));

    Session session(th.home());
    MainWindow w(session);
    w.show();
    EXPECT_FALSE(w.isReady());
    EXPECT_EQ(enabledNeedingDatabase(w), QStringList());
    auto* settingsLink = w.findChild<QLabel*>(QStringLiteral("settingsLink"));
    EXPECT_FALSE(Qt::mightBeRichText(settingsLink->text())); // not drawn as a link while it cannot be used
    EXPECT_EQ(w.userLabel()->text(), QStringLiteral("Подождите, идёт запуск базы данных..."));
    EXPECT_EQ(w.showHandlerRuns(), 0); // nothing read from a database not yet there

    DatabaseStart start(th.home());
    ASSERT_TRUE(runToEnd(start));
    ASSERT_FALSE(start.failure().has_value());
    EXPECT_FALSE(start.created());
    // the steps ran on the start's own connection: the unlinked row is gone, the message not yet shown
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM inf_adverse_add")), QStringLiteral("0"));
    EXPECT_TRUE(prompts.messages().isEmpty());

    Db own(dbSettingsFrom(th.home()));
    session.attach(own);
    EXPECT_TRUE(w.databaseReady(start.facts()));
    EXPECT_TRUE(w.isReady());
    EXPECT_EQ(enabledNeedingDatabase(w), (QStringList{QStringLiteral("historyButton"), QStringLiteral("helpButton"),
                                                      QStringLiteral("settingsLink")}));
    EXPECT_TRUE(settingsLink->text().contains(QStringLiteral("<a href")));
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].endsWith(QStringLiteral("Сообщение")));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT active FROM spec_information")), QStringLiteral("0"));
    EXPECT_EQ(w.showHandlerRuns(), 1);
    EXPECT_EQ(w.userLabel()->text(), session.user().accountName);
    EXPECT_EQ(w.tabPanel(1)->toPlainText(), QStringLiteral("Первая вкладка"));
}

TEST_F(DbTest, DatabaseThatCannotBeOpenedIsSaidInTheWindowAndItsButtonsStayOff) {
    ui::ScriptedPrompts prompts;
    // a server on 127.0.0.1 where nothing listens
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QTemporaryDir dir;
    Home home(dir.path());
    home.setSetting(conf::DbMode, QStringLiteral("server"));
    home.setSetting(conf::DbHost, QStringLiteral("127.0.0.1"));
    home.setSetting(conf::DbPort, QString::number(port));

    Session session(home);
    MainWindow w(session);
    w.show();
    DatabaseStart start(home);
    ASSERT_TRUE(runToEnd(start));
    ASSERT_TRUE(start.failure().has_value());
    w.databaseFailed(start.failure()->fullText());
    EXPECT_FALSE(w.isReady());
    EXPECT_EQ(enabledNeedingDatabase(w), QStringList());
    auto* settingsLink = w.findChild<QLabel*>(QStringLiteral("settingsLink"));
    EXPECT_FALSE(Qt::mightBeRichText(settingsLink->text())); // not drawn as a link while it cannot be used
    EXPECT_EQ(w.userLabel()->text(), QStringLiteral("База данных не запущена: работа с программой невозможна."));
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].startsWith(QStringLiteral("Не удалось запустить базу данных\n")));
    EXPECT_EQ(w.showHandlerRuns(), 0);
}

// The database library is loaded when the database starts, not with the program: one that cannot be
// loaded leaves the program running with its window saying so, the error shown and the buttons off.
TEST(DatabaseLibrary, LibraryThatCannotBeLoadedIsSaidInTheWindowAndTheProgramGoesOn) {
    if (mariadb::loaded()) {
        // an earlier test of this process loaded it: this one runs alone in a process of its own
        QProcess alone;
        alone.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DatabaseLibrary.LibraryThatCannotBeLoadedIsSaidInTheWindowAndTheProgramGoesOn")});
        ASSERT_TRUE(alone.waitForFinished(120000));
        EXPECT_EQ(alone.exitCode(), 0) << alone.readAll().toStdString();
        return;
    }
    QTemporaryDir dir, libDir;
    // a file by the library's name that is no library (a damaged installation)
    QFile broken(libDir.filePath(QStringLiteral("libmariadbd.so")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    const QByteArray file = QFile::encodeName(broken.fileName());
    mariadb::setLibraryFile(file.constData());
    Home home(dir.path());

    ui::ScriptedPrompts prompts;
    QString label;
    QStringList enabled;
    bool stillRunning = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (prompts.messages().isEmpty()) return;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<MainWindow*>(top); w && w->isVisible()) {
                label = w->userLabel()->text();
                enabled = enabledNeedingDatabase(*w);
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->objectName().startsWith(QLatin1String("launch_")) && b->isEnabled()) enabled << b->objectName();
                stillRunning = true;
                poll.stop();
                w->close(); // the user ends the program
            }
    });
    poll.start(20);
    QTimer::singleShot(60000, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(runProgram(home, {}), 0);

    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(label, QStringLiteral("База данных не запущена: работа с программой невозможна."));
    EXPECT_EQ(enabled, QStringList());
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].startsWith(QStringLiteral("Не удалось запустить базу данных\n")));
    EXPECT_TRUE(prompts.messages()[0].contains(QStringLiteral("Не удалось загрузить библиотеку базы данных MariaDB")));
    EXPECT_FALSE(mariadb::loaded());
    EXPECT_NO_THROW(Db::endThread()); // ending what never started needs no library
}

// The program's modules come in a library loaded behind the shown window: one that cannot be
// loaded is said, the buttons of modules that never came are marked so, the others work.
TEST_F(DbTest, ModulesThatCannotBeLoadedAreSaidAndOnlyTheirButtonsAreMarkedNotAvailable) {
    ui::ScriptedPrompts prompts;
    ui::registerModule(QLatin1String(ui::module::Calculator), [](Session&, QWidget*) {});
    QTemporaryDir libDir;
    QFile broken(libDir.filePath(QStringLiteral("libmedorin-modules.so")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();

    ProgramOptions options;
    options.moduleLibrary = broken.fileName();
    QMap<QString, QString> buttons; // key -> "on" or its tooltip when off
    bool helpOn = false;
    options.onReady = [&](MainWindow& w) {
        for (const char* key : {ui::module::Calculator, ui::module::Reference, ui::module::Sync, ui::module::AbcVen}) {
            QPushButton* b = w.launchButton(QLatin1String(key));
            buttons[QLatin1String(key)] = b->isEnabled() ? QStringLiteral("on") : b->toolTip();
        }
        helpOn = w.findChild<QPushButton*>(QStringLiteral("helpButton"))->isEnabled();
        QTimer::singleShot(0, &w, &QWidget::close);
    };
    QTimer::singleShot(60000, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(runProgram(th.home(), options), 0);

    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].startsWith(QStringLiteral("Не удалось загрузить модули программы\n")));
    EXPECT_TRUE(helpOn);
    EXPECT_EQ(buttons.value(QLatin1String(ui::module::Calculator)), QStringLiteral("on"));
    for (const char* key : {ui::module::Reference, ui::module::Sync, ui::module::AbcVen})
        EXPECT_EQ(buttons.value(QLatin1String(key)), ui::NotAvailableHint) << key;
}

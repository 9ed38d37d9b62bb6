// The whole program as main() runs it (database started behind the shown window) through a
// switch of user, which restarts the program within its process: the main window comes back,
// shows the new user and takes input. Real windows, real message boxes, real modal loops.
#include "desktop/mainwindow.h"
#include "desktop/program.h"
#include "keyvalue.h"
#include "session.h"
#include "testhome.h"
#include "ui/modal.h"
#include "ui/prompts.h"
#include "users/programsettings.h"
#include "users/users.h"
#include "walkthrough.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QNetworkProxy>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace medorin;
using namespace medorin::test;

namespace {

// Steps polled across the restart: each waits for its condition, then acts (the next is armed
// before acting, so a step that opens a modal window is followed inside its loop).
class Script : public QObject {
public:
    void add(std::function<bool()> ready, std::function<void()> act) { m_steps.push_back({std::move(ready), std::move(act)}); }
    void start() { QTimer::singleShot(10, this, [this] { poll(); }); }
    size_t done() const { return m_next; }

private:
    void poll() {
        if (m_next >= m_steps.size()) return;
        auto& s = m_steps[m_next];
        if (!s.first()) {
            QTimer::singleShot(10, this, [this] { poll(); });
            return;
        }
        ++m_next;
        QTimer::singleShot(10, this, [this] { poll(); });
        s.second();
    }
    std::vector<std::pair<std::function<bool()>, std::function<void()>>> m_steps;
    size_t m_next = 0;
};

} // namespace

TEST_F(DbTest, SwitchOfUserRestartsTheProgramAndTheMainWindowComesBackTakingInput) {
    qputenv("MEDORIN_HOME", th.home().path().toUtf8());
    QFile::remove(th.home().file(QStringLiteral("p.ini"))); // nothing for the updater: restart in process
    ui::setPrompts(nullptr);                                 // the program's own boxes
    ui::configureApplication(*qApp);
    const QString key = th.home().setting(conf::DataKey1);
    UserProfile p;
    p.fio_f = QStringLiteral("Петров");
    p.fio_i = QStringLiteral("Пётр");
    p.fio_o = QStringLiteral("Петрович");
    createUser(db(), key, p, QStringLiteral("pw"));
    p.fio_f = QStringLiteral("Сидоров");
    createUser(db(), key, p, QStringLiteral("pw2")); // the active one now

    writeProxySettings(db(), {true, QStringLiteral("127.0.0.1"), QStringLiteral("3128")});
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QString proxyHost;
    QStringList labels, usable;
    Script script;
    ProgramOptions options;
    options.onReady = [&](MainWindow& w) {
        labels << w.userLabel()->text();
        if (labels.size() == 1) {
            // the user opens the settings, "Сменить пользователя", types who he is, confirms
            QPointer<MainWindow> main(&w);
            script.add([main] { return main && main->isReady() && !QApplication::activeModalWidget(); },
                       [main] { emit main->findChild<QLabel*>(QStringLiteral("settingsLink"))->linkActivated(QStringLiteral("settings")); });
            script.add([] { return modalNamed(QStringLiteral("Topt")) != nullptr; }, [] { click(QStringLiteral("switchUserButton")); });
            script.add([] { return modalNamed(QStringLiteral("Tnew")) != nullptr; }, [] {
                type(QStringLiteral("surnameEdit"), QStringLiteral("Петров"));
                type(QStringLiteral("passwordEdit"), QStringLiteral("pw"));
                click(QStringLiteral("okButton"));
            });
            script.add([] { return boxWith(QStringLiteral("Пользователь найден")) != nullptr; }, [] { answerBox(); });
            script.start();
            return;
        }
        // back after the restart: a new window, ready, answering a key; the stored proxy applied
        // by the settings timer shortly after; then the user leaves
        usable << mainWindowUsable(&w);
        QTimer::singleShot(400, &w, [&w, &proxyHost] {
            proxyHost = QNetworkProxy::applicationProxy().hostName();
            w.close();
        });
    };
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(60000);
    EXPECT_EQ(runProgram(th.home(), options), 0);
    EXPECT_EQ(script.done(), 4u);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels[0].contains(QStringLiteral("Сидоров"))) << labels[0].toStdString();
    EXPECT_TRUE(labels[1].contains(QStringLiteral("Петров"))) << labels[1].toStdString();
    EXPECT_EQ(usable, QStringList{QString()});
    EXPECT_FALSE(ui::takeRestartRequest());
    EXPECT_EQ(proxyHost, QStringLiteral("127.0.0.1"));
}

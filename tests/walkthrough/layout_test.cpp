// Every window of the program at its own size: no control cut off or squeezed below the size it
// needs, no tab or column caption cut. To add a window: one row in the table.
#include "abcven/windows/abcanalysiswindow.h"
#include "abcven/windows/abcsettingswindow.h"
#include "abcven/windows/abcvenlauncher.h"
#include "abcven/windows/consumptionentrywindow.h"
#include "abcven/windows/consumptionexchangewindow.h"
#include "abcven/windows/consumptionviewwindow.h"
#include "abcven/windows/importedlineswindow.h"
#include "consult/windows/consultationwindow.h"
#include "desktop/mainwindow.h"
#include "exchange/windows/messagewindow.h"
#include "exchange/windows/syncwindow.h"
#include "interactions/windows/interactionwindow.h"
#include "reference/windows/creatininecalculatorwindow.h"
#include "session.h"
#include "testhome.h"
#include "ui/helpwindow.h"
#include "ui/versionhistorywindow.h"
#include "users/windows/passworddialog.h"
#include "users/windows/profilewindow.h"
#include "users/windows/settingswindow.h"
#include "users/windows/switchuserdialog.h"
#include "walkthrough.h"

#include <gtest/gtest.h>
#include <memory>

using namespace medorin;
using namespace medorin::test;

namespace {

using Factory = std::function<std::unique_ptr<QWidget>(Session&)>;

template <class W>
Factory of() {
    return [](Session& s) { return std::unique_ptr<QWidget>(new W(s)); };
}

} // namespace

TEST(WindowLayout, EveryControlIsWholeAtTheWindowsSize) {
    TestHome th;
    Session session(th.db(), th.home());
    const std::vector<std::pair<const char*, Factory>> windows = {
        {"MainWindow", of<MainWindow>()},
        {"ProfileWindow", of<ProfileWindow>()},
        {"PasswordDialog", [](Session&) { return std::unique_ptr<QWidget>(new PasswordDialog); }},
        {"SwitchUserDialog", of<SwitchUserDialog>()},
        {"SettingsWindow", of<SettingsWindow>()},
        {"HelpWindow", [](Session& s) { return std::unique_ptr<QWidget>(new ui::HelpWindow(s.db())); }},
        {"VersionHistoryWindow", [](Session& s) { return std::unique_ptr<QWidget>(new ui::VersionHistoryWindow(s.db())); }},
        {"AbcVenLauncher", of<abcven::AbcVenLauncher>()},
        {"ConsumptionEntryWindow", [](Session& s) {
             auto w = std::make_unique<abcven::ConsumptionEntryWindow>(s);
             w->prepare();
             return std::unique_ptr<QWidget>(std::move(w));
         }},
        {"ConsumptionViewWindow", of<abcven::ConsumptionViewWindow>()},
        {"AbcAnalysisWindow", of<abcven::AbcAnalysisWindow>()},
        {"AbcSettingsWindow", of<abcven::AbcSettingsWindow>()},
        {"ConsumptionExchangeWindow", of<abcven::ConsumptionExchangeWindow>()},
        {"ImportedLinesWindow",
         [](Session& s) { return std::unique_ptr<QWidget>(new abcven::ImportedLinesWindow(s, QStringLiteral("{0}"))); }},
        {"InteractionWindow", [](Session& s) { return std::unique_ptr<QWidget>(new interactions::InteractionWindow(s, {})); }},
        {"ConsultationWindow", of<consult::ConsultationWindow>()},
        {"SyncWindow", of<SyncWindow>()},
        {"MessageWindow", of<MessageWindow>()},
        {"CreatinineCalculatorWindow",
         [](Session& s) { return std::unique_ptr<QWidget>(new CreatinineCalculatorWindow(s.db())); }},
    };
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> w = make(session);
        EXPECT_EQ(layoutFaults(w.get()), QStringList());
        w->close();
    }
}

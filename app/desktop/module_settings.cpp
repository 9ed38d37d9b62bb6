#include "users/programsettings.h"
#include "users/windows/profilewindow.h"
#include "users/windows/settingswindow.h"
#include "session.h"
#include "ui/modal.h"
#include "ui/modules.h"

namespace {
const medorin::ui::ModuleRegistration settings(medorin::ui::module::Settings, [](medorin::Session& s, QWidget* parent) {
    medorin::SettingsWindow window(s, parent);
    window.timerProperties();
    window.run();
});
// The settings timer's tick: the stored proxy settings applied shortly after start.
const bool settingsTick = [] {
    medorin::ui::registerStartTick(medorin::applySettingsTimer);
    return true;
}();
// The registration offered where an unregistered user is about to sign something (the
// notification card); a new profile restarts the program as from the settings window.
const medorin::ui::ModuleRegistration profile(medorin::ui::module::Profile, [](medorin::Session& s, QWidget* parent) {
    medorin::ProfileWindow window(s, parent);
    window.startNew();
    medorin::ui::execModal(window);
});
}

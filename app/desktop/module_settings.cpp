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
}

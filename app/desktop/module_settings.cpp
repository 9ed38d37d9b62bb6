#include "core/windows/topt.h"
#include "session.h"
#include "ui/modules.h"

namespace {
const medorin::ui::ModuleRegistration settings(medorin::ui::module::Settings, [](medorin::Session& s, QWidget* parent) {
    medorin::Topt window(s, parent);
    window.timerProperties();
    window.run();
});
}

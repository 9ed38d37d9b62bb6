#include "admin/windows/adminpanelwindow.h"
#include "ui/modules.h"

namespace {
const medorin::ui::ModuleRegistration admin(medorin::ui::module::Admin, &medorin::AdminPanelWindow::launch);
}

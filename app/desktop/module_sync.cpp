#include "exchange/windows/syncwindow.h"
#include "ui/modules.h"

namespace {
const medorin::ui::ModuleRegistration sync(medorin::ui::module::Sync, &medorin::SyncWindow::launch);
}

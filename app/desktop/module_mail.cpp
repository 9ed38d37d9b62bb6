#include "exchange/windows/messagewindow.h"
#include "ui/modules.h"

namespace {
const medorin::ui::ModuleRegistration mail(medorin::ui::module::Mail, &medorin::MessageWindow::launch);
}

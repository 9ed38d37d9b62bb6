#include "reference/windows/tmed_calc.h"
#include "session.h"
#include "ui/modules.h"

namespace {
const medorin::ui::ModuleRegistration calculator(medorin::ui::module::Calculator,
                                                 [](medorin::Session& s, QWidget* parent) {
                                                     medorin::Tmed_calc window(s.db(), parent);
                                                     window.exec();
                                                 });
}

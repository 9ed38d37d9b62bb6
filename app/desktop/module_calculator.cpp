#include "reference/windows/creatininecalculatorwindow.h"
#include "session.h"
#include "ui/modal.h"
#include "ui/modules.h"

namespace {
const medorin::ui::ModuleRegistration calculator(medorin::ui::module::Calculator,
                                                 [](medorin::Session& s, QWidget* parent) {
                                                     medorin::CreatinineCalculatorWindow window(s.db(), parent);
                                                     medorin::ui::execModal(window);
                                                 });
}

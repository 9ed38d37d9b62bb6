#include "interactions/windows/interactionwindow.h"
#include "session.h"
#include "ui/modal.h"
#include "ui/modules.h"

namespace {
// The drug list outlives the window for the life of the program.
QStringList& keptList() {
    static QStringList list;
    return list;
}

const medorin::ui::ModuleRegistration interactions(medorin::ui::module::Interactions,
                                                   [](medorin::Session& s, QWidget* parent) {
                                                       medorin::interactions::InteractionWindow window(s, keptList(), parent);
                                                       medorin::ui::execModal(window);
                                                       keptList() = window.drugList();
                                                   });
} // namespace

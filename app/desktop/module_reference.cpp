#include "reference/drugreference.h"
#include "reference/windows/drugreferencewindow.h"
#include "session.h"
#include "ui/modal.h"
#include "ui/modules.h"

#include <QPointer>

namespace {
// One window for the life of the program: it keeps its grids between openings.
QPointer<medorin::reference::DrugReferenceWindow>& keptWindow() {
    static QPointer<medorin::reference::DrugReferenceWindow> window;
    return window;
}

const medorin::ui::ModuleRegistration reference(medorin::ui::module::Reference, [](medorin::Session& s, QWidget* parent) {
    auto& window = keptWindow();
    if (!window || window->parentWidget() != parent) {
        delete window;
        window = new medorin::reference::DrugReferenceWindow(s, parent);
    }
    window->prepare();
    medorin::reference::DrugReference::createWorkTable(s.db());
    medorin::ui::execModal(*window);
});
} // namespace

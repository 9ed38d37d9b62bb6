#include "adverse/windows/adrentrywindow.h"
#include "session.h"
#include "ui/modal.h"
#include "ui/modules.h"

#include <QPointer>

namespace {
// The notification window lives for the program run: its controls keep their contents between
// two openings.
const medorin::ui::ModuleRegistration adverse(medorin::ui::module::Adverse, [](medorin::Session& s, QWidget* parent) {
    static QPointer<medorin::adverse::AdrEntryWindow> window;
    if (window && &window->session() != &s) delete window;
    if (!window) window = new medorin::adverse::AdrEntryWindow(s, parent);
    window->prepareForOpening();
    medorin::ui::execModal(*window);
});
} // namespace

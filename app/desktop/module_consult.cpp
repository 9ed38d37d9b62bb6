#include "consult/windows/consultationwindow.h"
#include "session.h"
#include "ui/modal.h"
#include "ui/modules.h"

#include <QPointer>

namespace {
// The consultations window is made once per main window and shown again at every opening; its
// entry tab keeps the values of the last case, the picker its last search.
const medorin::ui::ModuleRegistration consult(medorin::ui::module::Consult, [](medorin::Session& s, QWidget* parent) {
    static QPointer<medorin::consult::ConsultationWindow> window;
    if (!window || window->parent() != parent) window = new medorin::consult::ConsultationWindow(s, parent);
    window->prepareOpening();
    medorin::ui::execModal(*window);
});
} // namespace

#include "abcven/windows/abcvenlauncher.h"
#include "session.h"
#include "ui/modal.h"
#include "ui/modules.h"

#include <QPointer>

namespace {
// One launcher per main window: its entry window keeps the last drug and the search options
// between openings, as long as the program runs.
const medorin::ui::ModuleRegistration abcven(medorin::ui::module::AbcVen, [](medorin::Session& s, QWidget* parent) {
    static QPointer<medorin::abcven::AbcVenLauncher> launcher;
    if (!launcher || launcher->parent() != parent) launcher = new medorin::abcven::AbcVenLauncher(s, parent);
    medorin::ui::execModal(*launcher);
});
}

#include "pgx/windows/pgxstartwindow.h"
#include "ui/modal.h"
#include "ui/modules.h"

namespace {
const medorin::ui::ModuleRegistration pgx(medorin::ui::module::Pgx, [](medorin::Session& s, QWidget* parent) {
    medorin::pgx::PgxStartWindow window(s, parent);
    medorin::ui::execModal(window);
});
} // namespace

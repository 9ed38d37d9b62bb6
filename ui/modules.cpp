#include "ui/modules.h"

#include <QHash>

namespace medorin::ui {
namespace {
QHash<QString, ModuleLauncher>& launchers() {
    static QHash<QString, ModuleLauncher> h;
    return h;
}
} // namespace

void registerModule(const QString& key, ModuleLauncher launcher) { launchers().insert(key, std::move(launcher)); }

const ModuleLauncher* findModule(const QString& key) {
    const auto it = launchers().constFind(key);
    return it == launchers().constEnd() ? nullptr : &*it;
}

} // namespace medorin::ui

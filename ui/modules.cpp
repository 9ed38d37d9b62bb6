#include "ui/modules.h"

#include <QFile>
#include <QHash>
#include <atomic>
#include <dlfcn.h>
#include <optional>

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

namespace {
std::optional<StartTick>& startTick() {
    static std::optional<StartTick> tick;
    return tick;
}
} // namespace

void registerStartTick(StartTick tick) { startTick() = std::move(tick); }

const StartTick* findStartTick() { return startTick() ? &*startTick() : nullptr; }

namespace {
// Set on the window's thread before the window is built; cleared by the loading thread once
// every module of the library has registered (release), so a window thread that reads it cleared
// (acquire) may read the registry.
std::atomic<bool> g_libraryPending{false};
} // namespace

void expectModuleLibrary() { g_libraryPending.store(true, std::memory_order_release); }

bool moduleLibraryPending() { return g_libraryPending.load(std::memory_order_acquire); }

bool loadModuleLibrary(const QString& file, QString* error) {
    // never unloaded: its windows and launchers live as long as the program
    const bool loaded = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr;
    if (!loaded && error) {
        const char* why = ::dlerror();
        *error = QString::fromLocal8Bit(why ? why : "");
    }
    g_libraryPending.store(false, std::memory_order_release);
    return loaded;
}

namespace {
std::optional<PatientReviewLauncher>& patientReview() {
    static std::optional<PatientReviewLauncher> launcher;
    return launcher;
}
} // namespace

void registerPatientReview(PatientReviewLauncher launcher) { patientReview() = std::move(launcher); }

const PatientReviewLauncher* findPatientReview() { return patientReview() ? &*patientReview() : nullptr; }

} // namespace medorin::ui

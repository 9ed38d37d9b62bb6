#include "db/mariadbapi.h"
#include "error.h"

#include <QString>
#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace medorin::mariadb {

namespace {
std::mutex g_mutex;
std::atomic<bool> g_loaded{false};
Api g_api;
QString g_failure;
const char* g_file = MEDORIN_MARIADB_LIBRARY;

void load() {
    // RTLD_NOW: a function missing from the installed library shows here, not in the middle of a
    // statement; the library is never unloaded (its server lives until exit).
    void* lib = ::dlopen(g_file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) {
        const char* why = ::dlerror();
        g_failure = QString::fromLocal8Bit(why ? why : g_file);
        return;
    }
    Api a;
    QString missing;
#define MEDORIN_MARIADB_RESOLVE(name)                                                               \
    a.name = reinterpret_cast<decltype(a.name)>(::dlsym(lib, #name));                      \
    if (!a.name) missing += QStringLiteral(" " #name);
    MEDORIN_MARIADB_FUNCTIONS(MEDORIN_MARIADB_RESOLVE)
#undef MEDORIN_MARIADB_RESOLVE
    if (!missing.isEmpty()) {
        g_failure = QString::fromLocal8Bit(g_file) + QStringLiteral(": нет функций") + missing;
        return;
    }
    g_api = a;
    g_loaded.store(true, std::memory_order_release);
}
} // namespace

const Api& api() {
    if (g_loaded.load(std::memory_order_acquire)) return g_api;
    std::lock_guard lock(g_mutex);
    if (!g_loaded.load(std::memory_order_relaxed) && g_failure.isEmpty()) load();
    if (!g_loaded.load(std::memory_order_relaxed))
        throw Error(ErrorCode::Database, QStringLiteral("Не удалось загрузить библиотеку базы данных MariaDB"),
                    g_failure);
    return g_api;
}

bool loaded() { return g_loaded.load(std::memory_order_acquire); }

void setLibraryFile(const char* file) {
    std::lock_guard lock(g_mutex);
    if (!g_loaded.load(std::memory_order_relaxed)) {
        g_file = file;
        g_failure.clear();
    }
}

} // namespace medorin::mariadb

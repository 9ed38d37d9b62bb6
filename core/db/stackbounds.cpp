#include "db/stackbounds.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

using GetAttr = int (*)(pthread_t, pthread_attr_t*);

GetAttr glibcGetAttr() {
    static const GetAttr real = reinterpret_cast<GetAttr>(dlsym(RTLD_NEXT, "pthread_getattr_np"));
    return real;
}

// Filled on the initial thread by that thread alone, and read only there.
void* g_lowest = nullptr;
std::size_t g_size = 0;
std::size_t g_guard = 0;
bool g_known = false;
// Where the database library's code lies, once it is loaded.
std::uintptr_t g_codeFrom = 0, g_codeTo = 0;
std::atomic<unsigned> g_lookups{0};

bool onInitialThread(pthread_t thread) {
    return syscall(SYS_gettid) == getpid() && pthread_equal(thread, pthread_self());
}

int findDatabaseLibrary(dl_phdr_info* info, std::size_t, void*) {
    const char* name = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
    name = name ? name + 1 : info->dlpi_name;
    if (!name || std::strncmp(name, "libmariadbd.so", 14) != 0) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        g_codeFrom = info->dlpi_addr + segment.p_vaddr;
        g_codeTo = g_codeFrom + segment.p_memsz;
        return 1;
    }
    return 0;
}

// Only the database library's questions are answered from the cache: it reads the stack's place
// and size alone, while other callers may want what else the attributes carry.
bool askedByDatabaseLibrary(const void* caller) {
    if (!g_codeTo) dl_iterate_phdr(findDatabaseLibrary, nullptr);
    const auto at = reinterpret_cast<std::uintptr_t>(caller);
    return at >= g_codeFrom && at < g_codeTo;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int pthread_getattr_np(pthread_t thread, pthread_attr_t* attr) {
    const GetAttr real = glibcGetAttr();
    if (!onInitialThread(thread) || !askedByDatabaseLibrary(__builtin_return_address(0))) return real(thread, attr);
    if (!g_known) {
        g_lookups.fetch_add(1, std::memory_order_relaxed);
        const int rc = real(thread, attr);
        if (rc != 0) return rc;
        if (pthread_attr_getstack(attr, &g_lowest, &g_size) == 0 && pthread_attr_getguardsize(attr, &g_guard) == 0)
            g_known = true;
        return 0;
    }
    if (const int rc = pthread_attr_init(attr); rc != 0) return rc;
    pthread_attr_setstack(attr, g_lowest, g_size);
    pthread_attr_setguardsize(attr, g_guard);
    return 0;
}

namespace medorin::stackbounds {

void install() { (void)glibcGetAttr(); }

unsigned initialThreadLookups() { return g_lookups.load(std::memory_order_relaxed); }

void initialStack(void** lowest, std::size_t* size) {
    *lowest = g_lowest;
    *size = g_size;
}

} // namespace medorin::stackbounds

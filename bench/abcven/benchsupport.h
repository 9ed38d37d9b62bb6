#pragma once
// What the ABC/VEN benchmarks share: a temporary home with the delivered database, and CPU time
// of the calling thread (the embedded server runs every statement in the calling thread, and on a
// shared machine the wall clock mostly measures the neighbours).
#include "db/database.h"
#include "db/db.h"
#include "home.h"

#include "benchsmoke.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace medorin::abcven::benchsupport {

struct TempHome;
inline std::vector<TempHome*>& tempHomes() {
    static std::vector<TempHome*> homes;
    return homes;
}

// A home in a temporary folder, opened on first use; key is its data key 2.
struct TempHome {
    TempHome() { tempHomes().push_back(this); }
    QTemporaryDir dir;
    std::unique_ptr<Home> home;
    std::unique_ptr<Db> db;
    QString key;

    Db& open() {
        if (!db) {
            home = std::make_unique<Home>(dir.path());
            home->lockExclusive();
            db = openDatabase(*home).db;
            key = home->setting(conf::DataKey2);
        }
        return *db;
    }
};

inline double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

inline double secondsOf(const std::function<void()>& work) {
    const double start = threadSeconds();
    work();
    return threadSeconds() - start;
}

// The first letters of a name as typed: lower case, the search windows capitalise them.
inline QString typed(const QString& name, int letters) { return name.left(letters).toLower(); }

// main() of a benchmark program: Qt's application object lives while the benchmarks run.
inline int runBenchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rc = medorin::benchsmoke::runAll(argc, argv);
    // The embedded server goes before exit-time destructors run.
    for (TempHome* h : tempHomes()) h->db.reset();
    Db::stopEmbedded();
    return rc;
}

} // namespace medorin::abcven::benchsupport

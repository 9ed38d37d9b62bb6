#pragma once
// CPU time of the calling thread for the ABC/VEN benchmarks: the embedded server runs every
// statement in the calling thread, and on a shared machine the wall clock mostly measures the
// neighbours.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <ctime>
#include <functional>

namespace medorin::abcven::timing {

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

// main() of a benchmark program: Qt's application object lives while the benchmarks run.
inline int runBenchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace medorin::abcven::timing

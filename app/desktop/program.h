#pragma once
// The desktop program once its home is taken: the main window on the screen at once with the
// database starting behind it (DatabaseStart), the start-up sequence's questions and the launch
// buttons once it is ready, and restarts within the process (a new profile, a switch of user, a
// synchronization, a restore) until the main window closes.
#include <QString>
#include <functional>

namespace medorin {
class Home;
class MainWindow;

struct ProgramOptions {
    // Benchmarks: "shown" on standard output once the main window takes input, "ready" (with the
    // peak resident size) once the database is, then the program ends...
    bool quitWhenReady = false;
    // ...after restarting this many times, "restart" printed before each.
    int restarts = 0;
    // Called each time a main window is ready (walk-through tests drive the program from here).
    std::function<void(MainWindow&)> onReady;
    // The library holding the modules, loaded once the first main window is shown; empty where
    // they are linked in.
    QString moduleLibrary;
};

// Runs the message loop; returns its exit code. The embedded server stays up (Db::stopEmbedded).
int runProgram(Home& home, ProgramOptions options);

} // namespace medorin

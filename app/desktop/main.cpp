// medorin: the desktop program. Start: title, home, then the program (desktop/program.h): the
// main window at once, the database behind it.
#include "db/database.h"
#include "desktop/program.h"
#include "error.h"
#include "home.h"
#include "ui/application.h"
#include "ui/guard.h"

#include <sys/stat.h>

using namespace medorin;

int main(int argc, char** argv) {
    // Everything the program writes (archives, exports, documents with patients' data) is the
    // owner's alone.
    ::umask(077);
    ui::Application app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString homeDir;
    const int h = args.indexOf(QStringLiteral("--home"));
    if (h >= 0 && h + 1 < args.size()) homeDir = args[h + 1];
    ProgramOptions options;
    // --quit-when-ready [--restarts N]: for the start-up benchmark (see ProgramOptions)
    options.quitWhenReady = args.contains(QStringLiteral("--quit-when-ready"));
    const int r = args.indexOf(QStringLiteral("--restarts"));
    if (r >= 0 && r + 1 < args.size()) options.restarts = args[r + 1].toInt();
    options.moduleLibrary = QCoreApplication::applicationDirPath() + QStringLiteral("/libmedorin-modules.so");

    int rc = 0;
    {
        std::unique_ptr<Home> home;
        try {
            home = std::make_unique<Home>(Home::resolve(homeDir));
            qputenv("MEDORIN_HOME", home->path().toUtf8());
            if (dbSettingsFrom(*home).mode == DbSettings::Mode::Embedded) home->lockExclusive();
        } catch (const Error& e) {
            // before any window exists: the reason in full, the program cannot go on without it
            ui::showError(nullptr, QStringLiteral("Не удалось запустить программу"), e.fullText());
            return 1;
        }
        rc = runProgram(*home, options);
    }
    Db::stopEmbedded();
    return rc;
}

#pragma once
// Launchers of the modules. The main window knows only keys; each module registers its
// launcher from app/desktop/module_<name>.cpp. A button whose key has no launcher is shown
// disabled with the hint that the module is not available yet.
#include <QString>
#include <functional>

class QWidget;

namespace medorin {
class Session;
}

namespace medorin::ui {

// Keys of the main window's launch buttons.
namespace module {
inline constexpr const char* Sync = "sync";
inline constexpr const char* Settings = "settings";
inline constexpr const char* Backup = "backup";
inline constexpr const char* Mail = "mail";
inline constexpr const char* AbcVen = "abcven";
inline constexpr const char* Interactions = "interactions";
inline constexpr const char* Adverse = "adverse";
inline constexpr const char* Pgx = "pgx";
inline constexpr const char* Consult = "consult";
inline constexpr const char* Reference = "reference";
inline constexpr const char* Calculator = "calculator";
inline constexpr const char* Review = "review";
inline constexpr const char* Admin = "admin"; // double click on "Версия"
inline constexpr const char* Profile = "profile"; // a new user's profile, offered by other windows
} // namespace module

// Opens the module's window modally over parent (the main window); returns when it closes.
using ModuleLauncher = std::function<void(Session& session, QWidget* parent)>;

void registerModule(const QString& key, ModuleLauncher launcher);
const ModuleLauncher* findModule(const QString& key);

// The settings timer's tick, shortly after each start once the database is ready (the stored proxy
// applied), offered by the module that owns the settings: the main window itself knows no network.
using StartTick = std::function<void(Session& session)>;
void registerStartTick(StartTick tick);
const StartTick* findStartTick();

// The program's modules come in a library it loads on its database's starting thread, behind the
// shown main window (tests and the command line link them in). From expectModuleLibrary() until
// the load ended, the window's thread must not look modules up: moduleLibraryPending() says so.
void expectModuleLibrary();
bool moduleLibraryPending();
// Loads the library (its modules register themselves, on the calling thread); false with the
// loader's reason in *error. Either way nothing is pending afterwards.
bool loadModuleLibrary(const QString& file, QString* error);

// The medication review opened from another module's window with what that window knows of the
// patient (the consultation's case: name, age and sex as typed there, sex "Мужской"/"Женский").
struct PatientFacts {
    QString name;
    QString age;
    QString sex;
};
using PatientReviewLauncher = std::function<void(Session& session, QWidget* parent, const PatientFacts& patient)>;
void registerPatientReview(PatientReviewLauncher launcher);
// nullptr while the review's module is not built in (the caller's button is shown disabled).
const PatientReviewLauncher* findPatientReview();

struct ModuleRegistration {
    ModuleRegistration(const char* key, ModuleLauncher launcher) {
        registerModule(QString::fromLatin1(key), std::move(launcher));
    }
};

} // namespace medorin::ui

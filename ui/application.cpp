#include "ui/application.h"
#include "ui/guard.h"

namespace medorin::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Medorin"));
    setApplicationDisplayName(QStringLiteral("Medorin"));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error& e) {
        showError(activeWindow(), QString(), e.message(), e.detail());
    } catch (const std::exception& e) {
        showError(activeWindow(), QString(), QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace medorin::ui

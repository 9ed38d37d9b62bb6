#include "ui/application.h"
#include "ui/guard.h"
#include "ui/modal.h"

namespace medorin::ui {
namespace {
QWidget* windowOf(QObject* receiver) {
    for (QObject* o = receiver; o; o = o->parent())
        if (o->isWidgetType()) return static_cast<QWidget*>(o)->window();
    return nullptr;
}
} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Medorin"));
    setApplicationDisplayName(QStringLiteral("Medorin"));
    configureApplication(*this);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error& e) {
        showError(boxParent(windowOf(receiver)), QString(), e.message());
    } catch (const std::exception& e) {
        showError(boxParent(windowOf(receiver)), QString(), QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace medorin::ui

#pragma once
// The error edge of a window: runs the slot's work, and on failure shows a Russian sentence
// naming the failed action and the error's message (through prompts()). The technical detail
// (server error codes, the typed text) is for the command line and logs, not for the box.
#include "error.h"
#include "ui/prompts.h"

#include <exception>
#include <utility>

namespace medorin::ui {

// The message of a typed number that failed to read (throw it as an Error's message).
inline const QString NotANumber = QStringLiteral("Значение не является числом");

// The application error handler's text for a message: a number that failed to read ("Invalid
// float", NotANumber) gets the hint about the decimal separator.
QString applicationErrorText(const QString& message);
// Shows an error the way the application error handler does.
void showError(QWidget* parent, const QString& action, const QString& message);

template <typename F>
bool guarded(QWidget* parent, const QString& action, F&& work) {
    try {
        std::forward<F>(work)();
        return true;
    } catch (const Error& e) {
        showError(parent, action, e.message());
    } catch (const std::exception& e) {
        showError(parent, action, QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace medorin::ui

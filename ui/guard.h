#pragma once
// The error edge of a window: runs the slot's work, and on failure shows a Russian sentence
// naming the failed action with the technical detail beneath (through prompts()).
#include "error.h"
#include "ui/prompts.h"

#include <exception>
#include <utility>

namespace medorin::ui {

// The application error handler's text for a message ("Invalid float" gets the hint about
// the decimal comma).
QString applicationErrorText(const QString& message);
// Shows an error the way the application error handler does.
void showError(QWidget* parent, const QString& action, const QString& message, const QString& detail = {});

template <typename F>
bool guarded(QWidget* parent, const QString& action, F&& work) {
    try {
        std::forward<F>(work)();
        return true;
    } catch (const Error& e) {
        showError(parent, action, e.message(), e.detail());
    } catch (const std::exception& e) {
        showError(parent, action, QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace medorin::ui

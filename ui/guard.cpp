#include "ui/guard.h"

namespace medorin::ui {

QString applicationErrorText(const QString& message) {
    if (message == QStringLiteral("Invalid float") || message == NotANumber)
        return message + QStringLiteral(". Арифметическая ошибка.Вы неправильно указали число или  вы неправильно "
                                        "указали разделитель при вводе данных (запятую вместо точки).");
    return message;
}

void showError(QWidget* parent, const QString& action, const QString& message) {
    const QString text = action.isEmpty() ? applicationErrorText(message) : action + u'\n' + applicationErrorText(message);
    const bool ok = prompts().message(parent, text, MessageKind::Error);
    // Closed otherwise than with OK: the bare message is shown as well.
    if (!ok && applicationErrorText(message) != message) prompts().message(parent, message, MessageKind::Error);
}

} // namespace medorin::ui

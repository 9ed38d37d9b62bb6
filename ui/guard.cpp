#include "ui/guard.h"

namespace medorin::ui {

QString applicationErrorText(const QString& message) {
    if (message == QStringLiteral("Invalid float"))
        return message + QStringLiteral(". Арифметическая ошибка.Вы неправильно указали число или  вы неправильно "
                                        "указали разделитель при вводе данных (запятую вместо точки).");
    return message;
}

void showError(QWidget* parent, const QString& action, const QString& message, const QString& detail) {
    QString text = action.isEmpty() ? applicationErrorText(message) : action + u'\n' + applicationErrorText(message);
    if (!detail.isEmpty()) text += u'\n' + detail;
    const bool ok = prompts().message(parent, text, MessageKind::Error);
    // Closed otherwise than with OK: the bare message is shown as well.
    if (!ok && message == QStringLiteral("Invalid float")) prompts().message(parent, message, MessageKind::Error);
}

} // namespace medorin::ui

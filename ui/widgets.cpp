#include "ui/widgets.h"
#include "textformat.h"

#include <QDateEdit>
#include <QPushButton>

namespace medorin::ui {

QDateEdit* newDateEdit(QWidget* parent, const QString& objectName) {
    auto* d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(objectName);
    d->setCalendarPopup(true);
    d->setDisplayFormat(shortDateFormat());
    return d;
}

QPushButton* newExitButton(QWidget* window, const QString& hint) {
    auto* exit = new QPushButton(QStringLiteral("Выход"), window);
    exit->setObjectName(QStringLiteral("exitButton"));
    exit->setAutoDefault(false); // Return in a field never leaves the window
    if (!hint.isEmpty()) exit->setToolTip(hint);
    QObject::connect(exit, &QPushButton::clicked, window, &QWidget::close);
    return exit;
}

void noDefaultButton(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

void markNotAvailable(QWidget* control) {
    control->setEnabled(false);
    control->setToolTip(NotAvailableHint);
}

} // namespace medorin::ui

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

QPushButton* newButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    return b;
}

void hideKeepingModalLoop(QWidget* window) { window->QWidget::setVisible(false); }

QPushButton* newExitButton(QWidget* window, const QString& hint) {
    auto* exit = new QPushButton(QStringLiteral("Выход"), window);
    exit->setObjectName(QStringLiteral("exitButton"));
    if (!hint.isEmpty()) exit->setToolTip(hint);
    QObject::connect(exit, &QPushButton::clicked, window, &QWidget::close);
    return exit;
}

} // namespace medorin::ui

#include "ui/widgets.h"
#include "textformat.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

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

void keepCaptionsWhole(QTableView* grid) {
    QHeaderView* h = grid->horizontalHeader();
    const auto fit = [h] {
        for (int i = 0; i < h->count(); ++i)
            if (h->sectionSize(i) < h->sectionSizeHint(i)) h->resizeSection(i, h->sectionSizeHint(i));
    };
    fit();
    QObject::connect(h, &QHeaderView::sectionCountChanged, h, fit);
    if (grid->model()) QObject::connect(grid->model(), &QAbstractItemModel::modelReset, h, fit);
}

void keepTabCaptionsWhole(QTabWidget* tabs) {
    tabs->setUsesScrollButtons(false);
    tabs->tabBar()->setElideMode(Qt::ElideNone);
}

void markNotAvailable(QWidget* control) {
    control->setEnabled(false);
    control->setToolTip(NotAvailableHint);
}

} // namespace medorin::ui

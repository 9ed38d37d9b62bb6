#include "reference/windows/registrationwindow.h"

#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace medorin::reference {

RegistrationWindow::RegistrationWindow(const Registration& registration, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tls2"));
    setWindowTitle(QStringLiteral("Регистрационные данные"));

    m_cellText = new QLabel(this);
    m_cellText->setObjectName(QStringLiteral("cellText"));
    m_cellText->setWordWrap(true);
    m_cellText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_cellText->setFrameShape(QFrame::StyledPanel);
    m_cellText->setMinimumHeight(48);

    const QList<QPair<QString, QString>> rows = registrationRows(registration);
    m_grid = new QTableWidget(int(rows.size()), 2, this);
    m_grid->setObjectName(QStringLiteral("registrationGrid"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int i = 0; i < rows.size(); ++i) {
        m_grid->setItem(i, 0, new QTableWidgetItem(rows[i].first));
        m_grid->setItem(i, 1, new QTableWidgetItem(rows[i].second));
    }
    m_grid->setColumnWidth(0, 170);
    m_grid->setColumnWidth(1, 680);
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        if (const QTableWidgetItem* item = m_grid->item(row, column)) m_cellText->setText(item->text());
    });
    m_cellText->setText(registration.torg);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ui::newExitButton(this, QStringLiteral("Выход из программы.")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_cellText);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
    resize(870, 420);
}

} // namespace medorin::reference

#include "adverse/windows/druggroupdialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace medorin::adverse {

DrugGroupDialog::DrugGroupDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tadv13"));
    setWindowTitle(QStringLiteral("Укажите фармакологическую группу причинного препарата"));
    resize(480, 420);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List_groups"));
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("Button_ok"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void DrugGroupDialog::setGroups(const QStringList& names) {
    const int row = m_list->currentRow();
    m_list->clear();
    m_list->addItems(names);
    selectPosition(row);
}

void DrugGroupDialog::selectPosition(int position) {
    if (position >= 0 && position < m_list->count()) {
        m_list->setCurrentRow(position);
    } else {
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
    }
}

QString DrugGroupDialog::selectedGroup() const {
    const QListWidgetItem* item = m_list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

} // namespace medorin::adverse

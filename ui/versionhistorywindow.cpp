#include "ui/widgets.h"
#include "ui/versionhistorywindow.h"
#include "help.h"
#include "ui/guard.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace medorin::ui {

VersionHistoryWindow::VersionHistoryWindow(Db& db, QWidget* parent) : QDialog(parent), m_db(db) {
    setObjectName(QStringLiteral("Tform_hostory"));
    setWindowTitle(QStringLiteral("История изменений"));
    setFixedSize(760, 520);
    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("Дата"), QStringLiteral("Версия"), QStringLiteral("Изменения, дополнения, коментарии")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setWordWrap(true);
    m_grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_grid, 1);
    layout->addWidget(newExitButton(this), 0, Qt::AlignRight);
}

void VersionHistoryWindow::showEvent(QShowEvent* e) {
    guarded(this, QStringLiteral("Не удалось прочитать историю версий"), [&] {
        const QList<VersionNote> notes = versionHistory(m_db);
        m_grid->setRowCount(int(notes.size()));
        for (int i = 0; i < notes.size(); ++i) {
            const QStringList cells{notes[i].date, notes[i].ver, notes[i].text};
            for (int c = 0; c < 3; ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                item->setToolTip(cells[c]); // the full text of a cell as its hint
                m_grid->setItem(i, c, item);
            }
        }
    });
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
    QDialog::showEvent(e);
}

} // namespace medorin::ui

#include "abcven/windows/importedlineswindow.h"

#include "abcven/consumptionexchange.h"
#include "session.h"
#include "textformat.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace medorin::abcven {

ImportedLinesWindow::ImportedLinesWindow(Session& session, const QString& batchGuid, QWidget* parent)
    : QDialog(parent), m_session(session), m_batch(batchGuid) {
    setObjectName(QStringLiteral("Tabc7"));
    setWindowTitle(QStringLiteral("Просмотр введенных данных"));
    resize(1000, 600);
    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    const QStringList headers{QStringLiteral("МНН"),   QStringLiteral("Торговое"), QStringLiteral("Лек. форма"),
                              QStringLiteral("Кол-во"), QStringLiteral("Цена"),    QStringLiteral("VEN"),
                              QStringLiteral("АТХ"),   QStringLiteral("Отделение"), QStringLiteral("Дата"),
                              QStringLiteral("Ист. финансирования")};
    m_grid->setColumnCount(int(headers.size()));
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->setVisible(false);
    ui::keepCaptionsWhole(m_grid);
    layout->addWidget(m_grid, 1);

    ui::guarded(this, QStringLiteral("Не удалось прочитать строки импорта"), [&] {
        const std::vector<Line> lines = batchLines(m_session.db(), m_batch);
        m_grid->setRowCount(int(lines.size()));
        for (int r = 0; r < int(lines.size()); ++r) {
            const Line& l = lines[size_t(r)];
            const QStringList cells{l.inn, l.trade, l.form, office::plainNumber(l.quantity), formatFixed(l.price, 2),
                                    l.ven, l.atx, l.department, formatShortDate(l.date), l.source};
            for (int c = 0; c < cells.size(); ++c) m_grid->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
    });
    m_grid->resizeColumnsToContents();

    auto* buttons = new QHBoxLayout;
    auto* keep = new QPushButton(QStringLiteral("Сохранить импорт"), this);
    keep->setObjectName(QStringLiteral("keep"));
    keep->setDefault(true);
    auto* remove = new QPushButton(QStringLiteral("Удалить импорт"), this);
    remove->setObjectName(QStringLiteral("remove"));
    connect(keep, &QPushButton::clicked, this, &QDialog::accept);
    connect(remove, &QPushButton::clicked, this, &ImportedLinesWindow::removeBatch);
    buttons->addStretch(1);
    buttons->addWidget(keep);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
}

void ImportedLinesWindow::removeBatch() {
    if (!ui::prompts().question(this, kRemoveBatchQuestion)) return;
    if (ui::guarded(this, QStringLiteral("Не удалось удалить импорт"),
                    [&] { abcven::removeBatch(m_session.db(), m_batch); }))
        reject();
}

} // namespace medorin::abcven

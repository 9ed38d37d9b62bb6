#include "pgx/windows/conclusionarchivewindow.h"

#include "pgx/windows/conclusionprint.h"
#include "session.h"
#include "textformat.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace medorin::pgx {

ConclusionArchiveWindow::ConclusionArchiveWindow(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("Tfg7"));
    setWindowTitle(QStringLiteral("Архив"));

    auto* search = new QGroupBox(QStringLiteral("Поиск пациента"), this);
    search->setObjectName(QStringLiteral("GroupBox_search"));
    m_name = new QLineEdit(search);
    m_name->setObjectName(QStringLiteral("Edit_name"));
    m_date = ui::newDateEdit(search, QStringLiteral("Date_analysis"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));

    auto* navigator = new QHBoxLayout;
    const std::tuple<const char*, QStyle::StandardPixmap, const char*> navButtons[] = {
        {"Navigator_first", QStyle::SP_MediaSkipBackward, "Первая запись"},
        {"Navigator_prior", QStyle::SP_MediaSeekBackward, "Предыдущая запись"},
        {"Navigator_next", QStyle::SP_MediaSeekForward, "Следующая запись"},
        {"Navigator_last", QStyle::SP_MediaSkipForward, "Последняя запись"},
        {"Navigator_refresh", QStyle::SP_BrowserReload, "Обновить"}};
    QList<QPushButton*> nav;
    for (const auto& [name, icon, hint] : navButtons) {
        auto* b = ui::newButton(QString(), QString::fromLatin1(name), search);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(QString::fromUtf8(hint));
        navigator->addWidget(b);
        nav << b;
    }
    auto* remove = ui::newButton(QStringLiteral("Удалить запись"), QStringLiteral("Button_delete"), search);
    navigator->addWidget(remove);

    auto* exportBox = new QGroupBox(QStringLiteral("Критерии экспорта"), search);
    exportBox->setObjectName(QStringLiteral("GroupBox_export"));
    m_export = newExportCriterionBox(exportBox, QStringLiteral("ComboBox_export"));
    (new QVBoxLayout(exportBox))->addWidget(m_export);
    m_print = ui::newButton(QStringLiteral("Печать/экспорт"), QStringLiteral("Button_print"), search);
    m_print->setEnabled(false);

    auto* searchLayout = new QHBoxLayout(search);
    searchLayout->addWidget(new QLabel(QStringLiteral("По Ф.И.О.:"), search));
    searchLayout->addWidget(m_name, 2);
    searchLayout->addWidget(new QLabel(QStringLiteral("По дате анализа:"), search));
    searchLayout->addWidget(m_date);
    searchLayout->addLayout(navigator);
    searchLayout->addWidget(exportBox);
    searchLayout->addWidget(m_print);

    m_grid = new QTableWidget(0, 10, this);
    m_grid->setObjectName(QStringLiteral("Grid_archive"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("id"), QStringLiteral("ФИО пациента"), QStringLiteral("Данные пациента"),
                                       QStringLiteral("ФИО врача"), QStringLiteral("Дата взятия анализа"),
                                       QStringLiteral("Данные анализа"), QStringLiteral("Заключение"),
                                       QStringLiteral("Исполнитель"), QStringLiteral("Раздел"), QStringLiteral("Тест")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    ui::keepCaptionsWhole(m_grid);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ui::newExitButton(this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
    resize(1100, 600);

    const auto go = [this](int row) {
        if (m_grid->rowCount() > 0) m_grid->selectRow(std::clamp(row, 0, m_grid->rowCount() - 1));
    };
    connect(nav[0], &QPushButton::clicked, this, [go] { go(0); });
    connect(nav[1], &QPushButton::clicked, this, [this, go] { go(m_grid->currentRow() - 1); });
    connect(nav[2], &QPushButton::clicked, this, [this, go] { go(m_grid->currentRow() + 1); });
    connect(nav[3], &QPushButton::clicked, this, [this, go] { go(m_grid->rowCount() - 1); });
    connect(nav[4], &QPushButton::clicked, this, [this] { reload(); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        const QString prefix = m_name->text();
        list([prefix](ConclusionArchive& a) { return a.byNamePrefix(prefix); });
    });
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        list([date](ConclusionArchive& a) { return a.bySampleDate(date); });
    });
    connect(m_export, &QComboBox::currentIndexChanged, this, [this](int index) { m_print->setEnabled(index >= 0); });
    connect(remove, &QPushButton::clicked, this, [this] {
        ui::guarded(this, QStringLiteral("Не удалось удалить запись"), [&] { removeSelected(); });
    });
    connect(m_print, &QPushButton::clicked, this, [this] {
        ui::guarded(this, QStringLiteral("Не удалось напечатать заключение"), [&] { reprint(); });
    });
}

void ConclusionArchiveWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    list([](ConclusionArchive& a) { return a.all(); });
}

void ConclusionArchiveWindow::list(std::function<QList<Conclusion>(ConclusionArchive&)> statement) {
    m_statement = std::move(statement);
    reload();
}

void ConclusionArchiveWindow::reload() {
    ui::guarded(this, QStringLiteral("Не удалось прочитать архив"), [&] {
        ConclusionArchive archive(m_session.db());
        m_rows = m_statement(archive);
        m_grid->setRowCount(0);
        m_grid->setRowCount(int(m_rows.size()));
        for (int r = 0; r < m_rows.size(); ++r) {
            const Conclusion& c = m_rows[r];
            const QStringList cells{QString::number(c.id), c.fioPatient, c.patientData, c.fioVrach,
                                    c.sampleDate.toString(QStringLiteral("yyyy-MM-dd")), c.analysisData, c.conclusion,
                                    c.executors, c.section, c.testName};
            for (int col = 0; col < cells.size(); ++col) m_grid->setItem(r, col, new QTableWidgetItem(cells[col]));
        }
        if (!m_rows.isEmpty()) m_grid->selectRow(0);
    });
}

QList<qint64> ConclusionArchiveWindow::listedIds() const {
    QList<qint64> out;
    for (const Conclusion& c : m_rows) out << c.id;
    return out;
}

qint64 ConclusionArchiveWindow::selectedId() const {
    const int row = m_grid->currentRow();
    return row >= 0 && row < m_rows.size() ? m_rows[row].id : 0;
}

void ConclusionArchiveWindow::removeSelected() {
    const qint64 id = selectedId();
    if (id == 0) return;
    if (!ui::prompts().question(this, QStringLiteral("Вы уверены в удалении выделенной записи?"))) return;
    ConclusionArchive(m_session.db()).remove(id);
    reload();
}

void ConclusionArchiveWindow::reprint() {
    if (m_rows.isEmpty()) {
        ui::prompts().notice(QStringLiteral("Нет данных для печати/экспорта"), ui::NoticeColor::Red);
        return;
    }
    const std::optional<ExportTarget> target = exportTarget(m_export);
    if (!target) return; // the button is disabled until a criterion is chosen
    ConclusionArchive(m_session.db()).activate(selectedId() ? selectedId() : m_rows.first().id);
    printActiveConclusion(m_session, *target, this);
}

} // namespace medorin::pgx

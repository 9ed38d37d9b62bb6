#include "consult/windows/hislookupwindow.h"

#include "ui/guard.h"
#include "ui/widgets.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace medorin::consult {

namespace {
QPushButton* newButton(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
} // namespace

HisLookupWindow::HisLookupWindow(HisSettings settings, QWidget* parent)
    : QWidget(parent, Qt::Window), m_settings(std::move(settings)) {
    setObjectName(QStringLiteral("Tkons3"));
    setWindowTitle(QStringLiteral("Интеграция с МИС"));
    m_date = ui::newDateEdit(this, QStringLiteral("DateTimePicker1"));
    auto* findDate = newButton(QStringLiteral("Найти"), "Button_find_date", this);
    m_patient = new QLineEdit(this);
    m_patient->setObjectName(QStringLiteral("Edit_patient"));
    auto* findPatient = newButton(QStringLiteral("Найти"), "Button_find_patient", this);
    m_grid = new QTableWidget(0, 9, this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("NOM"), QStringLiteral("PRENOM"), QStringLiteral("PATRONYME"),
                                       QStringLiteral("VOZRAST"), QStringLiteral("POL"), QStringLiteral("NUM"),
                                       QStringLiteral("DEP"), QStringLiteral("DATE"), QStringLiteral("CODE")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    auto* fillKons = newButton(QStringLiteral("Заполнить консультацию"), "Button_fill_kons", this);
    auto* fillCard = newButton(QStringLiteral("Заполнить экспертную карту"), "Button_fill_card", this);

    auto* root = new QVBoxLayout(this);
    auto* byDate = new QHBoxLayout;
    byDate->addWidget(m_date);
    byDate->addWidget(findDate);
    byDate->addStretch();
    root->addLayout(byDate);
    auto* byPatient = new QHBoxLayout;
    byPatient->addWidget(m_patient);
    byPatient->addWidget(findPatient);
    byPatient->addStretch();
    root->addLayout(byPatient);
    root->addWidget(m_grid, 1);
    auto* fills = new QHBoxLayout;
    fills->addWidget(fillKons);
    fills->addWidget(fillCard);
    fills->addStretch();
    root->addLayout(fills);
    resize(640, 480);

    connect(findDate, &QPushButton::clicked, this, &HisLookupWindow::findByDate);
    connect(findPatient, &QPushButton::clicked, this, &HisLookupWindow::findByPatient);
    connect(fillKons, &QPushButton::clicked, this, &HisLookupWindow::fillConsultation);
    connect(fillCard, &QPushButton::clicked, this, &HisLookupWindow::fillExpertCard);
}

HisLookupWindow::~HisLookupWindow() = default;

HisLookup& HisLookupWindow::lookup() {
    if (!m_lookup) m_lookup = std::make_unique<HisLookup>(m_settings);
    return *m_lookup;
}

void HisLookupWindow::findByDate() {
    ui::guarded(this, QStringLiteral("Поиск в МИС"), [&] { showRows(lookup().byDate(m_date->date()), Search::ByDate); });
}

void HisLookupWindow::findByPatient() {
    ui::guarded(this, QStringLiteral("Поиск в МИС"), [&] { showRows(lookup().byPatient(m_patient->text()), Search::ByPatient); });
}

void HisLookupWindow::showRows(const QList<HisRow>& rows, Search search) {
    m_rows = rows;
    m_search = search;
    m_grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const HisRow& h = rows[r];
        const QStringList cells{h.NOM, h.PRENOM, h.PATRONYME, h.VOZRAST, h.POL, h.NUM, h.DEP,
                                h.DATE.toString(QStringLiteral("dd.MM.yyyy hh:mm")), h.CODE};
        for (int c = 0; c < cells.size(); ++c) m_grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    if (!rows.isEmpty()) m_grid->selectRow(0);
}

void HisLookupWindow::fillFrom(Search wanted, bool withExamination) {
    const int row = m_grid->currentRow();
    if (m_search != wanted || row < 0 || row >= m_rows.size()) return;
    emit fill(consult::fillFrom(m_rows[row], m_date->date(), withExamination));
}

void HisLookupWindow::fillConsultation() { fillFrom(Search::ByDate, true); }
void HisLookupWindow::fillExpertCard() { fillFrom(Search::ByPatient, false); }

} // namespace medorin::consult

#include "interactions/windows/interactionwindow.h"

#include "home.h"
#include "office/report/report.h"
#include "session.h"
#include "ui/guard.h"
#include "ui/keyboardlayout.h"
#include "ui/prompts.h"
#include "ui/helpwindow.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace medorin::interactions {

namespace {
constexpr int HelpTopic = 4;

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}
} // namespace

report::Report resultReport(const QStringList& lines, const QDate& printed) {
    report::Report r;
    r.setHeaderHtml(QStringLiteral("<p align=\"center\"><b>Результаты взаимодействия лекарственных препаратов</b></p>"));
    r.setBodyText(lines.join(u'\n'));
    r.setFooterHtml(report::leftRight(report::plainToHtml(report::monthDayYear(printed)), QStringLiteral("Medorin")));
    return r;
}

InteractionWindow::InteractionWindow(Session& session, const QStringList& list, QWidget* parent)
    : QDialog(parent), m_session(session), m_checker(session.db(), session.pm2()) {
    setObjectName(QStringLiteral("TForm_adv2"));
    setWindowTitle(QStringLiteral("Взаимодействие лекарственных препаратов "));
    resize(1000, 700);

    auto* searchBox = new QGroupBox(QStringLiteral("Строка поиска препарата в базе (по МНН, торговому наименованию)"), this);
    searchBox->setObjectName(QStringLiteral("GroupBox_search"));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("Edit_search"));
    ui::switchKeyboardLayoutOnFocus(m_search, ui::LayoutRussian);
    m_names = new QTableWidget(0, 1, searchBox);
    m_names->setObjectName(QStringLiteral("Grid_names"));
    m_names->setHorizontalHeaderLabels({QStringLiteral("Наименование")});
    m_names->horizontalHeader()->setStretchLastSection(true);
    m_names->verticalHeader()->hide();
    m_names->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_names->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_names->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* searchLayout = new QVBoxLayout(searchBox);
    searchLayout->addWidget(m_search);
    searchLayout->addWidget(m_names);

    auto* add = button(QStringLiteral("Добавить   "), "Button_add", this);
    auto* remove = button(QStringLiteral("Удалить   "), "Button_delete", this);
    auto* clear = button(QStringLiteral("Отчистить"), "Button_clear", this);
    auto* calc = button(QStringLiteral("Рассчитать"), "Button_calc", this);
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* b : {add, remove, clear, calc}) listButtons->addWidget(b);
    listButtons->addStretch();

    auto* listBox = new QGroupBox(QStringLiteral("Список добавленных препаратов"), this);
    listBox->setObjectName(QStringLiteral("GroupBox_list"));
    auto* listLabel = new QLabel(QStringLiteral(" (МНН, торговых наименований) и их групп"), listBox);
    listLabel->setObjectName(QStringLiteral("Label_list"));
    m_drugs = new QListWidget(listBox);
    m_drugs->setObjectName(QStringLiteral("ListBox_drugs"));
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->addWidget(listLabel);
    listLayout->addWidget(m_drugs);

    auto* resultBox = new QGroupBox(QStringLiteral("Результат взаимодействия"), this);
    resultBox->setObjectName(QStringLiteral("GroupBox_result"));
    m_result = new QListWidget(resultBox);
    m_result->setObjectName(QStringLiteral("ListBox_result"));
    m_result->setWordWrap(true);
    auto* resultLayout = new QVBoxLayout(resultBox);
    resultLayout->addWidget(m_result);

    auto* printButton = button(QStringLiteral("Печать"), "Button_print", this);
    auto* help = button(QStringLiteral("Справка"), "Button_help", this);
    auto* exit = button(QStringLiteral("Выход"), "Button_exit", this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QPushButton* b : {printButton, help, exit}) bottom->addWidget(b);

    auto* top = new QHBoxLayout;
    top->addWidget(searchBox, 3);
    top->addLayout(listButtons);
    top->addWidget(listBox, 2);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 2);
    main->addWidget(resultBox, 3);
    main->addLayout(bottom);

    setDrugList(list);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        ui::guarded(this, QStringLiteral("Не удалось найти препарат"), [&] { fillNames(text); });
    });
    connect(add, &QPushButton::clicked, this,
            [this] { ui::guarded(this, QStringLiteral("Не удалось добавить препарат"), [&] { addDrug(); }); });
    connect(m_names, &QTableWidget::cellDoubleClicked, add, &QPushButton::click);
    connect(remove, &QPushButton::clicked, this, [this] { removeDrug(); });
    connect(clear, &QPushButton::clicked, m_drugs, &QListWidget::clear);
    connect(calc, &QPushButton::clicked, this, [this] {
        ui::guarded(this, QStringLiteral("Не удалось рассчитать взаимодействие"), [&] { calculate(); });
    });
    connect(printButton, &QPushButton::clicked, this,
            [this] { ui::guarded(this, QStringLiteral("Не удалось напечатать результат"), [&] { print(); }); });
    connect(help, &QPushButton::clicked, this, [this] {
        ui::guarded(this, QStringLiteral("Не удалось открыть справку"),
                    [&] { ui::showHelp(m_session.db(), HelpTopic, this); });
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
}

InteractionWindow::~InteractionWindow() = default;

void InteractionWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::guarded(this, QStringLiteral("Не удалось прочитать базу взаимодействий"), [&] { fillNames(m_search->text()); });
    m_search->setFocus();
}

void InteractionWindow::fillNames(const QString& prefix) {
    const QStringList names = m_checker.namesBeginningWith(prefix);
    m_names->setRowCount(0);
    m_names->setRowCount(int(names.size()));
    for (int i = 0; i < names.size(); ++i) m_names->setItem(i, 0, new QTableWidgetItem(names[i]));
    if (!names.isEmpty()) m_names->setCurrentCell(0, 0);
}

void InteractionWindow::setDrugList(const QStringList& list) {
    m_drugs->clear();
    m_drugs->addItems(list);
}

QStringList InteractionWindow::drugList() const {
    QStringList out;
    for (int i = 0; i < m_drugs->count(); ++i) out << m_drugs->item(i)->text();
    return out;
}

QStringList InteractionWindow::resultLines() const {
    QStringList out;
    for (int i = 0; i < m_result->count(); ++i) out << m_result->item(i)->text();
    return out;
}

void InteractionWindow::addDrug() {
    const QTableWidgetItem* current = m_names->currentItem();
    const QString selected = current ? current->text() : QString();
    const AddPrompts prompts{
        [this](const QString& q) { return ui::prompts().warningQuestion(this, q); },
        [this](const QString& w) { ui::prompts().message(this, w, ui::MessageKind::Warning); }};
    const AddResult r = m_checker.add(drugList(), m_search->text(), selected, prompts);
    setDrugList(r.list);
    m_search->setText(r.searchText);
    if (r.added) m_search->setFocus();
}

void InteractionWindow::removeDrug() {
    if (QListWidgetItem* item = m_drugs->currentItem(); item && item->isSelected()) delete item;
}

void InteractionWindow::calculate() {
    m_result->clear();
    m_result->addItems(m_checker.calculate(drugList()));
}

void InteractionWindow::print() {
    report::printWithDialog(resultReport(resultLines(), QDate::currentDate()), this);
}

} // namespace medorin::interactions

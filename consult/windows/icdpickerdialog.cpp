#include "consult/windows/icdpickerdialog.h"

#include "ui/guard.h"
#include "ui/keyboardlayout.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace medorin::consult {

IcdPickerDialog::IcdPickerDialog(Db& db, IcdQuery& query, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_db(db), m_query(query) {
    setObjectName(QStringLiteral("TKons_mkb"));
    setWindowTitle(QStringLiteral("МКБ"));
    resize(640, 520);

    m_rows = new ui::RowsModel<IcdRow>({QStringLiteral("МКБ"), QStringLiteral("Заболевание")},
                                       [](const IcdRow& r, int column) { return column == 0 ? r.code : r.name; }, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("Grid_mkb"));
    m_grid->setModel(m_rows);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setColumnWidth(0, 80);

    auto* nameBox = new QGroupBox(QStringLiteral("Поиск по заболеванию"), this);
    nameBox->setObjectName(QStringLiteral("GroupBox_name"));
    m_name = new QLineEdit(nameBox);
    m_name->setObjectName(QStringLiteral("Edit_name"));
    ui::switchKeyboardLayoutOnFocus(m_name, ui::LayoutRussian);
    m_begin = new QCheckBox(QStringLiteral("В начале заболевания"), nameBox);
    m_begin->setObjectName(QStringLiteral("CheckBox_begin"));
    auto* nameLayout = new QHBoxLayout(nameBox);
    nameLayout->addWidget(m_name, 1);
    nameLayout->addWidget(m_begin);

    auto* codeBox = new QGroupBox(QStringLiteral("Поиск по МКБ"), this);
    codeBox->setObjectName(QStringLiteral("GroupBox_code"));
    m_code = new QLineEdit(codeBox);
    m_code->setObjectName(QStringLiteral("Edit_code"));
    ui::switchKeyboardLayoutOnFocus(m_code, ui::LayoutEnglish);
    auto* codeLayout = new QHBoxLayout(codeBox);
    codeLayout->addWidget(m_code);

    auto* ok = new QPushButton(QStringLiteral("Ок"), this);
    ok->setObjectName(QStringLiteral("Button_ok"));
    ok->setAutoDefault(false);

    auto* searches = new QHBoxLayout;
    searches->addWidget(nameBox, 2);
    searches->addWidget(codeBox, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    auto* root = new QVBoxLayout(this);
    root->addWidget(m_grid, 1);
    root->addLayout(searches);
    root->addLayout(bottom);

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query.searchName(text, m_begin->isChecked());
        reload();
    });
    connect(m_code, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query.searchCode(text);
        reload();
    });
    connect(ok, &QPushButton::clicked, this, [this] { take(); });
    connect(m_grid, &QTableView::doubleClicked, this, [this] { take(); });
}

void IcdPickerDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    m_chosen.clear();
    reload();
}

void IcdPickerDialog::reload() {
    ui::guarded(this, QStringLiteral("Не удалось выполнить поиск в МКБ"), [&] {
        m_rows->setRows(m_query.run(m_db));
        if (m_rows->rowCount() > 0) m_grid->setCurrentIndex(m_rows->index(0, 0));
    });
}

void IcdPickerDialog::take() {
    // An empty result has no current row: nothing is added, the picker stays for another search.
    const IcdRow* row = m_grid->currentIndex().isValid() ? m_rows->at(m_grid->currentIndex().row()) : nullptr;
    if (!row || row->code.isEmpty()) return;
    m_chosen = row->code;
    accept();
}

} // namespace medorin::consult

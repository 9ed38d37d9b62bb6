#include "adverse/windows/dictionarysearchdialog.h"

#include "icdindex.h"
#include "ui/guard.h"
#include "ui/inputrules.h"
#include "ui/keyboardlayout.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace medorin::adverse {

namespace {
QTableView* grid(QWidget* parent, const char* name, DictionaryModel* model) {
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setModel(model);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}
} // namespace

DictionarySearchDialog::DictionarySearchDialog(Db& db, QWidget* parent)
    : QDialog(parent), m_db(db), m_icd(std::make_unique<IcdIndex>(db)) {
    setObjectName(QStringLiteral("Tadv6"));
    setWindowTitle(QStringLiteral("Поиск"));
    resize(620, 460);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("Edit_search"));
    ui::applyQuoteFilter(m_search);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("Edit_code"));
    m_code->setMaximumWidth(90);
    ui::applyQuoteFilter(m_code);
    ui::switchKeyboardLayoutOnFocus(m_code, ui::LayoutEnglish);
    m_codeLabel = new QLabel(QStringLiteral("по коду:"), this);
    m_codeLabel->setObjectName(QStringLiteral("Label_code"));
    const auto cell = [](const DictionaryEntry& e, int column) { return column == 0 ? e.name : e.code; };
    m_nameModel = new DictionaryModel({QStringLiteral("Наименование")}, cell, this);
    m_diseaseModel = new DictionaryModel({QStringLiteral("Заболевание"), QStringLiteral("МКБ")}, cell, this);
    m_names = grid(this, "Grid_names", m_nameModel);
    m_diseases = grid(this, "Grid_diseases", m_diseaseModel);
    m_diseases->horizontalHeader()->setStretchLastSection(false);
    m_diseases->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    auto* final = new QGroupBox(QStringLiteral("Конечный вариант поиска"), this);
    final->setObjectName(QStringLiteral("Group_final"));
    auto* inBase = new QPushButton(QStringLiteral("Есть в базе"), final);
    inBase->setObjectName(QStringLiteral("Button_inBase"));
    auto* notInBase = new QPushButton(QStringLiteral("Нет в базе"), final);
    notInBase->setObjectName(QStringLiteral("Button_notInBase"));
    auto* finalRow = new QHBoxLayout(final);
    finalRow->addWidget(inBase);
    finalRow->addWidget(notInBase);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Строка поиска:"), this));
    top->addWidget(m_search, 1);
    top->addWidget(m_codeLabel);
    top->addWidget(m_code);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_names, 1);
    layout->addWidget(m_diseases, 1);
    layout->addWidget(final);

    connect(m_search, &QLineEdit::textChanged, this, &DictionarySearchDialog::searchText);
    connect(m_code, &QLineEdit::textChanged, this, &DictionarySearchDialog::searchCode);
    connect(inBase, &QPushButton::clicked, this, &DictionarySearchDialog::take);
    connect(m_names, &QTableView::doubleClicked, this, &DictionarySearchDialog::take);
    connect(m_diseases, &QTableView::doubleClicked, this, &DictionarySearchDialog::take);
    connect(notInBase, &QPushButton::clicked, this, [this] {
        m_search->clear();
        finish();
    });
    m_diseases->hide();
    m_code->hide();
    m_codeLabel->hide();
}

DictionarySearchDialog::~DictionarySearchDialog() = default;

std::optional<QString> DictionarySearchDialog::pick(SearchPurpose purpose) {
    m_purpose = purpose;
    m_picked.reset();
    const bool disease = isDiseasePurpose(purpose);
    if (!ui::guarded(this, QStringLiteral("Не удалось прочитать справочник"), [&] {
            if (disease) m_diseaseModel->setRows(searchDiseaseName(m_db, *m_icd, QString()));
            else m_nameModel->setRows(searchDictionary(m_db, purpose, QString()));
        }))
        return std::nullopt;
    m_names->setVisible(!disease);
    m_diseases->setVisible(disease);
    m_code->setVisible(disease);
    m_codeLabel->setVisible(disease);
    {
        const QSignalBlocker block(m_code);
        m_code->clear();
    }
    m_search->setFocus();
    exec();
    m_code->hide();
    m_codeLabel->hide();
    return m_picked;
}

QString DictionarySearchDialog::applied(SearchPurpose purpose, const QString& current, const QString& picked) {
    return purpose == SearchPurpose::MkbDop ? appendDiagnosis(current, picked) : picked;
}

int DictionarySearchDialog::rowCount() const {
    return isDiseasePurpose(m_purpose) ? m_diseaseModel->rowCount() : m_nameModel->rowCount();
}

void DictionarySearchDialog::searchText(const QString& text) {
    if (text.isEmpty()) return; // an emptied search keeps the list it shows
    const bool disease = isDiseasePurpose(m_purpose);
    ui::guarded(this, QStringLiteral("Не удалось выполнить поиск"), [&] {
        if (disease) m_diseaseModel->setRows(searchDiseaseName(m_db, *m_icd, text));
        else m_nameModel->setRows(searchDictionary(m_db, m_purpose, text));
    });
    (disease ? m_diseases : m_names)->selectRow(0);
}

void DictionarySearchDialog::searchCode(const QString& code) {
    ui::guarded(this, QStringLiteral("Не удалось выполнить поиск"),
                [&] { m_diseaseModel->setRows(searchDiseaseCode(m_db, *m_icd, code)); });
    m_diseases->selectRow(0);
}

void DictionarySearchDialog::take() {
    const bool disease = isDiseasePurpose(m_purpose);
    QTableView* g = disease ? m_diseases : m_names;
    const int row = g->currentIndex().isValid() ? g->currentIndex().row() : 0;
    if (const DictionaryEntry* e = (disease ? m_diseaseModel : m_nameModel)->at(row))
        m_picked = disease ? e->code : e->name;
    m_search->clear();
    finish();
}

void DictionarySearchDialog::finish() {
    m_names->show();
    m_diseases->hide();
    accept();
}

} // namespace medorin::adverse

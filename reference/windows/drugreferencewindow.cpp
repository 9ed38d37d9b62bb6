#include "reference/windows/drugreferencewindow.h"

#include "home.h"
#include "reference/windows/registrationwindow.h"
#include "session.h"
#include "ui/guard.h"
#include "ui/helpwindow.h"
#include "ui/keyboardlayout.h"
#include "ui/modal.h"
#include "ui/prompts.h"
#include "ui/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace medorin::reference {

namespace {
constexpr int HelpTopic = 6;
const char* const SectionNames[SectionCount] = {"Label_FD",   "Label_FK",  "Label_Pok",   "Label_PPok", "Label_Dose",
                                                "Label_NPR",  "Label_add", "Label_vzaim", "Label_FDA"};

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QTableWidget* grid(const QStringList& headers, const char* name, QWidget* parent) {
    auto* g = new QTableWidget(0, int(headers.size()), parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setHorizontalHeaderLabels(headers);
    g->horizontalHeader()->setStretchLastSection(true);
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    return g;
}

QString link(const QUrl& url, const QString& text) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped());
}
} // namespace

DrugReferenceWindow::DrugReferenceWindow(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_reference(session.db(), session.pm()) {
    setObjectName(QStringLiteral("Tls"));
    setWindowTitle(QStringLiteral("Справочник лекарственных средств"));
    resize(980, 680);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->addTab(buildSearchPage(), QStringLiteral("Поиск лекарственных средств"));
    m_tabs->addTab(buildMonographPage(), QStringLiteral("Типовая клинико-фармакологическая статья"));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) enterMonographPage();
    });

    auto* help = button(QStringLiteral("Справка"), "helpButton", this);
    connect(help, &QPushButton::clicked, this, [this] { ui::showHelp(m_session.db(), HelpTopic, this); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(help);
    bottom->addStretch(1);
    bottom->addWidget(ui::newExitButton(this));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(bottom);
    // Enter in a search field searches; it must not press a dialog button ("Выход") as well.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
}

QWidget* DrugReferenceWindow::buildSearchPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("searchPage"));

    m_inn = new QLineEdit(page);
    m_inn->setObjectName(QStringLiteral("innEdit"));
    m_trade = new QLineEdit(page);
    m_trade->setObjectName(QStringLiteral("tradeEdit"));
    for (QLineEdit* e : {m_inn, m_trade}) ui::switchKeyboardLayoutOnFocus(e, ui::LayoutRussian);
    auto* innFind = button(QStringLiteral("найти"), "innFindButton", page);
    auto* tradeFind = button(QStringLiteral("найти"), "tradeFindButton", page);
    connect(innFind, &QPushButton::clicked, this, &DrugReferenceWindow::searchInn);
    connect(m_inn, &QLineEdit::returnPressed, this, &DrugReferenceWindow::searchInn);
    connect(tradeFind, &QPushButton::clicked, this, &DrugReferenceWindow::searchTrade);
    connect(m_trade, &QLineEdit::returnPressed, this, &DrugReferenceWindow::searchTrade);

    m_monographs = grid({QStringLiteral("Международное непатентованное наименование (МНН)")}, "monographGrid", page);
    m_forms = new QPlainTextEdit(page);
    m_forms->setObjectName(QStringLiteral("formsMemo"));
    m_forms->setReadOnly(true);
    m_tradeNames = grid({QStringLiteral("Торговое наименование"), QStringLiteral("Международное непатентованное наименование")},
                        "tradeGrid", page);
    m_tradeNames->setColumnWidth(0, 260);

    connect(m_monographs, &QTableWidget::currentCellChanged, this, [this] {
        const QTableWidgetItem* item = m_monographs->currentItem();
        m_forms->setPlainText(item ? item->data(Qt::UserRole + 1).toString() : QString());
        ui::guarded(this, QStringLiteral("Не удалось прочитать статью"), [this] { showCurrentMonograph(); });
    });
    connect(m_monographs, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        m_trade->setText(m_monographs->item(row, 0)->text().split(u' ', Qt::SkipEmptyParts).value(0));
        searchTrade();
    });
    connect(m_tradeNames, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        m_inn->setText(m_tradeNames->item(row, 1)->text());
        searchInn();
    });

    auto* more = button(QStringLiteral("Подробнее о МНН"), "moreButton", page);
    connect(more, &QPushButton::clicked, this, [this] { m_tabs->setCurrentIndex(1); });
    auto* registration = button(QStringLiteral("Регистрационные данные"), "registrationButton", page);
    connect(registration, &QPushButton::clicked, this, &DrugReferenceWindow::openRegistration);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("по МНН:"), page), 0, 0);
    fields->addWidget(m_inn, 0, 1);
    fields->addWidget(innFind, 0, 2);
    fields->addWidget(new QLabel(QStringLiteral("по торговому:"), page), 0, 3);
    fields->addWidget(m_trade, 0, 4);
    fields->addWidget(tradeFind, 0, 5);

    auto* formsBox = new QVBoxLayout;
    formsBox->addWidget(new QLabel(QStringLiteral("Форма выпуска"), page));
    formsBox->addWidget(m_forms, 1);
    formsBox->addWidget(more);
    auto* upper = new QHBoxLayout;
    upper->addWidget(m_monographs, 3);
    upper->addLayout(formsBox, 2);

    auto* lowerButtons = new QHBoxLayout;
    lowerButtons->addStretch(1);
    lowerButtons->addWidget(registration);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(fields);
    layout->addLayout(upper, 1);
    layout->addWidget(m_tradeNames, 1);
    layout->addLayout(lowerButtons);
    return page;
}

QWidget* DrugReferenceWindow::buildMonographPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("monographPage"));

    m_heading = new QLabel(page);
    m_heading->setObjectName(QStringLiteral("headingLabel"));
    m_heading->setWordWrap(true);
    QFont bold = m_heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    m_heading->setFont(bold);
    m_headingForms = new QLabel(page);
    m_headingForms->setObjectName(QStringLiteral("formsLabel"));
    m_headingForms->setWordWrap(true);

    m_drugBank = new QLabel(page);
    m_drugBank->setObjectName(QStringLiteral("Label_DrugBank"));
    m_atx = new QLabel(page);
    m_atx->setObjectName(QStringLiteral("Label_ATX"));
    for (QLabel* l : {m_drugBank, m_atx}) {
        l->setTextFormat(Qt::RichText);
        l->setOpenExternalLinks(false);
        l->hide();
        connect(l, &QLabel::linkActivated, this, &DrugReferenceWindow::openLink);
    }
    auto* links = new QHBoxLayout;
    links->addWidget(m_drugBank);
    links->addWidget(m_atx);
    links->addStretch(1);

    auto* labels = new QVBoxLayout;
    for (int s = 0; s < SectionCount; ++s) {
        auto* l = button(sectionLabel(Section(s)), SectionNames[s], page);
        l->setFlat(true);
        l->setCursor(Qt::PointingHandCursor);
        connect(l, &QPushButton::clicked, this, [this, s] { showSection(Section(s)); });
        m_sectionLabels[size_t(s)] = l;
        labels->addWidget(l, 0, Qt::AlignLeft);
    }
    labels->addStretch(1);
    auto* search = button(QStringLiteral("Поиск"), "searchButton", page);
    connect(search, &QPushButton::clicked, this, [this] {
        m_tabs->setCurrentIndex(0);
        m_inn->setFocus();
    });
    labels->addWidget(search);

    // A plain read-only view until the program's scrolling text view is shared in ui/.
    m_sectionView = new QPlainTextEdit(page);
    m_sectionView->setObjectName(QStringLiteral("sectionView"));
    m_sectionView->setReadOnly(true);

    auto* body = new QHBoxLayout;
    body->addLayout(labels);
    body->addWidget(m_sectionView, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_heading);
    layout->addWidget(m_headingForms);
    layout->addLayout(links);
    layout->addLayout(body, 1);
    return page;
}

void DrugReferenceWindow::prepare() {
    m_heading->clear();
    m_headingForms->clear();
    m_tabs->setCurrentIndex(0);
}

void DrugReferenceWindow::fillMonographs(const QList<MonographEntry>& rows) {
    const QSignalBlocker block(m_monographs);
    m_monographs->setRowCount(0);
    m_monographs->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        auto* item = new QTableWidgetItem(rows[i].mnn);
        item->setData(Qt::UserRole, rows[i].id);
        item->setData(Qt::UserRole + 1, rows[i].forms);
        m_monographs->setItem(i, 0, item);
    }
    m_forms->clear();
}

void DrugReferenceWindow::fillTradeNames(const QList<TradeNameEntry>& rows) {
    m_tradeNames->setRowCount(0);
    m_tradeNames->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        m_tradeNames->setItem(i, 0, new QTableWidgetItem(rows[i].torg));
        m_tradeNames->setItem(i, 1, new QTableWidgetItem(rows[i].mnn));
    }
    if (!rows.isEmpty()) m_tradeNames->setCurrentCell(0, 0);
}

void DrugReferenceWindow::searchInn() {
    ui::guarded(this, QStringLiteral("Не удалось выполнить поиск"), [this] {
        const InnSearch found = m_reference.searchInn(m_inn->text());
        fillMonographs(found.monographs);
        if (found.monographs.isEmpty()) {
            ui::prompts().notice(NotFoundNotice, ui::NoticeColor::Red);
            return;
        }
        fillTradeNames(found.tradeNames);
        m_monographs->setCurrentCell(0, 0); // shows the first monograph
    });
}

void DrugReferenceWindow::searchTrade() {
    ui::guarded(this, QStringLiteral("Не удалось выполнить поиск"), [this] {
        fillMonographs({});
        const TradeSearch found = m_reference.searchTrade(m_trade->text());
        fillTradeNames(found.tradeNames);
        if (found.monographs.isEmpty()) return;
        fillMonographs(found.monographs);
        m_monographs->setCurrentCell(0, 0);
    });
}

void DrugReferenceWindow::showCurrentMonograph() {
    const QTableWidgetItem* item = m_monographs->currentItem();
    if (!item) return;
    m_monograph = m_reference.monograph(item->data(Qt::UserRole).toLongLong());
    if (!m_monograph) return;
    m_heading->setText(m_monograph->mnn);
    m_headingForms->setText(m_monograph->forms);
    const Home& home = m_session.home();
    const QUrl card = drugBankUrl(home.setting(conf::DrugBankHost), m_monograph->drugBank);
    const QUrl atx = atxIndexUrl(home.setting(conf::AtcIndexHost), m_monograph->atx);
    m_drugBank->setText(card.isEmpty() ? QString() : link(card, QStringLiteral("Drug Bank")));
    m_drugBank->setVisible(!card.isEmpty());
    m_atx->setText(atx.isEmpty() ? QString() : link(atx, QStringLiteral("ATX: ") + m_monograph->atx));
    m_atx->setVisible(!atx.isEmpty());
    m_sectionView->setPlainText(m_monograph->section(Section::Action));
}

void DrugReferenceWindow::enterMonographPage() { showSection(Section::Action); }

void DrugReferenceWindow::showSection(Section section) {
    m_section = section;
    for (int s = 0; s < SectionCount; ++s)
        m_sectionLabels[size_t(s)]->setStyleSheet(Section(s) == section ? QStringLiteral("color: red;")
                                                                        : QStringLiteral("color: black;"));
    m_sectionView->setPlainText(m_monograph ? m_monograph->section(section) : QString());
}

void DrugReferenceWindow::openLink(const QString& url) {
    if (!ui::prompts().openWithDesktop(url))
        ui::prompts().message(this, QStringLiteral("Не удалось открыть ссылку в браузере: ") + url, ui::MessageKind::Warning);
}

void DrugReferenceWindow::openRegistration() {
    const int row = m_tradeNames->currentRow();
    if (row < 0) return;
    const TradeNameEntry entry{m_tradeNames->item(row, 0)->text(), m_tradeNames->item(row, 1)->text()};
    std::optional<Registration> registration;
    if (!ui::guarded(this, QStringLiteral("Не удалось прочитать регистрационные данные"),
                     [&] { registration = m_reference.registration(entry); }) ||
        !registration)
        return;
    RegistrationWindow window(*registration, this);
    ui::whileHidden({this}, [&] { window.exec(); });
}

} // namespace medorin::reference

#include "pgx/windows/genetictestchoicewindow.h"

#include "pgx/windows/dataentrywindow.h"
#include "pgx/windows/indicationswindow.h"
#include "session.h"
#include "ui/guard.h"
#include "ui/modal.h"
#include "ui/prompts.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace medorin::pgx {

namespace {
constexpr int AvailableRole = Qt::UserRole + 1;

// Each test of the drop-down list: its icon, then its name 2 pixels right of the icon.
class TestItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        o.text.clear();
        o.icon = QIcon();
        o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        const QRect r = option.rect;
        const int side = r.height() - 4;
        const QIcon icon = GeneticTestChoiceWindow::testIcon(index.data(AvailableRole).toBool());
        icon.paint(p, QRect(r.left() + 2, r.top() + 2, side, side));
        p->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(r.adjusted(side + 4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height(), 22));
        return s;
    }
};

QIcon drawnIcon(const QColor& fill, bool check) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(1, 1, 14, 14);
    p.setPen(QPen(Qt::white, 2));
    if (check) p.drawPolyline(QPolygonF{{4.5, 8}, {7, 11}, {11.5, 5}});
    else {
        p.drawLine(QPointF(8, 4), QPointF(8, 8.5));
        p.drawLine(QPointF(8, 8.5), QPointF(11, 10));
    }
    return QIcon(pm);
}
} // namespace

QIcon GeneticTestChoiceWindow::testIcon(bool available) {
    static const QIcon inDevelopment = drawnIcon(QColor(0xB0, 0x80, 0x20), false);
    static const QIcon ready = drawnIcon(QColor(0x20, 0x90, 0x40), true);
    return available ? ready : inDevelopment;
}

GeneticTestChoiceWindow::GeneticTestChoiceWindow(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("Tfg3"));
    setWindowTitle(QStringLiteral("Фармакогенетика"));

    auto* sectionBox = new QGroupBox(QStringLiteral("Выбор раздела:  "), this);
    sectionBox->setObjectName(QStringLiteral("GroupBox_section"));
    m_indiv = new QRadioButton(sectionTitle(Section::Indiv), sectionBox);
    m_indiv->setObjectName(QStringLiteral("RadioButton_indiv"));
    m_prognoz = new QRadioButton(sectionTitle(Section::Prognoz), sectionBox);
    m_prognoz->setObjectName(QStringLiteral("RadioButton_prognoz"));
    auto* sectionLayout = new QVBoxLayout(sectionBox);
    sectionLayout->addWidget(m_indiv);
    sectionLayout->addWidget(m_prognoz);

    auto* testBox = new QGroupBox(QStringLiteral("Выбор теста:  "), this);
    testBox->setObjectName(QStringLiteral("GroupBox_test"));
    m_tests = new QComboBox(testBox);
    m_tests->setObjectName(QStringLiteral("ComboBox_test"));
    m_tests->setItemDelegate(new TestItemDelegate(m_tests));
    auto* testLayout = new QVBoxLayout(testBox);
    testLayout->addWidget(m_tests);

    auto* next = ui::newButton(QStringLiteral("Далее"), QStringLiteral("Button_next"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(next);
    bottom->addWidget(ui::newExitButton(this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sectionBox);
    layout->addWidget(testBox);
    layout->addStretch();
    layout->addLayout(bottom);
    resize(640, 300);

    for (QRadioButton* r : {m_indiv, m_prognoz})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) ui::guarded(this, QStringLiteral("Не удалось прочитать каталог тестов"), [&] { fillTests(); });
        });
    connect(next, &QPushButton::clicked, this, [this] {
        ui::guarded(this, QStringLiteral("Не удалось открыть тест"), [&] { this->next(); });
    });
}

void GeneticTestChoiceWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Showing the window fills the list again; the chosen test stays chosen.
    const QString chosen = m_tests->currentText();
    ui::guarded(this, QStringLiteral("Не удалось прочитать каталог тестов"), [&] { fillTests(); });
    m_tests->setCurrentIndex(m_tests->findText(chosen));
}

void GeneticTestChoiceWindow::fillTests() {
    m_tests->clear();
    if (!m_indiv->isChecked() && !m_prognoz->isChecked()) return;
    const Section section = m_indiv->isChecked() ? Section::Indiv : Section::Prognoz;
    for (const TestEntry& t : Catalogue(m_session.db()).tests(section)) {
        m_tests->addItem(testIcon(t.available), t.name);
        m_tests->setItemData(m_tests->count() - 1, t.available, AvailableRole);
    }
    m_tests->setCurrentIndex(-1);
}

void GeneticTestChoiceWindow::next() {
    const QString test = m_tests->currentIndex() < 0 ? QString() : m_tests->currentText();
    if (test.isEmpty()) {
        ui::prompts().notice(QStringLiteral("Вы не выбрали нужный раздел и тест."), ui::NoticeColor::Red);
        return;
    }
    Catalogue catalogue(m_session.db());
    if (catalogue.isAvailable(test) != true) {
        ui::prompts().notice(QStringLiteral("Данный тест в разработке.\r\r Приносим свои извинения."), ui::NoticeColor::Red);
        return;
    }
    // A new entry window for every test: no value survives from the previous one.
    auto entry = std::make_unique<DataEntryWindow>(m_session, test, m_indiv->isChecked() ? Section::Indiv : Section::Prognoz, this);
    {
        IndicationsWindow indications(catalogue.indicationsText(test), this);
        indications.exec();
    }
    ui::whileHidden({this}, [&] { entry->exec(); });
}

} // namespace medorin::pgx

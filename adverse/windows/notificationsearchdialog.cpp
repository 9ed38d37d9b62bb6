#include "adverse/windows/notificationsearchdialog.h"

#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace medorin::adverse {
namespace {

template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

QDateEdit* datePicker(QWidget* parent, const char* name) {
    auto* d = ui::newDateEdit(parent, QLatin1String(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

} // namespace

NotificationSearchDialog::NotificationSearchDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tadv1"));
    setWindowTitle(QStringLiteral("Поиск"));
    auto* box = new QGroupBox(QStringLiteral("Поиск (укажите критерии поиска)"), this);
    auto* g = new QGridLayout(box);
    m_byName = named(new QCheckBox(QStringLiteral("ФИО пациента"), box), "Check_name");
    m_name = named(new QLineEdit(box), "Edit_name");
    g->addWidget(m_byName, 0, 0);
    g->addWidget(m_name, 0, 1, 1, 4);
    m_byPeriod = named(new QCheckBox(QStringLiteral("период:"), box), "Check_period");
    m_from = datePicker(box, "Date_from");
    m_to = datePicker(box, "Date_to");
    g->addWidget(m_byPeriod, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("с"), box), 1, 1);
    g->addWidget(m_from, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("по"), box), 1, 3);
    g->addWidget(m_to, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("(дата начала НПР)"), box), 2, 1, 1, 4);
    m_byGroup = named(new QCheckBox(QStringLiteral("группа препаратов"), box), "Check_group");
    m_group = named(new QComboBox(box), "Combo_group");
    g->addWidget(m_byGroup, 3, 0);
    g->addWidget(m_group, 3, 1, 1, 4);
    auto* find = named(new QPushButton(QStringLiteral("Найти"), this), "Button_find");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(find, 0, Qt::AlignRight);
    connect(find, &QPushButton::clicked, this, [this] {
        emit findRequested(criteria());
        accept();
    });
}

void NotificationSearchDialog::setGroups(const QStringList& names) {
    const QString current = m_group->currentText();
    m_group->clear();
    m_group->addItems(names);
    m_group->setCurrentIndex(m_group->findText(current));
}

void NotificationSearchDialog::setToday(const QDate& today) {
    m_from->setDate(today);
    m_to->setDate(today);
}

SearchCriteria NotificationSearchDialog::criteria() const {
    SearchCriteria c;
    c.byName = m_byName->isChecked();
    c.namePrefix = m_name->text();
    c.byPeriod = m_byPeriod->isChecked();
    c.from = m_from->date();
    c.to = m_to->date();
    c.byGroup = m_byGroup->isChecked();
    c.group = m_group->currentText();
    return c;
}

} // namespace medorin::adverse

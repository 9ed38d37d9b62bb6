#pragma once
// NotificationSearchDialog (object name Tadv1): the criteria of the notification search in the
// group "Поиск (укажите критерии поиска)": Check_name + Edit_name ("ФИО пациента"), Check_period +
// Date_from / Date_to ("период:" "с" … "по", "(дата начала НПР)"), Check_group + Combo_group
// ("группа препаратов"), Button_find "Найти". Ticks, texts and dates are kept between uses.
#include "adverse/notificationsearch.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace medorin::adverse {

class NotificationSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit NotificationSearchDialog(QWidget* parent = nullptr);

    // The group list (filled when the notification window is shown); the choice is kept by name.
    void setGroups(const QStringList& names);
    // Both date pickers to today (when the main window is shown).
    void setToday(const QDate& today);
    SearchCriteria criteria() const;

signals:
    // "Найти": the caller runs the search; the dialog closes afterwards.
    void findRequested(const medorin::adverse::SearchCriteria& criteria);

private:
    QCheckBox *m_byName, *m_byPeriod, *m_byGroup;
    QLineEdit* m_name;
    QDateEdit *m_from, *m_to;
    QComboBox* m_group;
};

} // namespace medorin::adverse

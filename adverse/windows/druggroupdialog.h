#pragma once
// DrugGroupDialog ("Укажите фармакологическую группу причинного препарата", object name Tadv13):
// the list of pharmacological groups (List_groups) and "Ok" (Button_ok).
#include <QDialog>

class QListWidget;

namespace medorin::adverse {

class DrugGroupDialog : public QDialog {
    Q_OBJECT
public:
    explicit DrugGroupDialog(QWidget* parent = nullptr);
    // Refills the list; the selection stays on the same position.
    void setGroups(const QStringList& names);
    void selectPosition(int position); // -1: none
    QString selectedGroup() const;

private:
    QListWidget* m_list;
};

} // namespace medorin::adverse

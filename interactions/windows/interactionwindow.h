#pragma once
// InteractionWindow ("Взаимодействие лекарственных препаратов "): the user builds a list of drugs and
// groups from the name grid and checks it; the result lines can be printed.
// Named controls: Edit_search, Grid_names (column "Наименование"), Button_add, Button_delete,
// Button_clear, Button_calc, ListBox_drugs, ListBox_result, Button_print, Button_help,
// Button_exit; groups GroupBox_search, GroupBox_list (with Label_list), GroupBox_result.
#include "interactions/interactionchecker.h"

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace medorin {
class Session;
}
namespace medorin::report {
class Report;
}

namespace medorin::interactions {

// The printed result: A4, header, the lines as a stretching memo, date and product in the footer.
report::Report resultReport(const QStringList& lines, const QDate& printed);

class InteractionWindow : public QDialog {
    Q_OBJECT
public:
    // list: the drug list the window starts with (it outlives the window, see drugList()).
    InteractionWindow(Session& session, const QStringList& list, QWidget* parent = nullptr);
    ~InteractionWindow() override;

    QStringList drugList() const;
    QStringList resultLines() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fillNames(const QString& prefix);
    void setDrugList(const QStringList& list);
    void addDrug();
    void removeDrug();
    void calculate();
    void print();

    Session& m_session;
    InteractionChecker m_checker;
    QLineEdit* m_search;
    QTableWidget* m_names;
    QListWidget* m_drugs;
    QListWidget* m_result;
};

} // namespace medorin::interactions

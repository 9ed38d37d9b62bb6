#pragma once
// IcdPickerDialog ("МКБ"): picks one ICD-10 code for the consultation's code field. The query it
// shows belongs to the caller and keeps its last search between openings.
// Named controls: Grid_mkb (columns "МКБ", "Заболевание"), GroupBox_name with Edit_name and
// CheckBox_begin ("В начале заболевания"), GroupBox_code with Edit_code, Button_ok ("Ок").
#include "consult/icdsearch.h"
#include "ui/rowsmodel.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QTableView;

namespace medorin {
class Db;
}

namespace medorin::consult {

class IcdPickerDialog : public QDialog {
    Q_OBJECT
public:
    IcdPickerDialog(Db& db, IcdQuery& query, QWidget* parent = nullptr);
    // The code taken by "Ок" ("" when the picker was closed otherwise or the list was empty).
    QString chosenCode() const { return m_chosen; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void reload();
    void take();

    Db& m_db;
    IcdQuery& m_query;
    ui::RowsModel<IcdRow>* m_rows;
    QTableView* m_grid;
    QLineEdit* m_name;
    QCheckBox* m_begin;
    QLineEdit* m_code;
    QString m_chosen;
};

} // namespace medorin::consult

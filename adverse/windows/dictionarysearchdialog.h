#pragma once
// DictionarySearchDialog ("Поиск", object name Tadv6): finds a trade name, INN, manufacturer or
// ICD-10 disease for a field of the notification window or of the concomitant-drug dialog.
// Named controls: Edit_search ("Строка поиска:"), Edit_code ("по коду:", diseases only) with
// Label_code, Grid_names (column "Наименование"), Grid_diseases ("Заболевание", "МКБ"),
// Group_final ("Конечный вариант поиска") with Button_inBase "Есть в базе" and
// Button_notInBase "Нет в базе".
#include "adverse/dictionarysearch.h"
#include "ui/rowsmodel.h"

#include <QDialog>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QTableView;

namespace medorin {
class Db;
class IcdIndex;
}

namespace medorin::adverse {

using DictionaryModel = ui::RowsModel<DictionaryEntry>;

class DictionarySearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit DictionarySearchDialog(Db& db, QWidget* parent = nullptr);
    ~DictionarySearchDialog() override;

    // Shows the dialog modally for purpose; returns what "Есть в базе" took (the disease's
    // ICD-10 code, or the name), nothing for "Нет в базе" or a closed dialog.
    std::optional<QString> pick(SearchPurpose purpose);
    // The value for the target field after a pick: the additional diagnosis collects codes.
    static QString applied(SearchPurpose purpose, const QString& current, const QString& picked);

    SearchPurpose purpose() const { return m_purpose; }
    int rowCount() const;

private:
    void searchText(const QString& text);
    void searchCode(const QString& code);
    void take();
    void finish();

    Db& m_db;
    std::unique_ptr<IcdIndex> m_icd; // the classifier in memory, read at the first disease search
    SearchPurpose m_purpose = SearchPurpose::Torg;
    std::optional<QString> m_picked;
    QLineEdit* m_search;
    QLineEdit* m_code;
    QLabel* m_codeLabel;
    QTableView* m_names;
    QTableView* m_diseases;
    DictionaryModel* m_nameModel;
    DictionaryModel* m_diseaseModel;
};

} // namespace medorin::adverse

#pragma once
// ConclusionArchiveWindow (Tfg7, "Архив"): the saved conclusions, searched by the beginning of the
// patient's name (Enter) or by the date the samples were taken; a record can be deleted or printed
// again on the printer or into a PDF file.
// Named controls: GroupBox_search, Edit_name, Date_analysis (yyyy-MM-dd), Navigator_first,
// Navigator_prior, Navigator_next, Navigator_last, Navigator_refresh, Button_delete,
// GroupBox_export, ComboBox_export, Button_print, Grid_archive, exitButton.
#include "pgx/conclusionarchive.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace medorin {
class Session;
}

namespace medorin::pgx {

class ConclusionArchiveWindow : public QDialog {
    Q_OBJECT
public:
    explicit ConclusionArchiveWindow(Session& session, QWidget* parent = nullptr);

    QList<qint64> listedIds() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Lists the rows of a statement and keeps it for "refresh" and after a deletion.
    void list(std::function<QList<Conclusion>(ConclusionArchive&)> statement);
    void reload();
    void removeSelected();
    void reprint();
    qint64 selectedId() const;

    Session& m_session;
    std::function<QList<Conclusion>(ConclusionArchive&)> m_statement;
    QList<Conclusion> m_rows;
    QLineEdit* m_name;
    QDateEdit* m_date;
    QComboBox* m_export;
    QPushButton* m_print;
    QTableWidget* m_grid;
};

} // namespace medorin::pgx

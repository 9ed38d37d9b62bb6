#pragma once
// ConclusionSaveWindow (Tfg6, "Мастер сохранения и печати"): the patient's details and the executors
// of the test are saved with the conclusion of the last run (once), then printed or exported to PDF.
// Named controls: GroupBox_patient, Edit_fio, Memo_patient, Date_sample (yyyy-MM-dd), Edit_vrach,
// GroupBox_executor, Edit_dolgnost, Edit_ispolnitel, Button_addExecutor, Memo_executors,
// ComboBox_savedExecutors, Button_clearExecutors, Button_save, GroupBox_export, ComboBox_export,
// Button_print, exitButton.
#include <QDialog>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace medorin {
class Session;
}

namespace medorin::pgx {

// What a formula run leaves for the wizard.
struct PendingConclusion {
    QString testName;
    QString section;      // with its final full stop
    QString analysisData; // the input lines
    QString conclusion;
};

class ConclusionSaveWindow : public QDialog {
    Q_OBJECT
public:
    // Opens unsaved: "Сохранить" enabled, printing and the export criterion disabled.
    // exec() returns Accepted when left with "Выход".
    ConclusionSaveWindow(Session& session, PendingConclusion pending, QWidget* parent = nullptr);

private:
    void save();
    void print();
    void leave();

    Session& m_session;
    PendingConclusion m_pending;
    QLineEdit* m_fio;
    QPlainTextEdit* m_patient;
    QDateEdit* m_date;
    QLineEdit* m_vrach;
    QLineEdit* m_title;
    QLineEdit* m_name;
    QPlainTextEdit* m_executors;
    QComboBox* m_saved;
    QPushButton* m_save;
    QGroupBox* m_exportBox;
    QComboBox* m_export;
    QPushButton* m_print;
};

} // namespace medorin::pgx

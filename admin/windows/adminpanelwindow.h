#pragma once
// AdminPanelWindow ("Панель администратора", form TForm3): the staff's maintenance window, opened
// by a double click on "Версия". Its functions stay hidden until the access code is typed.
// Controls: Edit_pass, Button_ok, Button12 (date formats), GroupBox_functions with
// Button_reset and Button_backup, tabs: Edit_guid/Memo_letter/Button_send, the reference entry
// fields and Button_insert, Edit_rows/CheckBox_new/Button_file/ProgressBar1.
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace medorin {

class Session;

class AdminPanelWindow : public QWidget {
    Q_OBJECT
public:
    explicit AdminPanelWindow(Session& session, QWidget* parent = nullptr);

    // "Ок": shows the functions when the typed code is right; nothing else happens otherwise.
    void unlock();
    bool isUnlocked() const;
    void reset();
    void backup();
    void sendLetter();
    void insertEntry();
    void loadRegister();
    QProgressBar* registerBar() const { return m_bar; }

    // The main window's double click: created then, shown maximised without waiting.
    static void launch(Session& session, QWidget* parent);

private:
    QWidget* buildLetterTab();
    QWidget* buildReferenceTab();
    QWidget* buildRegisterTab();

    Session& m_session;
    QLineEdit* m_password;
    QWidget* m_functions;
    QLineEdit* m_guid;
    QPlainTextEdit* m_letter;
    QList<QPlainTextEdit*> m_entry; // in the order of MonographFields
    QLineEdit* m_rows;
    QCheckBox* m_newSession;
    QProgressBar* m_bar;
};

} // namespace medorin

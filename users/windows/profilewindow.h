#pragma once
// ProfileWindow ("Введите рагистрационные данные"): the profile of a new user (status_reg 1) or
// of the active user (status_reg 2). "Далее..." checks the fields, asks for the access
// password (PasswordDialog) and saves; a new user restarts the program.
#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace medorin {
class Session;
struct UserProfile;

// Runs a modal sub-window and returns its result; tests replace it to answer without showing.
using DialogRunner = std::function<int(QDialog&)>;

class ProfileWindow : public QDialog {
    Q_OBJECT
public:
    enum StatusReg { NewUser = 1, EditUser = 2 };

    explicit ProfileWindow(Session& session, QWidget* parent = nullptr);

    // status_reg := 1; the window starts empty with "Далее..." enabled.
    void startNew();
    // status_reg := 2 with the active user's fields (the password is not filled).
    void startEdit(const UserProfile& p);
    int statusReg() const { return m_statusReg; }
    UserProfile profile() const;
    void setDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* addLine(const char* name);
    void districtChosen(const QString& district);
    // The region box takes typed text, with quotes turned into blanks like the other fields.
    void makeRegionEditable();
    void nextClicked();

    Session& m_session;
    int m_statusReg = NewUser;
    DialogRunner m_runDialog;
    QLineEdit *m_fio_f, *m_fio_i, *m_fio_o, *m_town, *m_phone_lich, *m_phone_work, *m_adress_uchr, *m_address,
        *m_work_place, *m_email;
    QComboBox *m_fed_okrug, *m_obl_fed, *m_dolgnost;
    QPlainTextEdit* m_dop;
    QPushButton *m_next, *m_cancel;
};

} // namespace medorin

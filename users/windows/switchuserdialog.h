#pragma once
// SwitchUserDialog ("Смена пользователя"): makes another known user the active one by surname and
// password, then restarts the program.
#include <QDialog>

class QLineEdit;

namespace medorin {
class Session;

class SwitchUserDialog : public QDialog {
    Q_OBJECT
public:
    explicit SwitchUserDialog(Session& session, QWidget* parent = nullptr);

private:
    void okClicked();
    Session& m_session;
    QLineEdit* m_surname;
    QLineEdit* m_password;
};

} // namespace medorin

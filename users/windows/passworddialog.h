#pragma once
// PasswordDialog ("Пароль доступа к программе"): the access password typed twice. "Ок" accepts
// only a non-empty password given the same both times; any other way of closing rejects.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace medorin {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);
    QString password() const;

private:
    void okClicked();
    QLineEdit* m_first;
    QLineEdit* m_second;
    QCheckBox* m_hide;
    QPushButton* m_ok;
};

} // namespace medorin

#include "users/windows/switchuserdialog.h"
#include "session.h"
#include "ui/guard.h"
#include "ui/widgets.h"
#include "users/users.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace medorin {

SwitchUserDialog::SwitchUserDialog(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("Tnew"));
    setWindowTitle(QStringLiteral("Смена пользователя"));
    auto* form = new QFormLayout(this);
    m_surname = new QLineEdit(this);
    m_surname->setObjectName(QStringLiteral("surnameEdit"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Регистрационная фамилия"), m_surname);
    form->addRow(QStringLiteral("Регистрационный пароль"), m_password);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(ui::newExitButton(this));
    form->addRow(buttons);
    connect(ok, &QPushButton::clicked, this, &SwitchUserDialog::okClicked);
    setFixedSize(sizeHint());
}

void SwitchUserDialog::okClicked() {
    ui::guarded(this, QStringLiteral("Не удалось сменить пользователя"), [&] {
        const auto found = findUser(m_session.db(), m_session.pm(), m_surname->text(), m_password->text());
        if (!found) {
            ui::prompts().message(this, usertext::UserNotFound, ui::MessageKind::Warning);
            reject();
            return;
        }
        // only OK switches; a box closed otherwise leaves everything as it was
        if (!ui::prompts().message(this, usertext::UserFound, ui::MessageKind::Information)) return;
        switchUser(m_session.db(), *found);
        accept();
        ui::prompts().restart();
    });
}

} // namespace medorin

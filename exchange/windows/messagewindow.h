#pragma once
// MessageWindow ("Сообщение для разработчиков", form Tmail): a message and a reply address,
// saved into the queue that the next synchronization sends. Created each time it opens.
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

namespace medorin {

class Session;

class MessageWindow : public QDialog {
    Q_OBJECT
public:
    explicit MessageWindow(Session& session, QWidget* parent = nullptr);
    QPlainTextEdit* messageEdit() const { return m_text; }
    QLineEdit* emailEdit() const { return m_email; }

    static void launch(Session& session, QWidget* parent);

private:
    void save();
    Session& m_session;
    QPlainTextEdit* m_text;
    QLineEdit* m_email;
};

} // namespace medorin

#pragma once
// AbcSettingsWindow "Настройки АВС-VEN": the fixed class limits and the department and financing lists,
// edited as plain text and written back when the window closes.
#include <QDialog>

class QPlainTextEdit;

namespace medorin {
class Session;
}

namespace medorin::abcven {

class AbcSettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit AbcSettingsWindow(Session& session, QWidget* parent = nullptr);
    // Reads both dictionaries into the texts (the show handler).
    void load();

protected:
    void showEvent(QShowEvent* event) override;
    // "Выход" and the close box both write the lists back; a refused list keeps the window open.
    void done(int result) override;

private:
    Session& m_session;
    QPlainTextEdit* m_departments = nullptr;
    QPlainTextEdit* m_sources = nullptr;
};

} // namespace medorin::abcven

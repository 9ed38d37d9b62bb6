#pragma once
// PgxStartWindow (Tfg1, "Фармакогенетика"): the module's start: about the module, start work
// (the test choice), the archive of conclusions, exit.
// Named controls: Button_about, Button_start, Button_archive, exitButton.
#include <QDialog>

namespace medorin {
class Session;
}

namespace medorin::pgx {

class PgxStartWindow : public QDialog {
    Q_OBJECT
public:
    explicit PgxStartWindow(Session& session, QWidget* parent = nullptr);

private:
    Session& m_session;
};

} // namespace medorin::pgx

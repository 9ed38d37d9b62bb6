#pragma once
// The tab "Объединение баз данных" of the consultations window: export of the user's records to a
// password-protected archive, import of a colleague's archive, and the summary of whose records
// the database holds, with deletion of one user's rows.
#include "consult/exchange.h"

#include <QWidget>

class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace medorin {
class Session;
}

namespace medorin::consult {

class ExchangePanel : public QWidget {
    Q_OBJECT
public:
    explicit ExchangePanel(Session& session, QWidget* parent = nullptr);

    void exportRecords();
    void importRecords();
    void deleteSelectedUser();
    // A_svedeniya: loaded at the window's opening, after every import and deletion.
    void loadSummary();
    const QList<UserData>& summary() const { return m_summary; }

private:
    Session& m_session;
    QLineEdit* m_exportPassword;
    QLineEdit* m_fileName;
    QRadioButton* m_both;
    QLineEdit* m_importPassword;
    QTableWidget* m_grid;
    QList<UserData> m_summary;
};

} // namespace medorin::consult

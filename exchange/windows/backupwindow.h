#pragma once
// "Резервное копирование базы данных" (TF_bacup): backs up the tables of `arhiv` to the backup
// place and restores them from it after a check in the scratch database.
#include "exchange/backup.h"

#include <QDialog>
#include <memory>

class QProgressBar;

namespace medorin {
class Db;
class Session;
} // namespace medorin

namespace medorin::backup {

class BackupWindow : public QDialog {
    Q_OBJECT
public:
    // transport: where archives go (the backup server in the program). restoreDb: the second
    // connection the restore works on (ZConnection_local2).
    BackupWindow(Session& session, std::unique_ptr<Transport> transport, std::unique_ptr<Db> restoreDb,
                 QWidget* parent = nullptr);
    ~BackupWindow() override;

    // err_: 1 when the last restore found no archive or was stopped at the check.
    int lastRestoreError() const { return m_err; }

    void backUp();
    void restore();

private:
    void marquee(bool on);
    Progress progressTo();

    Session& m_session;
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<Db> m_restoreDb;
    QProgressBar* m_progress;
    int m_err = 0;
};

} // namespace medorin::backup

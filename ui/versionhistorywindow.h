#pragma once
// VersionHistoryWindow ("История изменений"): every version note, newest first.
#include <QDialog>

class QTableWidget;

namespace medorin {
class Db;
}

namespace medorin::ui {

class VersionHistoryWindow : public QDialog {
    Q_OBJECT
public:
    VersionHistoryWindow(Db& db, QWidget* parent = nullptr);
    QTableWidget* grid() const { return m_grid; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    Db& m_db;
    QTableWidget* m_grid;
};

} // namespace medorin::ui

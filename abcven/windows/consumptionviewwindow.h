#pragma once
// ConsumptionViewWindow "Просмотр - коррекция": the consumption lines of a period (or of a search) in a grid
// edited in place through a navigator, and the wipe of the whole list.
#include "abcven/consumption.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace medorin {
class Session;
}

namespace medorin::abcven {

// The grid's rows. A changed or new row is pending until it is posted (the navigator's post,
// or moving to another row); cancel puts it back.
class AbcLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    AbcLinesModel(Session& session, QObject* parent = nullptr);

    void reset(std::vector<Line> lines);
    const Line& line(int row) const { return m_lines.at(size_t(row)); }
    int pendingRow() const { return m_pending; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    int appendNew();      // a new pending row at the end; its row number
    void post();          // writes the pending row
    void cancel();        // forgets the pending change
    void removeLine(int row);

private:
    Session& m_session;
    std::vector<Line> m_lines;
    int m_pending = -1;
    bool m_pendingFilled = false; // a value was entered into the pending row
    Line m_original; // the pending row before its change
};

class ConsumptionViewWindow : public QDialog {
    Q_OBJECT
public:
    explicit ConsumptionViewWindow(Session& session, QWidget* parent = nullptr);

    // Sets both pickers and loads the period.
    void setPeriod(const QDate& from, const QDate& to);
    void load();
    void search(const QString& text);
    void wipe(); // "Форматирование базы данных"
    AbcLinesModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void navigate(int row);
    bool postPending();
    bool postPendingIfAny(); // true when nothing is pending or it was saved

    Session& m_session;
    AbcLinesModel* m_model = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QRadioButton* m_byInn = nullptr;
    QRadioButton* m_byTrade = nullptr;
    QLineEdit* m_searchText = nullptr;
    QCheckBox* m_useDate = nullptr;
    QTableView* m_grid = nullptr;
    QPushButton* m_exit = nullptr;
};

} // namespace medorin::abcven

#pragma once
// A read-only table over rows the program already holds. A search that finds thousands of rows
// swaps in one list, and the view lays out only the rows it shows (a widget item per cell cost
// more than the search itself).
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <functional>

namespace medorin::ui {

template <typename Row>
class RowsModel : public QAbstractTableModel {
public:
    using Cell = std::function<QString(const Row&, int column)>;
    RowsModel(QStringList headers, Cell cell, QObject* parent)
        : QAbstractTableModel(parent), m_headers(std::move(headers)), m_cell(std::move(cell)) {}
    void setRows(QList<Row> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const Row* at(int row) const { return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_headers.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return m_cell(m_rows[index.row()], index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role == Qt::DisplayRole && o == Qt::Horizontal) return m_headers.value(section);
        return QAbstractTableModel::headerData(section, o, role);
    }

private:
    QStringList m_headers;
    Cell m_cell;
    QList<Row> m_rows;
};

} // namespace medorin::ui

#pragma once
// The rows of abc_vrem2 for one tab's grid: the columns of that tab, money in the grids' format,
// cells holding the highlighted text marked. The whole result is held once in memory and the
// view asks only for the rows it paints, so large results scroll freely.
#include "abcven/abcanalysis.h"

#include <QAbstractTableModel>
#include <vector>

namespace medorin::abcven {

class AbcResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Field { Id, Name, Torg, Form, Summa, Ven, Abc, Depatment, Otkuda };

    explicit AbcResultModel(Variant variant, QObject* parent = nullptr);

    // Open with these rows (a finished run of this tab).
    void setRows(std::vector<ResultRow> rows);
    // Closed: no rows, as before any run.
    void close();
    bool isOpen() const { return m_open; }
    const std::vector<ResultRow>& rows() const { return m_rows; }

    // Cells containing text (case-insensitive) get a highlight background; "" clears.
    void setHighlight(const QString& text);
    // First row from `from` going by step (+1 / -1), wrapping around, with a cell containing text;
    // -1 when none.
    int findRow(const QString& text, int from, int step) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString cellText(const ResultRow& row, Field field) const;
    bool rowContains(int row, const QString& text) const;

    std::vector<Field> m_fields;
    QStringList m_titles;
    std::vector<ResultRow> m_rows;
    bool m_open = false;
    QString m_highlight;
};

} // namespace medorin::abcven

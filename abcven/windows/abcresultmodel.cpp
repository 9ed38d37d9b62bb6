#include "abcresultmodel.h"

#include <QBrush>
#include <QColor>

namespace medorin::abcven {

AbcResultModel::AbcResultModel(Variant variant, QObject* parent) : QAbstractTableModel(parent) {
    using F = Field;
    switch (variant) {
    case Variant::Mnn:
        m_fields = {F::Id, F::Name, F::Summa, F::Ven, F::Abc, F::Depatment, F::Otkuda};
        m_titles = {"№ п/п", "МНН", "Сумма", "VEN", "ABC", "Отделение", "Источник фин."};
        break;
    case Variant::Torg:
        m_fields = {F::Id, F::Name, F::Torg, F::Summa, F::Ven, F::Abc, F::Depatment, F::Otkuda};
        m_titles = {"№ п/п", "МНН", "Торговое наименование", "Сумма", "VEN", "ABC", "Отделение",
                    "Источник финансирования"};
        break;
    case Variant::Form:
        m_fields = {F::Id, F::Name, F::Torg, F::Form, F::Summa, F::Ven, F::Abc, F::Depatment, F::Otkuda};
        m_titles = {"п/п", "МНН", "Торговое наименование", "Форма выпуска", "Сумма", "VEN", "ABC", "Отделение",
                    "Источник финансирования"};
        break;
    case Variant::Atx:
        m_fields = {F::Id, F::Name, F::Torg, F::Summa, F::Abc, F::Depatment, F::Otkuda};
        m_titles = {"№ п/п", "АТХ код", "АТХ наименование", "Сумма", "ABC", "Отделение", "Источник фин."};
        break;
    }
}

void AbcResultModel::setRows(std::vector<ResultRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    m_open = true;
    endResetModel();
}

void AbcResultModel::close() {
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_open = false;
    endResetModel();
}

void AbcResultModel::setHighlight(const QString& text) {
    if (text == m_highlight) return;
    m_highlight = text;
    if (!m_rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

QString AbcResultModel::cellText(const ResultRow& row, Field field) const {
    switch (field) {
    case Field::Id: return QString::number(row.id);
    case Field::Name: return row.name;
    case Field::Torg: return row.torg;
    case Field::Form: return row.formVip;
    case Field::Summa: return moneyText(row.summaValue());
    case Field::Ven: return row.ven;
    case Field::Abc: return row.abc;
    case Field::Depatment: return row.depatment;
    case Field::Otkuda: return row.otkuda;
    }
    return {};
}

bool AbcResultModel::rowContains(int row, const QString& text) const {
    for (Field f : m_fields)
        if (cellText(m_rows[size_t(row)], f).contains(text, Qt::CaseInsensitive)) return true;
    return false;
}

int AbcResultModel::findRow(const QString& text, int from, int step) const {
    const int n = rowCount();
    if (text.isEmpty() || n == 0) return -1;
    step = step < 0 ? -1 : 1;
    for (int i = 0, r = ((from % n) + n) % n; i < n; ++i, r = (r + step + n) % n)
        if (rowContains(r, text)) return r;
    return -1;
}

int AbcResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AbcResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant AbcResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Field field = m_fields[size_t(index.column())];
    const ResultRow& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return cellText(row, field);
    case Qt::TextAlignmentRole:
        return field == Field::Summa ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::BackgroundRole:
        if (!m_highlight.isEmpty() && cellText(row, field).contains(m_highlight, Qt::CaseInsensitive))
            return QBrush(QColor(255, 236, 140));
        return {};
    default: return {};
    }
}

QVariant AbcResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size()) return {};
    if (role == Qt::DisplayRole) return m_titles[section];
    if (role == Qt::TextAlignmentRole && m_fields[size_t(section)] == Field::Summa)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

} // namespace medorin::abcven

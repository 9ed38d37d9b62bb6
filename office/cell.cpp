#include "office/cell.h"

#include <cmath>

namespace medorin::office {
namespace {
// Serial 60 is the 29 February 1900 spreadsheets count although it never was; serials from 61
// on count from 1899-12-30, those below from 1899-12-31.
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
} // namespace

Cell Cell::text(const QString& value) { return Cell(CellType::Text, 0, value); }

Cell Cell::number(double value) { return Cell(CellType::Number, value); }

Cell Cell::money(double value) {
    Cell c = number(value);
    c.m_money = true;
    return c;
}

Cell Cell::date(const QDate& value) { return dateTime(QDateTime(value, QTime(0, 0))); }

Cell Cell::dateTime(const QDateTime& value) { return serialDate(toSerial(value)); }

Cell Cell::serialDate(double serial) { return Cell(CellType::Date, serial); }

Cell Cell::boolean(bool value) { return Cell(CellType::Boolean, value ? 1 : 0); }

QDateTime Cell::dateTime() const {
    return m_type == CellType::Date ? fromSerial(m_number) : QDateTime();
}

QString Cell::plainText() const {
    switch (m_type) {
    case CellType::Empty: return {};
    case CellType::Text: return m_text;
    case CellType::Number: return plainNumber(m_number);
    case CellType::Boolean: return m_number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellType::Date: {
        const QDateTime dt = dateTime();
        if (!dt.isValid()) return plainNumber(m_number);
        return dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate)
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    }
    return {};
}

double toSerial(const QDateTime& value) {
    const QDate d = value.date();
    double days = double(kEpoch.daysTo(d));
    if (days < 61) days -= 1; // before the phantom 29 February 1900
    return days + double(value.time().msecsSinceStartOfDay()) / kMsPerDay;
}

QDateTime fromSerial(double serial) {
    const DayTime t = serialDayTime(serial);
    return t.isValid() ? QDateTime(t.date, t.time) : QDateTime();
}

DayTime serialDayTime(double serial) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return {}; // up to 9999-12-31
    double whole = std::floor(serial);
    qint64 ms = std::llround((serial - whole) * kMsPerDay);
    if (ms >= kMsPerDay) {
        whole += 1;
        ms -= kMsPerDay;
    }
    const qint64 day = qint64(whole);
    const QDate date = day < 61 ? kEpoch.addDays(day + 1) : kEpoch.addDays(day);
    return {date, QTime::fromMSecsSinceStartOfDay(int(ms))};
}

QString plainNumber(double value) {
    if (!std::isfinite(value)) return QString::number(value);
    QString s = QString::number(value, 'g', 15);
    if (!s.contains(u'e')) return s;
    // Plain decimal instead of an exponent: as many decimals as the 15 significant digits need.
    const int exponent = int(std::floor(std::log10(std::fabs(value))));
    s = QString::number(value, 'f', std::max(0, 14 - exponent));
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    return s;
}

std::optional<CellRef> parseCellRef(QStringView a) {
    int i = 0;
    if (i < a.size() && a[i] == u'$') ++i;
    qint64 column = 0;
    const int letters = i;
    while (i < a.size() && ((a[i] >= u'A' && a[i] <= u'Z') || (a[i] >= u'a' && a[i] <= u'z'))) {
        column = column * 26 + (a[i].toUpper().unicode() - u'A' + 1);
        if (column > kMaxColumns) return std::nullopt;
        ++i;
    }
    if (i == letters) return std::nullopt;
    if (i < a.size() && a[i] == u'$') ++i;
    qint64 row = 0;
    const int digits = i;
    while (i < a.size() && a[i] >= u'0' && a[i] <= u'9') {
        row = row * 10 + (a[i].unicode() - u'0');
        if (row > kMaxRows) return std::nullopt;
        ++i;
    }
    if (i == digits || i != a.size() || row == 0) return std::nullopt;
    return CellRef{int(row), int(column)};
}

QString columnLetters(int column) {
    QString s;
    while (column > 0) {
        const int rem = (column - 1) % 26;
        s.prepend(QChar(u'A' + rem));
        column = (column - 1) / 26;
    }
    return s;
}

QString cellAddress(int row, int column) { return columnLetters(column) + QString::number(row); }

} // namespace medorin::office

#pragma once
// A worksheet cell's value as the program sees it: text, number, date (with or without time),
// boolean or empty. Dates are kept as the spreadsheet keeps them, a serial day number in the
// 1900 date system (1 = 1900-01-01, fractions are the time of day); dateTime() converts.
// Rows and columns are numbered from 1, as in the spreadsheet.
#include <QDateTime>
#include <QString>

#include <optional>

namespace medorin::office {

enum class CellType : quint8 { Empty, Text, Number, Date, Boolean };

class Cell {
public:
    Cell() = default;
    static Cell text(const QString& value);
    static Cell number(double value);
    // A sum of money: a number written with two decimals and thousands grouped.
    static Cell money(double value);
    static Cell date(const QDate& value);
    static Cell dateTime(const QDateTime& value);
    static Cell serialDate(double serial);
    static Cell boolean(bool value);

    CellType type() const { return m_type; }
    bool isEmpty() const { return m_type == CellType::Empty; }
    bool isMoney() const { return m_money; }
    // Text of a text cell ("" for the others).
    const QString& text() const { return m_text; }
    // Number, boolean as 0/1, or the serial day of a date.
    double number() const { return m_number; }
    bool boolean() const { return m_number != 0; }
    QDateTime dateTime() const;
    QDate date() const { return dateTime().date(); }
    // The value as "sheet" prints it: numbers in plain decimal with a point, dates as
    // YYYY-MM-DD (with " HH:MM:SS" when there is a time), TRUE/FALSE, empty as "".
    QString plainText() const;

    bool operator==(const Cell& o) const = default;

private:
    Cell(CellType type, double number, const QString& text = {}) : m_text(text), m_number(number), m_type(type) {}

    QString m_text;
    double m_number = 0;
    CellType m_type = CellType::Empty;
    bool m_money = false;
};

// Serial day (1900 date system, as spreadsheets count) <-> date and time.
double toSerial(const QDateTime& value);
QDateTime fromSerial(double serial);
// The calendar day and time of day of a serial, with no time zone to consult (a local moment
// asks the system's zone rules each time): fromSerial in parts; invalid outside 0..9999-12-31.
struct DayTime {
    QDate date;
    QTime time;
    bool isValid() const { return date.isValid(); }
};
DayTime serialDayTime(double serial);
// A number in plain decimal with a point, no exponent, no trailing zeros (up to 15 digits).
QString plainNumber(double value);

// "A1" <-> (row, column); nullopt for anything that is not a single cell address
// ("$A$1" is accepted).
struct CellRef {
    int row = 0;
    int column = 0;
    bool operator==(const CellRef&) const = default;
};
std::optional<CellRef> parseCellRef(QStringView address);
QString cellAddress(int row, int column);
QString columnLetters(int column);

// Spreadsheet limits (.xlsx).
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

} // namespace medorin::office

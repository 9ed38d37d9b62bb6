#pragma once
// Reading a worksheet of an .xlsx/.xlsm/.xltx (zip) or .xls (BIFF) workbook in one call: the
// used range from A1 to the last row and column that hold a value, with typed cells at the
// positions they stood in (an empty cell keeps its column). The format is told by the file's
// first bytes, not by its name.
//
// A file that is not a workbook, is damaged or is protected by a password gives
// Error(FileFormat) with one of the messages below; nothing is returned half-read.
#include "office/cell.h"

#include <QStringList>
#include <vector>

namespace medorin::office {

inline constexpr const char16_t* kNotWorkbook = u"Файл не является книгой Excel";
inline constexpr const char16_t* kDamagedWorkbook = u"Файл книги Excel повреждён";
inline constexpr const char16_t* kSharedStringsTooLarge =
    u"Файл книги Excel не может быть прочитан: его общие строки занимают больше 64 МБ";
inline constexpr const char16_t* kProtectedWorkbook = u"Книга Excel защищена паролем: снимите пароль в Excel и повторите";

class SheetData {
public:
    QString name;
    // Last used row and column (0 for an empty sheet).
    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return m_columns; }
    // 1-based; an empty cell for any position without a value.
    const Cell& cell(int row, int column) const;
    // The cells of one row up to its own last value (1-based row).
    const std::vector<Cell>& row(int row) const;

    // For the readers: puts a value; empty cells are not stored.
    void set(int row, int column, Cell cell);
    void trim(); // drops trailing rows without values

private:
    std::vector<std::vector<Cell>> m_rows;
    int m_columns = 0;
};

// Sheet by position (0 = the first) or by name.
SheetData readSheet(const QString& path, int index = 0);
SheetData readSheet(const QString& path, const QString& sheetName);
QStringList sheetNames(const QString& path);

} // namespace medorin::office

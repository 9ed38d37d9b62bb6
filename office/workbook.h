#pragma once
// A workbook being written: new (written by our own streaming writer) or filled from an .xlsx/.xltx
// template (the template's own parts are kept and only what was changed is rewritten; the
// template file itself is never written). Cells are typed (office::Cell); dates and money get
// their number formats ("dd.mm.yyyy", "dd.mm.yyyy hh:mm:ss", "#,##0.00").
//
//   office::Workbook wb;                                  // one sheet "Лист1"
//   wb.sheet(0).setRange(1, 1, rows);                     // rows × columns in one call
//   wb.sheet(0).setCell(1, 254, Cell::text(marker));
//   wb.saveAs(path);
//
//   auto card = office::Workbook::fromTemplate(home.file("template/karta_2.xltx"));
//   auto& s = card.sheet(QStringLiteral("карта-извещение"));
//   s.unprotect(password);
//   card.setNamed(QStringLiteral("fio"), Cell::text(fio));
//   s.setFont(ref.row, ref.column + 1, {.bold = true, .underline = true});
//   s.protect(password);
//   card.saveAs(path);                                   // always an .xlsx
#include "office/cell.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace medorin::office {

// Changes to a cell's font; unset fields keep what the cell had.
struct FontChange {
    std::optional<double> size;
    std::optional<bool> bold;
    std::optional<bool> underline;
    bool operator==(const FontChange&) const = default;
    bool operator<(const FontChange& o) const;
    bool isEmpty() const { return !size && !bold && !underline; }
};

// A cell reached by a defined name.
struct NamedCell {
    int sheet = 0; // index of the sheet
    int row = 0;
    int column = 0;
};

class Worksheet {
public:
    explicit Worksheet(QString name) : m_name(std::move(name)) {}
    const QString& name() const { return m_name; }

    // Rows and columns from 1. Writing an empty Cell clears the cell.
    void setCell(int row, int column, const Cell& value);
    void setCell(const QString& address, const Cell& value);
    // A rows × columns block with its top left corner at (row, column), in one call.
    void setRange(int row, int column, const std::vector<std::vector<Cell>>& values);
    void setFont(int row, int column, const FontChange& change);
    // Width in characters of the default font, as spreadsheets measure columns.
    void setColumnWidth(int column, double width);
    void setRowWrap(int row, bool wrap = true);

    // Protection of the sheet with a password (the legacy sheet password Excel checks).
    void protect(const QString& password);
    // Wrong password: Error(BadInput, "Неверный пароль листа").
    void unprotect(const QString& password);
    bool isProtected() const { return m_protected; }

    // What was written through this object (not the template's own cells).
    const Cell& cell(int row, int column) const;
    int lastRow() const { return int(m_cells.size()); }

    // For the writers.
    struct Entry {
        Cell value;
        bool assigned = false;
        FontChange font;
    };
    const std::vector<std::vector<Entry>>& entries() const { return m_cells; }
    const std::map<int, double>& columnWidths() const { return m_widths; }
    const std::map<int, bool>& rowWraps() const { return m_wraps; }
    bool protectionChanged() const { return m_protectionChanged; }
    const QString& passwordHash() const { return m_hash; }
    bool changed() const { return m_changed; }

private:
    friend class Workbook;
    Entry& entry(int row, int column);

    QString m_name;
    std::vector<std::vector<Entry>> m_cells;
    std::map<int, double> m_widths;
    std::map<int, bool> m_wraps;
    bool m_protected = false;
    bool m_protectionChanged = false;
    bool m_changed = false;
    QString m_hash;             // legacy hash of the password set or found
    QString m_password;         // an empty one protects without a password
    // The template's own sheet password, to check unprotect() against.
    struct {
        QString legacy;
        QString algorithm, hashValue, salt;
        int spinCount = 0;
    } m_found;
};

class Workbook {
public:
    Workbook(); // one empty sheet "Лист1"
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    // An .xlsx or .xltx template; Error(FileFormat) as for reading when it is not one.
    static Workbook fromTemplate(const QString& path);
    bool isFromTemplate() const { return !m_template.isEmpty(); }

    int sheetCount() const { return int(m_sheets.size()); }
    QStringList sheetNames() const;
    Worksheet& sheet(int index);
    // Error(NotFound) "В книге нет листа «name»".
    Worksheet& sheet(const QString& name);
    int sheetIndex(const QString& name) const; // -1 when absent
    Worksheet& addSheet(const QString& name);  // new workbooks only

    // Defined names reaching one cell.
    void defineName(const QString& name, int sheet, int row, int column);
    std::optional<NamedCell> namedCell(const QString& name) const;
    // Error(NotFound) "В шаблоне нет ячейки «name»" when the name is missing.
    NamedCell requireNamed(const QString& name) const;
    void setNamed(const QString& name, const Cell& value);

    // Writes an .xlsx file; throws Error(Io) or Error(BadInput) (the template as target).
    void saveAs(const QString& path) const;

private:
    void saveNew(const QString& path) const;
    void saveFromTemplate(const QString& path) const;

    std::vector<std::unique_ptr<Worksheet>> m_sheets;
    std::vector<std::pair<QString, NamedCell>> m_names;
    std::vector<std::pair<QString, NamedCell>> m_newNames;
    QString m_template;
};

// The legacy 16-bit sheet password hash, as 4 upper-case hex digits.
QString legacyPasswordHash(const QString& password);

} // namespace medorin::office

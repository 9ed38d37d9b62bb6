/*
 * Builds Excel workbooks either from scratch or by filling an .xlsx/.xltx template. Worksheet
 * collects pending changes (cell values, font changes, column widths, row wrapping, protection)
 * and marks itself changed. Workbook holds the sheets, plus defined names read from the template
 * or added by defineName. saveAs hands a new book to writeNewWorkbook. For a template book,
 * saveFromTemplate reads every template part again, rewrites changed sheets through fillSheetXml,
 * and lets TemplateStyles append the cell formats they need. It then adds the new names, asks for
 * recalculation, drops the calculation chain and writes all parts into a new zip.
 */
#include "office/workbook.h"
#include "office/newworkbook.h"
#include "office/sheetreader.h"
#include "office/xlsxpackage.h"
#include "office/xmlscan.h"
#include "office/zipfile.h"

#include "core/error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <pugixml.hpp>
#include <set>

namespace medorin::office {
namespace {

// A new Workbook starts with one sheet of this name.
const QString kDefaultSheet = QStringLiteral("Лист1");
QString damaged() { return QString::fromUtf16(kDamagedWorkbook); }

QString quotedSheet(const QString& name) {
    QString n = name;
    // Apostrophes inside the name are doubled before quoting: It's becomes 'It''s'.
    n.replace(u'\'', QStringLiteral("''"));
    return u'\'' + n + u'\'';
}

// "'Лист1'!$B$3": where a defined name points.
QString absoluteTarget(const QString& sheet, const NamedCell& cell) {
    // The sheet name is always quoted, even when it would not need it.
    return quotedSheet(sheet) + u'!' + u'$' + columnLetters(cell.column) + u'$' + QString::number(cell.row);
}

// "'Лист 1'!$B$3" or "Лист1!B3:C4" -> sheet name and first cell.
std::optional<std::pair<QString, CellRef>> parseNameTarget(QString text) {
    text = text.trimmed();
    // The last ! splits sheet from cell, so a ! inside a quoted sheet name stays with the sheet.
    // Text without a sheet part gives nullopt.
    if (text.startsWith(u'=')) text.remove(0, 1);
    const qsizetype bang = text.lastIndexOf(u'!');
    if (bang <= 0) return std::nullopt;
    QString sheet = text.left(bang);
    // Surrounding quotes are removed and doubled apostrophes restored, the reverse of quotedSheet.
    if (sheet.size() >= 2 && sheet.startsWith(u'\'') && sheet.endsWith(u'\'')) sheet = sheet.mid(1, sheet.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    QString ref = text.mid(bang + 1);
    const qsizetype colon = ref.indexOf(u':');
    // For a range only the first cell is kept: B3:C4 gives B3.
    if (colon >= 0) ref = ref.left(colon);
    const auto cell = parseCellRef(ref);
    // Constants, formulas and anything else parseCellRef rejects give nullopt, and the caller
    // skips such names.
    if (!cell) return std::nullopt;
    return std::make_pair(sheet, *cell);
}

// The password is taken as UTF-16LE bytes and hashed once with the salt in front. It is then
// rehashed spinCount times, each round appending the round number as four little-endian bytes. The
// result is Base64 text, compared with the template's hashValue.
QString sha512Hash(const QString& password, const QByteArray& salt, int spinCount) {
    QByteArray utf16;
    for (QChar c : password) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    QByteArray h = QCryptographicHash::hash(salt + utf16, QCryptographicHash::Sha512);
    for (int i = 0; i < spinCount; ++i) {
        const char it[4] = {char(i & 0xFF), char((i >> 8) & 0xFF), char((i >> 16) & 0xFF), char((i >> 24) & 0xFF)};
        h = QCryptographicHash::hash(h + QByteArray(it, 4), QCryptographicHash::Sha512);
    }
    return QString::fromLatin1(h.toBase64());
}

// ---- templates ------------------------------------------------------------------------------

const char* kSheetMain = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
// On save, a template's main content type is replaced by kSheetMain, so the output opens as an
// ordinary workbook.
const char* kTemplateMain = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";

pugi::xml_document parseXml(const QByteArray& data, const QString& part) {
    pugi::xml_document doc;
    // parse_ws_pcdata_single keeps whitespace-only text when it is an element's only child, so a
    // cell text of only spaces survives the round trip.
    if (!doc.load_buffer(data.constData(), size_t(data.size()), pugi::parse_default | pugi::parse_ws_pcdata_single))
        throw Error(ErrorCode::FileFormat, damaged(), part);
    return doc;
}

QByteArray serialize(const pugi::xml_document& doc) {
    struct Sink : pugi::xml_writer {
        QByteArray out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
    } sink;
    // Written raw without indentation, so no whitespace is added to text nodes.
    doc.save(sink, "", pugi::format_raw, pugi::encoding_utf8);
    return sink.out;
}

int columnOfRef(const char* r) {
    const auto ref = parseCellRef(QString::fromLatin1(r));
    // Gives 0 when the reference cannot be parsed.
    return ref ? ref->column : 0;
}

// Inserts a child so that the element order the schema prescribes is kept: before the first
// existing child whose name comes later in `order`.
pugi::xml_node insertOrdered(pugi::xml_node parent, const char* name, const std::vector<const char*>& order) {
    // A name not in order gets order.size() and is appended, and children whose names are not
    // listed are passed over. For example, adding cols to a worksheet holding sheetViews and
    // sheetData inserts it before sheetData, which comes later in kWorksheetOrder.
    size_t mine = 0;
    while (mine < order.size() && std::strcmp(order[mine], name) != 0) ++mine;
    for (pugi::xml_node c : parent.children()) {
        size_t pos = 0;
        while (pos < order.size() && std::strcmp(order[pos], c.name()) != 0) ++pos;
        if (pos < order.size() && pos > mine) return parent.insert_child_before(name, c);
    }
    return parent.append_child(name);
}

// Child order of worksheet and workbook elements, used by insertOrdered.
const std::vector<const char*> kWorksheetOrder = {
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr", "sheetProtection",
    "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate", "customSheetViews", "mergeCells",
    "phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions", "pageMargins",
    "pageSetup", "headerFooter", "rowBreaks", "colBreaks", "customProperties", "cellWatches", "ignoredErrors",
    "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF", "picture", "oleObjects", "controls",
    "webPublishItems", "tableParts", "extLst"};
const std::vector<const char*> kWorkbookOrder = {
    "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets", "functionGroups",
    "externalReferences", "definedNames", "calcPr", "oleSize", "customWorkbookViews", "pivotCaches",
    "smartTagPr", "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"};

void setAttr(pugi::xml_node n, const char* attr, const QString& v) {
    pugi::xml_attribute a = n.attribute(attr);
    // Overwrites an existing attribute or appends a new one; the value is written as UTF-8.
    if (!a) a = n.append_attribute(attr);
    a.set_value(v.toUtf8().constData());
}

// Styles of the template, extended with the cell formats the filling needs.
class TemplateStyles {
public:
    // Needs a styleSheet root with fonts and cellXfs, because derive appends to both.
    explicit TemplateStyles(pugi::xml_document& doc) : m_root(doc.child("styleSheet")) {
        if (!m_root) throw Error(ErrorCode::FileFormat, damaged(), QStringLiteral("styles"));
        m_fonts = m_root.child("fonts");
        m_xfs = m_root.child("cellXfs");
        if (!m_fonts || !m_xfs) throw Error(ErrorCode::FileFormat, damaged(), QStringLiteral("styles"));
    }
    int derive(int xf, NumberKind kind, const FontChange& font, bool wrap) {
        // One new xf is made per distinct combination. The same base style, kind, font change and
        // wrap reuse the index made the first time.
        const auto key = std::make_tuple(xf, int(kind), font, wrap);
        if (auto it = m_cache.find(key); it != m_cache.end()) return it->second;
        pugi::xml_node base = nth(m_xfs, "xf", xf);
        // A base index outside cellXfs falls back to the first xf.
        if (!base) base = nth(m_xfs, "xf", 0);
        pugi::xml_node copy = m_xfs.append_copy(base);
        if (kind != NumberKind::General) {
            // Money maps to built-in format 4, Date to 14, and any other non-general kind to 22.
            const int id = kind == NumberKind::Money ? 4 : kind == NumberKind::Date ? 14 : 22;
            const int current = copy.attribute("numFmtId").as_int();
            // For kinds other than Money, a base that already shows a date keeps its own format,
            // so a template's custom date format survives.
            const bool alreadyDate = kind != NumberKind::Money && isDateFormat(current, formatCode(current));
            if (!alreadyDate) {
                setAttr(copy, "numFmtId", QString::number(id));
                setAttr(copy, "applyNumberFormat", QStringLiteral("1"));
            }
        }
        if (!font.isEmpty()) {
            // The cell's current font is copied and then changed, so its other properties stay. An
            // unknown fontId falls back to font 0.
            pugi::xml_node f = nth(m_fonts, "font", copy.attribute("fontId").as_int());
            if (!f) f = nth(m_fonts, "font", 0);
            pugi::xml_node nf = m_fonts.append_copy(f);
            static const std::vector<const char*> fontOrder = {"b", "i", "strike", "condense", "extend", "outline",
                                                               "shadow", "u", "vertAlign", "sz", "color", "name",
                                                               "family", "charset", "scheme"};
            if (font.bold) {
                // A set optional decides: true puts the element back, false only removes it.
                nf.remove_child("b");
                if (*font.bold) insertOrdered(nf, "b", fontOrder);
            }
            if (font.underline) {
                nf.remove_child("u");
                if (*font.underline) insertOrdered(nf, "u", fontOrder);
            }
            if (font.size) {
                pugi::xml_node sz = nf.child("sz");
                if (!sz) sz = insertOrdered(nf, "sz", fontOrder);
                setAttr(sz, "val", QString::number(*font.size));
            }
            // Counts are taken from the actual children, not from the count attribute. The new
            // font is the last one.
            const int count = int(std::distance(m_fonts.children("font").begin(), m_fonts.children("font").end()));
            setAttr(m_fonts, "count", QString::number(count));
            setAttr(copy, "fontId", QString::number(count - 1));
            setAttr(copy, "applyFont", QStringLiteral("1"));
        }
        if (wrap) {
            pugi::xml_node al = copy.child("alignment");
            // Prepended because alignment is the first child an xf may have.
            if (!al) al = copy.prepend_child("alignment");
            setAttr(al, "wrapText", QStringLiteral("1"));
            setAttr(copy, "applyAlignment", QStringLiteral("1"));
        }
        const int count = int(std::distance(m_xfs.children("xf").begin(), m_xfs.children("xf").end()));
        setAttr(m_xfs, "count", QString::number(count));
        // The copy was appended, so its index is the new count minus one.
        m_cache.emplace(key, count - 1);
        return count - 1;
    }
    // True once any xf was derived; only then is the styles part rewritten.
    bool changed() const { return !m_cache.empty(); }

private:
    static pugi::xml_node nth(pugi::xml_node parent, const char* name, int index) {
        for (pugi::xml_node n : parent.children(name))
            if (index-- == 0) return n;
        return {};
    }
    QString formatCode(int id) const {
        for (pugi::xml_node f : m_root.child("numFmts").children("numFmt"))
            if (f.attribute("numFmtId").as_int() == id) return QString::fromUtf8(f.attribute("formatCode").value());
        // Empty for a built-in id without a numFmt entry.
        return {};
    }
    pugi::xml_node m_root, m_fonts, m_xfs;
    // Ordered by FontChange::operator<.
    std::map<std::tuple<int, int, FontChange, bool>, int> m_cache;
};

// Applies one worksheet's changes to its XML.
void fillSheetXml(pugi::xml_document& doc, const Worksheet& ws, TemplateStyles* styles, const QString& part) {
    pugi::xml_node root = doc.child("worksheet");
    if (!root) throw Error(ErrorCode::FileFormat, damaged(), part);
    pugi::xml_node data = root.child("sheetData");
    // A sheet without sheetData gets one at its schema position.
    if (!data) data = insertOrdered(root, "sheetData", kWorksheetOrder);

    // Rows by number; rows and cells without r get theirs so that positions are explicit.
    std::map<int, pugi::xml_node> rows;
    int rowNo = 0;
    for (pugi::xml_node r : data.children("row")) {
        // Every row and cell is given an explicit r, rows continuing from the previous number and
        // cells from the previous column. The lookups below find and order nodes by r.
        rowNo = r.attribute("r") ? r.attribute("r").as_int() : rowNo + 1;
        setAttr(r, "r", QString::number(rowNo));
        rows[rowNo] = r;
        int col = 0;
        for (pugi::xml_node c : r.children("c")) {
            col = c.attribute("r") ? columnOfRef(c.attribute("r").value()) : col + 1;
            // Cells are renumbered to their row's number, so a row part in a cell address that
            // disagrees with its row is overwritten.
            setAttr(c, "r", cellAddress(rowNo, col));
        }
    }
    auto rowNode = [&](int r) {
        if (auto it = rows.find(r); it != rows.end()) return it->second;
        // A missing row is inserted before the next higher-numbered one, keeping rows ascending.
        // For example, with rows 2 and 5, row 3 goes before row 5.
        auto after = rows.upper_bound(r);
        pugi::xml_node n = after == rows.end() ? data.append_child("row") : data.insert_child_before("row", after->second);
        setAttr(n, "r", QString::number(r));
        rows[r] = n;
        return n;
    };
    auto cellNode = [&](int r, int c) {
        pugi::xml_node row = rowNode(r);
        // Relies on cells being in ascending column order: the first one with a larger column
        // marks the insertion point.
        for (pugi::xml_node n : row.children("c")) {
            const int col = columnOfRef(n.attribute("r").value());
            if (col == c) return n;
            if (col > c) {
                pugi::xml_node fresh = row.insert_child_before("c", n);
                setAttr(fresh, "r", cellAddress(r, c));
                return fresh;
            }
        }
        pugi::xml_node fresh = row.append_child("c");
        setAttr(fresh, "r", cellAddress(r, c));
        return fresh;
    };

    const auto& entries = ws.entries();
    std::set<int> wrapRows;
    for (const auto& [r, on] : ws.rowWraps())
        if (on) wrapRows.insert(r);
    for (int r = 1; r <= int(entries.size()); ++r) {
        const auto& row = entries[size_t(r - 1)];
        for (int c = 1; c <= int(row.size()); ++c) {
            const Worksheet::Entry& e = row[size_t(c - 1)];
            const bool wrap = wrapRows.count(r) > 0;
            // Untouched positions are skipped, so the template's cells there stay as they were.
            if (!e.assigned && e.font.isEmpty() && !wrap) continue;
            pugi::xml_node cell = cellNode(r, c);
            if (e.assigned) {
                // Assigning replaces the cell's type and all its children, a formula included. The
                // s attribute, and with it the style, is kept.
                cell.remove_attribute("t");
                while (pugi::xml_node ch = cell.first_child()) cell.remove_child(ch);
                const Cell& v = e.value;
                switch (v.type()) {
                // An empty value leaves the cell with no content but with its style.
                case CellType::Empty: break;
                case CellType::Text: {
                    // Text is always written as an inline string, so sharedStrings never has to
                    // change. xml:space preserve keeps leading and trailing spaces.
                    setAttr(cell, "t", QStringLiteral("inlineStr"));
                    pugi::xml_node t = cell.append_child("is").append_child("t");
                    t.append_attribute("xml:space").set_value("preserve");
                    std::string text;
                    appendOoxmlText(text, v.text(), Xml::None);
                    t.text().set(text.c_str());
                    break;
                }
                case CellType::Boolean:
                    setAttr(cell, "t", QStringLiteral("b"));
                    cell.append_child("v").text().set(v.boolean() ? "1" : "0");
                    break;
                case CellType::Number:
                case CellType::Date:
                    // Numbers and dates are written with 17 significant digits, enough to read
                    // back the same double. A date's look comes from the style derived below.
                    cell.append_child("v").text().set(QString::number(v.number(), 'g', 17).toLatin1().constData());
                    break;
                }
            }
            const NumberKind kind = e.assigned ? kindOf(e.value) : NumberKind::General;
            // The derived style starts from the cell's current s, so template borders and fills
            // are kept.
            if (kind != NumberKind::General || !e.font.isEmpty() || wrap)
                setAttr(cell, "s", QString::number(styles->derive(cell.attribute("s").as_int(), kind, e.font, wrap)));
        }
    }
    // Rows asked to wrap beyond the written cells: their existing cells.
    for (int r : wrapRows) {
        // Rows within the written entries were handled above. A false entry in rowWraps is never
        // applied, so it does not remove existing wrapping.
        if (r <= int(entries.size())) continue;
        if (auto it = rows.find(r); it != rows.end())
            for (pugi::xml_node c : it->second.children("c"))
                setAttr(c, "s", QString::number(styles->derive(c.attribute("s").as_int(), NumberKind::General, {}, true)));
    }
    // The stored used range would be stale.
    root.remove_child("dimension");

    for (const auto& [col, width] : ws.columnWidths()) {
        pugi::xml_node cols = root.child("cols");
        if (!cols) cols = insertOrdered(root, "cols", kWorksheetOrder);
        // Split a range that covers the column, then set the column's own entry.
        for (pugi::xml_node c : cols.children("col")) {
            const int lo = c.attribute("min").as_int(), hi = c.attribute("max").as_int();
            if (lo > col || hi < col) continue;
            // For example, setting column 3 inside a col entry 2..5 leaves copies 2..2 and 4..5
            // with the old attributes, and the original becomes 3..3.
            if (lo < col) {
                pugi::xml_node left = cols.insert_copy_before(c, c);
                setAttr(left, "max", QString::number(col - 1));
            }
            if (hi > col) {
                pugi::xml_node right = cols.insert_copy_after(c, c);
                setAttr(right, "min", QString::number(col + 1));
            }
            setAttr(c, "min", QString::number(col));
            setAttr(c, "max", QString::number(col));
            break;
        }
        pugi::xml_node mine;
        for (pugi::xml_node c : cols.children("col"))
            if (c.attribute("min").as_int() == col) mine = c;
        // If no entry covered the column, a new one is inserted before the first entry with a
        // higher min, or appended.
        if (!mine) {
            pugi::xml_node before;
            for (pugi::xml_node c : cols.children("col"))
                if (!before && c.attribute("min").as_int() > col) before = c;
            mine = before ? cols.insert_child_before("col", before) : cols.append_child("col");
            setAttr(mine, "min", QString::number(col));
            setAttr(mine, "max", QString::number(col));
        }
        setAttr(mine, "width", QString::number(width));
        setAttr(mine, "customWidth", QStringLiteral("1"));
    }

    if (ws.protectionChanged()) {
        // The old element is removed either way, so a template's SHA-512 protection is replaced by
        // the legacy hash or dropped.
        root.remove_child("sheetProtection");
        if (ws.isProtected()) {
            pugi::xml_node p = insertOrdered(root, "sheetProtection", kWorksheetOrder);
            setAttr(p, "password", ws.passwordHash());
            setAttr(p, "sheet", QStringLiteral("1"));
            setAttr(p, "objects", QStringLiteral("1"));
            setAttr(p, "scenarios", QStringLiteral("1"));
        }
    }
}

} // namespace

bool FontChange::operator<(const FontChange& o) const {
    // Lexicographic over size, bold and underline, so FontChange can be part of the style cache
    // key.
    return std::tie(size, bold, underline) < std::tie(o.size, o.bold, o.underline);
}

QString legacyPasswordHash(const QString& password) {
    // Bytes in the local 8-bit encoding are folded from last to first. Each step rotates the
    // 15-bit value left by one and XORs in the byte; then the length and a constant are mixed in.
    // The result is four upper-case hex digits. Traced for a: 0 ^ 0x61 = 0x61, rotated to 0xC2, ^
    // length 1 = 0xC3, ^ 0xCE4B = CE88.
    const QByteArray bytes = password.toLocal8Bit();
    quint16 hash = 0;
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        hash = quint16(((hash >> 14) & 0x01) | ((hash << 1) & 0x7FFF));
        hash ^= quint8(bytes[i]);
    }
    hash = quint16(((hash >> 14) & 0x01) | ((hash << 1) & 0x7FFF));
    hash ^= quint16(bytes.size());
    hash ^= 0xCE4B;
    return QStringLiteral("%1").arg(hash, 4, 16, QChar(u'0')).toUpper();
}

// ---- Worksheet ------------------------------------------------------------------------------

Worksheet::Entry& Worksheet::entry(int row, int column) {
    // The range is checked and the grid grown on every access. The sheet is marked changed even
    // when the caller only sets a font.
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        throw Error(ErrorCode::BadInput, QStringLiteral("Ячейка вне листа"), QStringLiteral("строка %1, столбец %2").arg(row).arg(column));
    if (size_t(row) > m_cells.size()) m_cells.resize(size_t(row));
    auto& r = m_cells[size_t(row - 1)];
    if (size_t(column) > r.size()) r.resize(size_t(column));
    m_changed = true;
    return r[size_t(column - 1)];
}

void Worksheet::setCell(int row, int column, const Cell& value) {
    if (value.type() == CellType::Text && value.text().size() > 32767)
        throw Error(ErrorCode::BadInput, QStringLiteral("Текст длиннее 32767 знаков не помещается в ячейку"), cellAddress(row, column));
    Entry& e = entry(row, column);
    e.value = value;
    // assigned tells a cell set to empty apart from one never touched; fillSheetXml clears only
    // assigned cells.
    e.assigned = true;
}

void Worksheet::setCell(const QString& address, const Cell& value) {
    const auto ref = parseCellRef(address);
    if (!ref) throw Error(ErrorCode::BadInput, QStringLiteral("Неверный адрес ячейки"), address);
    setCell(ref->row, ref->column, value);
}

void Worksheet::setRange(int row, int column, const std::vector<std::vector<Cell>>& values) {
    for (size_t r = 0; r < values.size(); ++r) {
        const auto& line = values[r];
        if (line.empty()) continue;
        // Touching the last column first grows the row vector once. An empty line is skipped but
        // still takes up its row, so line r always goes to row + r. A cell that throws leaves the
        // earlier ones set.
        entry(row + int(r), column + int(line.size()) - 1); // sizes the row once
        for (size_t c = 0; c < line.size(); ++c) setCell(row + int(r), column + int(c), line[c]);
    }
}

void Worksheet::setFont(int row, int column, const FontChange& change) {
    FontChange& f = entry(row, column).font;
    // Only the fields set in change are merged; the others keep earlier values.
    if (change.size) f.size = change.size;
    if (change.bold) f.bold = change.bold;
    if (change.underline) f.underline = change.underline;
}

void Worksheet::setColumnWidth(int column, double width) {
    // Written as a negated range test so that NaN is rejected too.
    if (column < 1 || column > kMaxColumns || !(width >= 0 && width <= 255))
        throw Error(ErrorCode::BadInput, QStringLiteral("Неверная ширина столбца"), QString::number(column));
    m_widths[column] = width;
    m_changed = true;
}

void Worksheet::setRowWrap(int row, bool wrap) {
    if (row < 1 || row > kMaxRows) throw Error(ErrorCode::BadInput, QStringLiteral("Строка вне листа"), QString::number(row));
    // False is stored as well, but fillSheetXml applies only true.
    m_wraps[row] = wrap;
    m_changed = true;
}

void Worksheet::protect(const QString& password) {
    m_protected = true;
    m_protectionChanged = true;
    m_changed = true;
    m_password = password;
    // The plain password is kept for saveNew; the legacy hash is what fillSheetXml writes.
    m_hash = legacyPasswordHash(password);
}

void Worksheet::unprotect(const QString& password) {
    // On an unprotected sheet this does nothing and checks no password.
    if (!m_protected) return;
    bool ok;
    // A password set in this session, or a legacy hash read from the template, is checked through
    // the legacy hash, ignoring hex case. Otherwise a template hashValue must be SHA-512 and
    // match. A sheet with neither accepts any password.
    if (m_protectionChanged || !m_found.legacy.isEmpty()) {
        ok = legacyPasswordHash(password).compare(m_protectionChanged ? m_hash : m_found.legacy, Qt::CaseInsensitive) == 0;
    } else if (!m_found.hashValue.isEmpty()) {
        ok = m_found.algorithm == QStringLiteral("SHA-512") &&
             sha512Hash(password, QByteArray::fromBase64(m_found.salt.toLatin1()), m_found.spinCount) == m_found.hashValue;
    } else {
        ok = true; // protected without a password
    }
    if (!ok) throw Error(ErrorCode::BadInput, QStringLiteral("Неверный пароль листа"), m_name);
    m_protected = false;
    m_protectionChanged = true;
    m_changed = true;
    m_password.clear();
    m_hash.clear();
}

const Cell& Worksheet::cell(int row, int column) const {
    static const Cell empty;
    // Positions never written give the shared static empty cell.
    if (row < 1 || row > int(m_cells.size()) || column < 1) return empty;
    const auto& r = m_cells[size_t(row - 1)];
    return column <= int(r.size()) ? r[size_t(column - 1)].value : empty;
}

// ---- Workbook -------------------------------------------------------------------------------

Workbook::Workbook() { m_sheets.push_back(std::make_unique<Worksheet>(kDefaultSheet)); }
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

Workbook Workbook::fromTemplate(const QString& path) {
    {
        // The file is checked first, so a missing file, a read error or a non-zip template each
        // gets a message about the template.
        QFile f(path);
        if (!QFileInfo(path).isFile()) throw Error(ErrorCode::NotFound, QStringLiteral("Шаблон не найден"), path);
        if (!f.open(QIODevice::ReadOnly)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось прочитать шаблон"), path);
        if (!f.read(4).startsWith("PK\x03\x04"))
            throw Error(ErrorCode::FileFormat, QString::fromUtf16(kNotWorkbook), path + QStringLiteral(": шаблон должен быть в формате .xlsx/.xltx"));
    }
    const ZipReader zip(path, QString::fromUtf16(kNotWorkbook), damaged());
    const XlsxPackage pkg = XlsxPackage::locate(zip);
    const QByteArray types = zip.read(QStringLiteral("[Content_Types].xml"), 16 << 20);
    // Macro-enabled templates are recognised by their content types.
    if (types.contains("macroEnabled"))
        throw Error(ErrorCode::FileFormat, QStringLiteral("Шаблоны с макросами не поддерживаются"), path);

    Workbook wb;
    // The constructor's default sheet is dropped. The template's sheets replace it in pkg.sheets
    // order, which saveFromTemplate relies on.
    wb.m_sheets.clear();
    // Stored as an absolute path so saveAs can refuse the same file.
    wb.m_template = QFileInfo(path).absoluteFilePath();
    for (const auto& s : pkg.sheets) {
        auto ws = std::make_unique<Worksheet>(s.name);
        const QByteArray xml = zip.read(s.path);
        XmlScanner x(std::string_view(xml.constData(), size_t(xml.size())), damaged());
        for (auto t = x.next(); t != XmlScanner::Token::Eof; t = x.next()) {
            // Only the first sheetProtection element is read. A missing attribute becomes an empty
            // string, and a missing spinCount becomes 0.
            if (t != XmlScanner::Token::Start || x.name() != "sheetProtection") continue;
            auto attr = [&](const char* n) { const auto v = x.attribute(n); return QString::fromUtf8(v.data(), qsizetype(v.size())); };
            const QString sheet = attr("sheet");
            // Only sheet="1" or "true" counts as protected.
            ws->m_protected = sheet == QStringLiteral("1") || sheet == QStringLiteral("true");
            ws->m_found.legacy = attr("password");
            ws->m_found.algorithm = attr("algorithmName");
            ws->m_found.hashValue = attr("hashValue");
            ws->m_found.salt = attr("saltValue");
            ws->m_found.spinCount = attr("spinCount").toInt();
            break;
        }
        wb.m_sheets.push_back(std::move(ws));
    }
    // Defined names that reach a cell
    const QByteArray book = zip.read(pkg.workbookPath, 64 << 20);
    const pugi::xml_document doc = parseXml(book, pkg.workbookPath);
    // A name is kept only when it reaches one cell (the first of a range) on a sheet of this book.
    // These go to m_names and are not appended again on save; only m_newNames are.
    for (pugi::xml_node n : doc.child("workbook").child("definedNames").children("definedName")) {
        const auto target = parseNameTarget(QString::fromUtf8(n.text().get()));
        if (!target) continue;
        const int sheet = wb.sheetIndex(target->first);
        if (sheet < 0) continue;
        wb.m_names.emplace_back(QString::fromUtf8(n.attribute("name").value()),
                                NamedCell{sheet, target->second.row, target->second.column});
    }
    return wb;
}

QStringList Workbook::sheetNames() const {
    QStringList out;
    for (const auto& s : m_sheets) out << s->name();
    return out;
}

Worksheet& Workbook::sheet(int index) {
    if (index < 0 || index >= int(m_sheets.size()))
        throw Error(ErrorCode::NotFound, QStringLiteral("В книге нет листа №%1").arg(index + 1));
    return *m_sheets[size_t(index)];
}

int Workbook::sheetIndex(const QString& name) const {
    // Compared ignoring case; gives -1 when no sheet matches.
    for (size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i]->name().compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

Worksheet& Workbook::sheet(const QString& name) {
    const int i = sheetIndex(name);
    if (i < 0) throw Error(ErrorCode::NotFound, QStringLiteral("В книге нет листа «%1»").arg(name));
    return *m_sheets[size_t(i)];
}

Worksheet& Workbook::addSheet(const QString& name) {
    // Template sheets are matched to template parts by position, so a template book keeps its
    // sheet count.
    if (isFromTemplate()) throw Error(ErrorCode::BadInput, QStringLiteral("В книгу по шаблону нельзя добавить лист"), name);
    // A name must be 1 to 31 characters, unique ignoring case, must not start or end with an
    // apostrophe, and must not contain [ ] : * ? / or a backslash.
    if (name.isEmpty() || name.size() > 31 || sheetIndex(name) >= 0 || name.startsWith(u'\'') || name.endsWith(u'\'') ||
        name.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]"))))
        throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимое имя листа"), name);
    m_sheets.push_back(std::make_unique<Worksheet>(name));
    return *m_sheets.back();
}

void Workbook::defineName(const QString& name, int sheet, int row, int column) {
    // A name starts with a letter, underscore or backslash and continues with letters, digits,
    // underscores and dots. Anything parseCellRef accepts, such as AB12, is refused because it
    // would read as an address.
    static const QRegularExpression valid(QStringLiteral("^[\\p{L}_\\\\][\\p{L}\\p{N}_.]*$"));
    if (!valid.match(name).hasMatch() || parseCellRef(name) || name.size() > 255)
        throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимое имя ячейки"), name);
    if (sheet < 0 || sheet >= sheetCount() || row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        throw Error(ErrorCode::BadInput, QStringLiteral("Ячейка вне листа"), name);
    // Uniqueness is checked, ignoring case, against template names and earlier new ones.
    if (namedCell(name)) throw Error(ErrorCode::BadInput, QStringLiteral("Имя ячейки уже есть в книге"), name);
    m_newNames.emplace_back(name, NamedCell{sheet, row, column});
}

std::optional<NamedCell> Workbook::namedCell(const QString& name) const {
    // Template names are searched before new ones.
    for (const auto* list : {&m_names, &m_newNames})
        for (const auto& [n, cell] : *list)
            if (n.compare(name, Qt::CaseInsensitive) == 0) return cell;
    return std::nullopt;
}

NamedCell Workbook::requireNamed(const QString& name) const {
    const auto c = namedCell(name);
    // For a book not made from a template, m_template is empty.
    if (!c) throw Error(ErrorCode::NotFound, QStringLiteral("В шаблоне нет ячейки «%1»").arg(name), m_template);
    return *c;
}

void Workbook::setNamed(const QString& name, const Cell& value) {
    const NamedCell c = requireNamed(name);
    sheet(c.sheet).setCell(c.row, c.column, value);
}

void Workbook::saveAs(const QString& path) const {
    // Compared as absolute paths, so a relative spelling of the template path is caught too.
    if (isFromTemplate() && QFileInfo(path).absoluteFilePath() == m_template)
        throw Error(ErrorCode::BadInput, QStringLiteral("Нельзя записать книгу поверх её шаблона"), path);
    if (isFromTemplate()) saveFromTemplate(path);
    else saveNew(path);
}

void Workbook::saveNew(const QString& path) const {
    std::vector<NewSheet> sheets;
    // The flag is true only for sheets protected with a non-empty password.
    for (const auto& s : m_sheets) sheets.push_back({s.get(), s->isProtected() && !s->m_password.isEmpty()});
    std::vector<NewName> names;
    // Each new name points at its cell through an absolute, quoted target.
    for (const auto& [name, cell] : m_newNames) names.push_back({name, absoluteTarget(m_sheets[size_t(cell.sheet)]->name(), cell)});
    writeNewWorkbook(path, sheets, names);
}

void Workbook::saveFromTemplate(const QString& path) const {
    // The template is read again at save time. Every entry except directories is held in memory,
    // keyed by name.
    const ZipReader zip(m_template, QString::fromUtf16(kNotWorkbook), damaged());
    const XlsxPackage pkg = XlsxPackage::locate(zip);
    std::map<QString, QByteArray> parts;
    for (const QString& name : zip.names())
        if (!name.endsWith(u'/')) parts[name] = zip.read(name);

    // New names or any changed sheet count as a change, which decides the recalculation flag
    // below.
    bool anyChange = !m_newNames.empty();
    for (const auto& s : m_sheets) anyChange = anyChange || s->changed();

    std::optional<pugi::xml_document> stylesDoc;
    std::optional<TemplateStyles> styles;
    // A template without a styles part is refused, even if no style would be derived.
    if (!pkg.stylesPath.isEmpty() && parts.count(pkg.stylesPath)) {
        stylesDoc.emplace(parseXml(parts[pkg.stylesPath], pkg.stylesPath));
        styles.emplace(*stylesDoc);
    } else {
        throw Error(ErrorCode::FileFormat, damaged(), QStringLiteral("в шаблоне нет стилей"));
    }
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        if (!m_sheets[i]->changed()) continue;
        // Sheets and package sheets share positions, set up by fromTemplate and kept by addSheet.
        const QString& part = pkg.sheets[i].path;
        pugi::xml_document doc = parseXml(parts[part], part);
        fillSheetXml(doc, *m_sheets[i], &*styles, part);
        parts[part] = serialize(doc);
    }
    if (styles->changed()) parts[pkg.stylesPath] = serialize(*stylesDoc);

    // The workbook: new names, recalculation on opening, no stale calculation chain.
    pugi::xml_document book = parseXml(parts[pkg.workbookPath], pkg.workbookPath);
    pugi::xml_node root = book.child("workbook");
    if (!m_newNames.empty()) {
        pugi::xml_node names = root.child("definedNames");
        if (!names) names = insertOrdered(root, "definedNames", kWorkbookOrder);
        for (const auto& [name, cell] : m_newNames) {
            pugi::xml_node n = names.append_child("definedName");
            n.append_attribute("name").set_value(name.toUtf8().constData());
            n.text().set(absoluteTarget(m_sheets[size_t(cell.sheet)]->name(), cell).toUtf8().constData());
        }
    }
    // fullCalcOnLoad makes formulas recompute on opening, since written values may feed them.
    if (anyChange) {
        pugi::xml_node calc = root.child("calcPr");
        if (!calc) calc = insertOrdered(root, "calcPr", kWorkbookOrder);
        setAttr(calc, "fullCalcOnLoad", QStringLiteral("1"));
    }
    parts[pkg.workbookPath] = serialize(book);

    QString calcChain;
    if (parts.count(pkg.workbookRelsPath)) {
        pugi::xml_document rels = parseXml(parts[pkg.workbookRelsPath], pkg.workbookRelsPath);
        pugi::xml_node list = rels.child("Relationships");
        // next is taken before a possible removal, so the loop goes on past a removed node.
        for (pugi::xml_node r = list.first_child(); r;) {
            pugi::xml_node next = r.next_sibling();
            if (QByteArray(r.attribute("Type").value()).endsWith("/calcChain")) {
                // The calcChain target is resolved against the workbook path to a part name. Its
                // relationship, the part and its content-type override are then all removed.
                calcChain = resolvePartPath(pkg.workbookPath, QString::fromUtf8(r.attribute("Target").value()));
                list.remove_child(r);
            }
            r = next;
        }
        parts[pkg.workbookRelsPath] = serialize(rels);
    }
    if (!calcChain.isEmpty()) parts.erase(calcChain);

    // Content types: a template's workbook becomes an ordinary workbook's.
    pugi::xml_document types = parseXml(parts[QStringLiteral("[Content_Types].xml")], QStringLiteral("[Content_Types].xml"));
    pugi::xml_node typesRoot = types.child("Types");
    for (pugi::xml_node o = typesRoot.first_child(); o;) {
        pugi::xml_node next = o.next_sibling();
        // PartName starts with a slash, which is dropped to compare with zip entry names.
        const QString partName = QString::fromUtf8(o.attribute("PartName").value()).mid(1);
        if (std::strcmp(o.attribute("ContentType").value(), kTemplateMain) == 0)
            o.attribute("ContentType").set_value(kSheetMain);
        if (!calcChain.isEmpty() && partName == calcChain) typesRoot.remove_child(o);
        o = next;
    }
    parts[QStringLiteral("[Content_Types].xml")] = serialize(types);

    ZipWriter out(path);
    // [Content_Types].xml first, as Office writes it.
    out.add(QStringLiteral("[Content_Types].xml"), parts[QStringLiteral("[Content_Types].xml")]);
    // The remaining parts follow in the map's name order.
    for (auto& [name, data] : parts)
        if (name != QStringLiteral("[Content_Types].xml")) out.add(name, std::move(data));
    out.close();
}

} // namespace medorin::office

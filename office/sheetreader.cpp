/*
 * Reads one worksheet of a workbook file into SheetData and picks the reader from the file's first
 * bytes. Zip packages are parsed here. OLE containers go to readXlsSheetIsolated unless they hold
 * an EncryptedPackage stream, and anything else is refused. The zip route finds its parts through
 * XlsxPackage and loads the shared strings and a date flag per cell style first. It then streams
 * the sheet XML once with XmlScanner, tracking the current row, column and element nesting, and
 * stores each finished cell through SheetData::set. sheetNames follows the same dispatch but only
 * lists the names.
 */
#include "office/sheetreader.h"
#include "office/xlsinprocess.h"
#include "office/xlsxpackage.h"
#include "office/xmlscan.h"
#include "office/zipfile.h"

#include "core/error.h"

#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <pugixml.hpp>

namespace medorin::office {
namespace {

QString msg(const char16_t* text) { return QString::fromUtf16(text); }

enum class Kind { Zip, Ole, Other };

// The first bytes, and for an OLE container whether it wraps an encrypted OOXML package
// (that is how Excel stores an .xlsx with an opening password).
Kind sniff(const QString& path, bool& encryptedPackage) {
    QFile f(path);
    // Checked before opening, so a missing path or a directory is reported as NotFound rather than
    // as a read failure.
    if (!QFileInfo(path).isFile()) throw Error(ErrorCode::NotFound, QStringLiteral("Файл не найден"), path);
    if (!f.open(QIODevice::ReadOnly)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось прочитать файл"), path);
    // A file shorter than eight bytes matches neither signature and falls through to Kind::Other.
    const QByteArray head = f.read(8);
    if (head.startsWith("PK\x03\x04")) return Kind::Zip;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        // OLE directory entry names are stored as UTF-16LE, so the ASCII marker is widened by
        // putting a zero byte after each character: E becomes E followed by a zero byte.
        static const QByteArray marker = QStringLiteral("EncryptedPackage").toUtf8(); // checked as UTF-16 below
        QByteArray utf16;
        for (char c : marker) {
            utf16 += c;
            utf16 += '\0';
        }
        // Directory entries are small; a bounded scan is enough for the workbooks we meet.
        f.seek(0);
        // At most 64 MiB (64 << 20 bytes) is read from the start. A marker lying past that is not
        // seen, and the file goes to the BIFF reader as unencrypted.
        const QByteArray body = f.read(64 << 20);
        // Only this branch writes encryptedPackage, so callers start it at false.
        encryptedPackage = body.contains(utf16);
        return Kind::Ole;
    }
    return Kind::Other;
}

// ---- .xlsx ----------------------------------------------------------------------------------

std::vector<QString> readSharedStrings(const ZipReader& zip, const QString& part) {
    std::vector<QString> out;
    // A book without a shared strings part gives an empty table. Any later cell of type s then
    // fails its index check.
    if (part.isEmpty() || !zip.contains(part)) return out;
    // A few kilobytes of archive can unpack to gigabytes: the strings are refused before that.
    constexpr qint64 limit = qint64(64) << 20;
    // The declared unpacked size is checked before anything is inflated, and the read itself is
    // capped at the same limit.
    if (zip.unpackedSize(part) > limit) throw Error(ErrorCode::FileFormat, msg(kSharedStringsTooLarge), part);
    const QByteArray data = zip.read(part, limit);
    XmlScanner x(std::string_view(data.constData(), size_t(data.size())), msg(kDamagedWorkbook));
    QString current;
    bool inSi = false, inT = false;
    int phonetic = 0;
    // Each si yields exactly one entry, in document order, so positions match the indices stored
    // in s-type cells. The text of every t inside an si is concatenated, which joins rich-text
    // runs. The phonetic counter tracks rPh nesting so that t inside phonetic runs is skipped.
    for (auto t = x.next(); t != XmlScanner::Token::Eof; t = x.next()) {
        if (t == XmlScanner::Token::Start) {
            if (x.name() == "si") {
                inSi = true;
                current.clear();
            } else if (x.name() == "rPh") ++phonetic;
            else if (x.name() == "t" && inSi && phonetic == 0) inT = true;
        } else if (t == XmlScanner::Token::End) {
            if (x.name() == "si") {
                out.push_back(decodeOoxmlEscapes(current));
                inSi = false;
            } else if (x.name() == "rPh") --phonetic;
            else if (x.name() == "t") inT = false;
        } else if (t == XmlScanner::Token::Text && inT) {
            current += x.text();
        }
    }
    return out;
}

// For each cell style (xf) index, whether its number format shows a date.
std::vector<bool> readDateStyles(const ZipReader& zip, const QString& part) {
    std::vector<bool> out;
    if (part.isEmpty() || !zip.contains(part)) return out;
    // Unlike the shared strings, the styles part is read with a 64 MiB cap but without checking
    // its size first.
    const QByteArray data = zip.read(part, 64 << 20);
    pugi::xml_document doc;
    if (!doc.load_buffer(data.constData(), size_t(data.size())))
        throw Error(ErrorCode::FileFormat, msg(kDamagedWorkbook), part);
    // The root is taken as the document's first child, expected to be styleSheet.
    const pugi::xml_node sheet = doc.first_child();
    std::vector<std::pair<int, QString>> codes;
    // Custom number formats keyed by id. When an id repeats, the last definition wins in the
    // lookup below.
    for (pugi::xml_node f : sheet.child("numFmts").children("numFmt"))
        codes.emplace_back(f.attribute("numFmtId").as_int(), QString::fromUtf8(f.attribute("formatCode").value()));
    // One flag per xf in document order, so a cell's s attribute indexes this vector directly. A
    // built-in id gets an empty format code, and isDateFormat decides from the id.
    for (pugi::xml_node xf : sheet.child("cellXfs").children("xf")) {
        const int id = xf.attribute("numFmtId").as_int();
        QString code;
        for (const auto& [cid, c] : codes)
            if (cid == id) code = c;
        out.push_back(isDateFormat(id, code));
    }
    return out;
}

bool parseInt(std::string_view s, long long& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed: 12a, an empty string, a leading space or a leading plus
    // sign all fail.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parseDouble(std::string_view s, double& v) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.remove_suffix(1);
    // Only spaces and newlines are trimmed above. A tab or carriage return left at either end
    // makes the parse fail.
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "A1" on raw bytes, without building a string per cell.
bool parseRef(std::string_view a, int& row, int& column) {
    size_t i = 0;
    long long c = 0, r = 0;
    // Only upper-case letters count as the column, in base 26 with A = 1. For example, B3 gives
    // column 2, and AA10 gives 26 + 1 = 27 with row 10. The bound inside the loop stops a long run
    // of letters before c can overflow.
    while (i < a.size() && a[i] >= 'A' && a[i] <= 'Z') {
        c = c * 26 + (a[i] - 'A' + 1);
        if (c > kMaxColumns) return false;
        ++i;
    }
    // No letters (lower-case ones included) or no digits after them means this is not a cell
    // address.
    if (i == 0 || i == a.size()) return false;
    if (!parseInt(a.substr(i), r) || r < 1 || r > kMaxRows) return false;
    row = int(r);
    column = int(c);
    return true;
}

SheetData readXlsxSheet(const QString& path, int index, const QString& byName) {
    const ZipReader zip(path, msg(kNotWorkbook), msg(kDamagedWorkbook));
    const XlsxPackage pkg = XlsxPackage::locate(zip);
    const XlsxSheetPart* part = nullptr;
    // A non-null name, even an empty one, selects by name, compared ignoring case. If several
    // sheets match, the last one is used.
    if (!byName.isNull()) {
        for (const auto& s : pkg.sheets)
            if (s.name.compare(byName, Qt::CaseInsensitive) == 0) part = &s;
        if (!part) throw Error(ErrorCode::NotFound, QStringLiteral("В книге нет листа «%1»").arg(byName), path);
    } else {
        if (index < 0 || size_t(index) >= pkg.sheets.size())
            throw Error(ErrorCode::NotFound, QStringLiteral("В книге нет листа №%1").arg(index + 1), path);
        part = &pkg.sheets[size_t(index)];
    }
    const std::vector<QString> strings = readSharedStrings(zip, pkg.sharedStringsPath);
    const std::vector<bool> dateStyles = readDateStyles(zip, pkg.stylesPath);
    // Serials in a 1904-system book are moved by 1462 days so that date cells come out on the 1900
    // scale. For example, a stored 0 becomes serial 1462.
    const double dateShift = pkg.date1904 ? 1462 : 0;

    SheetData sheet;
    sheet.name = part->name;
    const QByteArray data = zip.read(part->path);
    XmlScanner x(std::string_view(data.constData(), size_t(data.size())), msg(kDamagedWorkbook));
    auto fail = [&](const char* why) { x.fail(why); };

    // Rows without r continue from the previous row number, and cells without r from the previous
    // column.
    int rowNo = 0, colNo = 0;
    bool inSheetData = false;
    // The cell being read
    bool inCell = false, inValue = false, inInline = false, inInlineT = false;
    int phonetic = 0;
    std::string_view type;
    int style = 0;
    std::string raw; // undecoded text of <v> or the inline string
    bool haveValue = false;

    for (auto t = x.next(); t != XmlScanner::Token::Eof; t = x.next()) {
        using T = XmlScanner::Token;
        if (t == T::Start) {
            const std::string_view n = x.name();
            // Elements outside sheetData are ignored, so same-named tags elsewhere in the sheet
            // are never read as cells.
            if (n == "sheetData") inSheetData = true;
            else if (!inSheetData) continue;
            else if (n == "row") {
                long long r = 0;
                const std::string_view ra = x.attribute("r");
                // A missing attribute comes back as a view with a null data pointer, which tells
                // it apart from an empty value.
                if (ra.data()) {
                    if (!parseInt(ra, r) || r < 1 || r > kMaxRows) fail("неверный номер строки");
                    rowNo = int(r);
                } else {
                    ++rowNo;
                }
                if (rowNo > kMaxRows) fail("слишком много строк");
                // Resetting the column makes the first cell without r in a row land in column 1.
                colNo = 0;
            } else if (n == "c") {
                const std::string_view ref = x.attribute("r");
                if (ref.data()) {
                    int r = 0, c = 0;
                    if (!parseRef(ref, r, c)) fail("неверный адрес ячейки");
                    // The cell's own row is used only while no row number is known yet. Otherwise
                    // the enclosing row decides, and only the column is taken from r.
                    if (rowNo == 0) rowNo = r;
                    colNo = c;
                } else {
                    ++colNo;
                }
                // rowNo can still be 0 here when a cell without r comes before any numbered row.
                if (rowNo < 1 || colNo > kMaxColumns) fail("ячейка вне листа");
                type = x.attribute("t");
                long long s = 0;
                const std::string_view sa = x.attribute("s");
                // A missing, unparsable or out-of-range style falls back to 0.
                style = sa.data() && parseInt(sa, s) && s >= 0 && s < (1 << 20) ? int(s) : 0;
                inCell = true;
                // Cleared for each cell, so a cell with neither v nor inline text, such as a
                // formatting-only cell, is skipped at its end tag.
                haveValue = false;
                raw.clear();
            } else if (inCell && n == "v") {
                inValue = true;
            } else if (inCell && n == "is") {
                inInline = true;
            } else if (inInline && n == "rPh") {
                ++phonetic;
            } else if (inInline && n == "t" && phonetic == 0) {
                inInlineT = true;
                // Set already at the start of t, so an empty inline string still counts as a
                // value.
                haveValue = true;
            }
        } else if (t == T::Text) {
            if (inValue || inInlineT) {
                // CDATA text arrives unescaped, but raw is kept in escaped form for the later
                // decodeXmlText. Re-escaping & and < makes decoding give back the original: CDATA
                // a&b is stored as a&amp;b and decodes to a&b.
                if (x.textIsCdata()) {
                    for (char ch : x.rawText()) {
                        if (ch == '&') raw += "&amp;";
                        else if (ch == '<') raw += "&lt;";
                        else raw += ch;
                    }
                } else {
                    // Entity references stay undecoded here; decoding waits for the cell's end.
                    raw += x.rawText();
                }
                haveValue = true;
            }
        } else if (t == T::End) {
            const std::string_view n = x.name();
            if (n == "sheetData") inSheetData = false;
            else if (n == "v") inValue = false;
            else if (n == "t") inInlineT = false;
            else if (n == "rPh") --phonetic;
            else if (n == "is") inInline = false;
            else if (n == "c" && inCell) {
                inCell = false;
                // Cells without a value are not stored.
                if (!haveValue) continue;
                Cell cell;
                // Only the text branch below reads value, and for its types the decode always
                // runs. For other types it runs only when raw holds an entity.
                const QString value = raw.find('&') == std::string::npos && type != "inlineStr" && type != "str" && type != "e"
                                          ? QString() : decodeXmlText(raw, x);
                if (type == "s") {
                    long long i = -1;
                    // The shared string index must be a non-negative integer inside the table.
                    if (!parseInt(raw, i) || i < 0 || size_t(i) >= strings.size()) fail("неверная ссылка на строку");
                    cell = Cell::text(strings[size_t(i)]);
                } else if (type == "inlineStr" || type == "str" || type == "e") {
                    cell = Cell::text(decodeOoxmlEscapes(value));
                } else if (type == "b") {
                    // Any text other than 1 or true reads as false.
                    cell = Cell::boolean(raw == "1" || raw == "true");
                } else if (type == "d") {
                    const QString iso = decodeXmlText(raw, x).trimmed();
                    // A full ISO date-time with milliseconds is tried first, then a date alone,
                    // taken as midnight.
                    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
                    if (!dt.isValid()) dt = QDateTime(QDate::fromString(iso, Qt::ISODate), QTime(0, 0));
                    if (!dt.isValid()) fail("неверная дата");
                    cell = Cell::dateTime(dt);
                } else {
                    // No t attribute, an empty one, or n means a number; any other type is
                    // rejected.
                    if (type.data() && !type.empty() && type != "n") fail("неизвестный тип ячейки");
                    double d = 0;
                    if (!parseDouble(raw, d)) fail("неверное число");
                    // Numbers whose style shows a date become serial dates. A style index beyond
                    // the styles list gives a plain number.
                    if (size_t(style) < dateStyles.size() && dateStyles[size_t(style)]) cell = Cell::serialDate(d + dateShift);
                    else cell = Cell::number(d);
                }
                // A later cell at the same position replaces the earlier one.
                sheet.set(rowNo, colNo, std::move(cell));
            }
        }
    }
    sheet.trim();
    return sheet;
}

QStringList xlsxSheetNames(const QString& path) {
    const ZipReader zip(path, msg(kNotWorkbook), msg(kDamagedWorkbook));
    QStringList out;
    for (const auto& s : XlsxPackage::locate(zip).sheets) out << s.name;
    return out;
}

SheetData readAny(const QString& path, int index, const QString& byName) {
    bool encrypted = false;
    switch (sniff(path, encrypted)) {
    case Kind::Zip: return readXlsxSheet(path, index, byName);
    case Kind::Ole:
        if (encrypted) throw Error(ErrorCode::FileFormat, msg(kProtectedWorkbook), path);
        // Encrypted books are refused before the BIFF reader is started.
        return readXlsSheetIsolated(path, index, byName);
    case Kind::Other: break;
    }
    throw Error(ErrorCode::FileFormat, msg(kNotWorkbook), path);
}

} // namespace

const Cell& SheetData::cell(int row, int column) const {
    static const Cell empty;
    // Positions out of range return a reference to one shared static empty cell, valid for the
    // whole run.
    if (row < 1 || row > int(m_rows.size()) || column < 1) return empty;
    const auto& r = m_rows[size_t(row - 1)];
    return column <= int(r.size()) ? r[size_t(column - 1)] : empty;
}

const std::vector<Cell>& SheetData::row(int row) const {
    static const std::vector<Cell> none;
    return row >= 1 && row <= int(m_rows.size()) ? m_rows[size_t(row - 1)] : none;
}

void SheetData::set(int row, int column, Cell cell) {
    // Empty cells return early, so they never widen the used range.
    if (row < 1 || column < 1 || cell.isEmpty()) return;
    // Rows and columns grow to the position, and gaps are filled with default cells. For example,
    // set(3, 2, v) on an empty sheet leaves rows 1 and 2 as empty vectors, row 3 with two cells,
    // and columnCount 2.
    if (size_t(row) > m_rows.size()) m_rows.resize(size_t(row));
    auto& r = m_rows[size_t(row - 1)];
    if (size_t(column) > r.size()) r.resize(size_t(column));
    r[size_t(column - 1)] = std::move(cell);
    m_columns = std::max(m_columns, column);
}

void SheetData::trim() {
    while (!m_rows.empty() && m_rows.back().empty()) m_rows.pop_back();
}

SheetData readSheet(const QString& path, int index) { return readAny(path, index, QString()); }

SheetData readSheet(const QString& path, const QString& sheetName) {
    // A null name is turned into an empty one so that readAny takes its by-name branch, where null
    // means selection by index.
    return readAny(path, 0, sheetName.isNull() ? QStringLiteral("") : sheetName);
}

QStringList sheetNames(const QString& path) {
    bool encrypted = false;
    switch (sniff(path, encrypted)) {
    case Kind::Zip: return xlsxSheetNames(path);
    case Kind::Ole:
        if (encrypted) throw Error(ErrorCode::FileFormat, msg(kProtectedWorkbook), path);
        return xlsSheetNamesIsolated(path);
    case Kind::Other: break;
    }
    throw Error(ErrorCode::FileFormat, msg(kNotWorkbook), path);
}

} // namespace medorin::office

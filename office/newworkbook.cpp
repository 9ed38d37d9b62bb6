/*
 * Writes a new .xlsx package from a list of worksheets and defined names. Each sheet's XML is
 * streamed into a compressed member by sheetXml, which registers cell formats in one Styles object
 * and escaped texts in one SharedStrings object shared by all sheets. Only after every sheet is
 * written are styles.xml and sharedStrings.xml built, since their contents and the indices the
 * sheets refer to come from that pass. The workbook, relationship and content-type parts are then
 * assembled and everything goes into one zip.
 */
#include "office/newworkbook.h"
#include "office/workbook.h"
#include "office/zipfile.h"

#include <charconv>
#include <cmath>
#include <map>
#include <tuple>

namespace medorin::office {
namespace {

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Custom number formats; money uses the built-in 4 ("#,##0.00").
constexpr int kDateFmt = 164, kDateTimeFmt = 165, kMoneyFmt = 4;
// Flushed into the compressor at this size, so a sheet's XML is never held whole.
constexpr size_t kChunk = 256 << 10;

// 24 bytes hold any long long: at most 19 digits and a sign.
void appendInt(std::string& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Shortest text that reads back as the same double; whole numbers without an exponent.
void appendNumber(std::string& out, double v) {
    // The 1e15 bound keeps the cast within long long, so 3.0 is written "3"; larger or fractional
    // values take the shortest round-trip form from to_chars.
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        appendInt(out, (long long)v);
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

std::string utf8(const QString& s, Xml escaping) {
    std::string out;
    appendOoxmlText(out, s, escaping);
    return out;
}

// Column width in characters -> the stored width, which includes the cell padding (5 px at a
// 7 px digit of the default font), so that the column shows the characters asked for.
double storedWidth(double w) {
    // Worked example: w = 10 gives floor(70.5) = 70, plus 5 is 75, /7*256 = 2742.86, floored to
    // 2742, /256 = 10.7109375. Below one character the padding is scaled in instead: w = 0.5 gives
    // floor(6.5) = 6, /7*256 = 219.4, so 219/256 = 0.85546875.
    constexpr double digit = 7, padding = 5;
    if (w <= 0) return 0;
    if (w < 1) return std::floor(std::floor(w * (digit + padding) + 0.5) / digit * 256) / 256;
    return std::floor((std::floor(w * digit + 0.5) + padding) / digit * 256) / 256;
}

// Cell formats (xf) as they are asked for, the default one first.
class Styles {
public:
    // Cells with no font change and no wrap are the common case, so their index is cached per
    // NumberKind in m_plain and the map lookup is skipped. Other combinations get an index the
    // first time they are seen, and that index never changes, so indices already written into
    // sheet XML stay valid.
    int xf(NumberKind kind, const FontChange& font, bool wrap) {
        const bool plain = font.isEmpty() && !wrap;
        if (plain && m_plain[int(kind)] >= 0) return m_plain[int(kind)];
        const auto key = std::make_tuple(int(kind), font, wrap);
        auto it = m_index.find(key);
        if (it == m_index.end()) {
            it = m_index.emplace(key, int(m_xfs.size())).first;
            m_xfs.push_back(key);
        }
        if (plain) m_plain[int(kind)] = it->second;
        return it->second;
    }

    std::string xml() const {
        // Fonts are deduplicated here rather than in xf(); the empty FontChange is font 0, the
        // default font that cells without a font change use.
        std::vector<FontChange> fonts{FontChange{}};
        std::map<FontChange, int> fontIndex{{FontChange{}, 0}};
        std::string xfs;
        for (const auto& [kind, font, wrap] : m_xfs) {
            auto f = fontIndex.find(font);
            if (f == fontIndex.end()) {
                f = fontIndex.emplace(font, int(fonts.size())).first;
                fonts.push_back(font);
            }
            // Money uses the built-in format, so only the two date formats need a numFmts entry.
            const int fmt = kind == int(NumberKind::Money)      ? kMoneyFmt
                            : kind == int(NumberKind::Date)     ? kDateFmt
                            : kind == int(NumberKind::DateTime) ? kDateTimeFmt
                                                                : 0;
            xfs += "<xf numFmtId=\"" + std::to_string(fmt) + "\" fontId=\"" + std::to_string(f->second) +
                   "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
            // The apply flags are set only when the xf differs from the default in that respect.
            if (fmt) xfs += " applyNumberFormat=\"1\"";
            if (f->second) xfs += " applyFont=\"1\"";
            xfs += wrap ? " applyAlignment=\"1\"><alignment wrapText=\"1\"/></xf>" : "/>";
        }
        std::string out = kXmlHead;
        out += std::string("<styleSheet xmlns=\"") + kMainNs + "\">";
        out += "<numFmts count=\"2\"><numFmt numFmtId=\"" + std::to_string(kDateFmt) + "\" formatCode=\"dd.mm.yyyy\"/>"
               "<numFmt numFmtId=\"" + std::to_string(kDateTimeFmt) + "\" formatCode=\"dd.mm.yyyy hh:mm:ss\"/></numFmts>";
        out += "<fonts count=\"" + std::to_string(fonts.size()) + "\">";
        for (const FontChange& f : fonts) {
            // Elements in the order the schema gives them.
            out += "<font>";
            // Only bold, underline and size are taken from a FontChange; an unset size falls back
            // to 11 and the name is always Calibri.
            if (f.bold.value_or(false)) out += "<b/>";
            if (f.underline.value_or(false)) out += "<u/>";
            out += "<sz val=\"";
            appendNumber(out, f.size.value_or(11));
            out += "\"/><name val=\"Calibri\"/><family val=\"2\"/></font>";
        }
        out += "</fonts>"
               "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
               "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
        out += "<cellXfs count=\"" + std::to_string(m_xfs.size()) + "\">" + xfs + "</cellXfs>";
        out += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
               "</styleSheet>";
        return out;
    }

private:
    using Key = std::tuple<int, FontChange, bool>;
    // Index 0 is the plain General format, which is also what a cell without an s attribute uses,
    // so sheetXml omits s when xf is 0.
    std::vector<Key> m_xfs{Key{int(NumberKind::General), FontChange{}, false}};
    std::map<Key, int> m_index{{m_xfs.front(), 0}};
    // One slot per NumberKind value; -1 means that plain format has not been asked for yet, while
    // General is index 0 from the start.
    int m_plain[4] = {0, -1, -1, -1};
};

// Empty text counts as no value. A cell is still written when it carries a font change or its row
// wraps, so that it gets its format.
bool emitted(const Worksheet::Entry& e, bool wrap) {
    const Cell& v = e.value;
    const bool value = v.type() != CellType::Empty && !(v.type() == CellType::Text && v.text().isEmpty());
    return value || !e.font.isEmpty() || wrap;
}

// Every row number up to the last written or formatted row, with whether the row wraps its text.
template <class F>
void forEachRow(const Worksheet& ws, F&& f) {
    const auto& wraps = ws.rowWraps();
    auto wrapIt = wraps.begin();
    // Rows run to the larger of the entry count and the highest row with a wrap entry. With 3
    // entry rows and a wrap at row 5, rows 1 to 5 are visited and only row 5 reports true. The
    // iterator moves in step with r, so each wrap entry is passed once.
    const int rows = std::max(int(ws.entries().size()), wraps.empty() ? 0 : wraps.rbegin()->first);
    for (int r = 1; r <= rows; ++r) {
        while (wrapIt != wraps.end() && wrapIt->first < r) ++wrapIt;
        f(r, wrapIt != wraps.end() && wrapIt->first == r && wrapIt->second);
    }
}

// The used range as "A1:L100": rows and columns of the cells written (and rows given a format).
std::string dimension(const Worksheet& ws) {
    const auto& entries = ws.entries();
    int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    auto take = [&](int r, int c) {
        if (!firstRow) firstRow = r;
        lastRow = r;
        if (c && (!firstCol || c < firstCol)) firstCol = c;
        lastCol = std::max(lastCol, c);
    };
    forEachRow(ws, [&](int r, bool wrap) {
        // A wrapped row counts toward the rows of the range even with no cell; column 0 marks the
        // row without widening the columns.
        if (wrap) take(r, 0);
        if (r > int(entries.size())) return;
        const auto& row = entries[size_t(r - 1)];
        for (int c = 1; c <= int(row.size()); ++c)
            if (emitted(row[size_t(c - 1)], wrap)) take(r, c);
    });
    // Nothing written gives "A1"; only wrapped rows give column A, so a lone wrapped row 5 gives
    // "A5".
    if (!firstRow) return "A1";
    if (!firstCol) firstCol = lastCol = 1;
    const std::string from = cellAddress(firstRow, firstCol).toStdString();
    const std::string to = cellAddress(lastRow, lastCol).toStdString();
    // A single cell is written as "B3", not "B3:B3".
    return from == to ? from : from + ':' + to;
}

// Texts with "_xHHHH_" escapes, kept as <si> items.
struct SharedStrings {
    // One item per cell that needs escapes, without deduplication, so count is used for both count
    // and uniqueCount of the part.
    std::string items;
    int count = 0;
};

DeflatedMember sheetXml(const Worksheet& ws, bool tabSelected, bool withPassword, Styles& styles, SharedStrings& shared) {
    DeflatedMember out;
    std::string buf = kXmlHead;
    // Rows are appended until the buffer reaches kChunk and then flushed, so one row can run past
    // kChunk; the extra reserve is room for that overrun.
    buf.reserve(kChunk + (64 << 10));
    auto flush = [&] {
        out.write(buf.data(), buf.size());
        buf.clear();
    };
    buf += std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">";
    buf += "<dimension ref=\"" + dimension(ws) + "\"/>";
    // Only the first sheet is marked as the selected tab.
    buf += tabSelected ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                       : "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
    buf += "<sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!ws.columnWidths().empty()) {
        buf += "<cols>";
        for (const auto& [col, width] : ws.columnWidths()) {
            buf += "<col min=\"" + std::to_string(col) + "\" max=\"" + std::to_string(col) + "\" width=\"";
            appendNumber(buf, storedWidth(width));
            // A width of zero or less is stored as 0 and the column is hidden.
            buf += width > 0 ? "\" customWidth=\"1\"/>" : "\" hidden=\"1\" customWidth=\"1\"/>";
        }
        buf += "</cols>";
    }
    buf += "<sheetData>";

    const auto& entries = ws.entries();
    size_t columns = 0;
    for (const auto& row : entries) columns = std::max(columns, row.size());
    // Letters for every column up to the widest row are computed once, instead of once per cell.
    std::vector<std::string> letters(columns + 1);
    for (size_t c = 1; c <= columns; ++c) letters[c] = columnLetters(int(c)).toStdString();

    char rowText[16];
    forEachRow(ws, [&](int r, bool wrap) {
        // rowText is reused for each row; to_chars of an int fits in 16 bytes, and the view is
        // valid until the next row.
        const std::string_view rowNo(rowText, size_t(std::to_chars(rowText, rowText + sizeof rowText, r).ptr - rowText));
        bool open = false;
        // A row element is opened lazily, on its first written cell, so rows with nothing to write
        // are left out. A wrapped row is opened at once and carries the wrap format with
        // customFormat, so its empty cells wrap too.
        auto openRow = [&] {
            buf += "<row r=\"";
            buf += rowNo;
            if (wrap) {
                buf += "\" s=\"";
                appendInt(buf, styles.xf(NumberKind::General, {}, true));
                buf += "\" customFormat=\"1";
            }
            buf += "\">";
            open = true;
        };
        if (wrap) openRow();
        if (r <= int(entries.size())) {
            const auto& row = entries[size_t(r - 1)];
            for (size_t c = 1; c <= row.size(); ++c) {
                const Worksheet::Entry& e = row[c - 1];
                if (!emitted(e, wrap)) continue;
                if (!open) openRow();
                const Cell& v = e.value;
                const int xf = styles.xf(kindOf(v), e.font, wrap);
                const size_t cellStart = buf.size();
                auto head = [&] {
                    buf += "<c r=\"";
                    buf += letters[c];
                    buf += rowNo;
                    buf += '"';
                    if (xf) {
                        buf += " s=\"";
                        appendInt(buf, xf);
                        buf += '"';
                    }
                };
                head();
                switch (v.type()) {
                case CellType::Empty: buf += "/>"; break;
                case CellType::Text: {
                    const QString& t = v.text();
                    if (t.isEmpty()) {
                        buf += "/>";
                        break;
                    }
                    const auto space = [](QChar ch) { return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r'; };
                    // Leading or trailing whitespace needs xml:space="preserve", or it would be
                    // lost when the text is read back.
                    const bool preserve = space(t.front()) || space(t.back());
                    buf += preserve ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
                    const size_t textStart = buf.size();
                    // The text is first written inline. If it needed _xHHHH_ escapes, the escaped
                    // bytes are copied into a shared string item, the cell is cut back to
                    // cellStart and rewritten as a reference to that item's index.
                    if (appendOoxmlText(buf, t, Xml::Content)) {
                        shared.items += preserve ? "<si><t xml:space=\"preserve\">" : "<si><t>";
                        shared.items.append(buf, textStart);
                        shared.items += "</t></si>";
                        buf.resize(cellStart);
                        head();
                        buf += " t=\"s\"><v>";
                        appendInt(buf, shared.count++);
                        buf += "</v></c>";
                        break;
                    }
                    buf += "</t></is></c>";
                    break;
                }
                case CellType::Number:
                case CellType::Date:
                    // A NaN or infinite value cannot be stored as a number, so the cell is written
                    // as a #NUM! error.
                    if (std::isfinite(v.number())) {
                        buf += "><v>";
                        appendNumber(buf, v.number());
                        buf += "</v></c>";
                    } else {
                        buf += " t=\"e\"><v>#NUM!</v></c>";
                    }
                    break;
                case CellType::Boolean: buf += v.boolean() ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>"; break;
                }
            }
        }
        if (open) buf += "</row>";
        if (buf.size() >= kChunk) flush();
    });
    buf += "</sheetData>";
    // The password attribute holds passwordHash as given and is written only when withPassword is
    // set; without it the sheet is still protected.
    if (ws.isProtected()) {
        buf += "<sheetProtection";
        if (withPassword) buf += " password=\"" + ws.passwordHash().toStdString() + '"';
        buf += " sheet=\"1\" objects=\"1\" scenarios=\"1\"/>";
    }
    buf += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
    // The closing tail is always flushed here, even when the last row already flushed the buffer.
    flush();
    return out;
}

} // namespace

NumberKind kindOf(const Cell& c) {
    // A whole date serial gets the date-only format and a fraction the date-and-time one: 45000.0
    // is Date, 45000.5 is DateTime.
    if (c.type() == CellType::Date) return c.number() == std::floor(c.number()) ? NumberKind::Date : NumberKind::DateTime;
    if (c.type() == CellType::Number && c.isMoney()) return NumberKind::Money;
    return NumberKind::General;
}

// Converts UTF-16 to UTF-8 with XML escaping chosen by escaping, and returns true only when an
// _xHHHH_ escape was written; entity escapes do not count.
bool appendOoxmlText(std::string& out, const QString& text, Xml escaping) {
    bool escaped = false;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    auto hex4 = [&](unsigned u) {
        static const char digits[] = "0123456789ABCDEF";
        out += "_x";
        for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 0xF];
        out += '_';
        escaped = true;
    };
    auto isHex = [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            // Control characters that XML cannot hold are written as escapes: U+0001 becomes
            // "_x0001_".
            if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') {
                hex4(u);
            } else if (u == u'_' && i + 6 < n && p[i + 1] == u'x' && isHex(p[i + 2]) && isHex(p[i + 3]) && isHex(p[i + 4]) &&
                       isHex(p[i + 5]) && p[i + 6] == u'_') {
                // A text "_x0041_" becomes "_x005F_x0041_", so that on reading it the literal
                // characters come back instead of "A".
                out += "_x005F_"; // the literal underscore of a text that looks like an escape
                escaped = true;
            } else if (escaping != Xml::None && u == u'&') {
                out += "&amp;";
            } else if (escaping != Xml::None && u == u'<') {
                out += "&lt;";
            } else if (escaping != Xml::None && u == u'>') {
                out += "&gt;";
            } else if (escaping == Xml::Attribute && u == u'"') {
                out += "&quot;";
            } else if (escaping == Xml::Attribute && (u == u'\n' || u == u'\r' || u == u'\t')) {
                // In an attribute, raw newlines, carriage returns and tabs are normalized to
                // spaces by XML parsers, so they are written as character references.
                out += u == u'\n' ? "&#10;" : u == u'\r' ? "&#13;" : "&#9;";
            } else {
                out += char(u);
            }
        } else if (u < 0x800) {
            // Two-byte form: U+042F gives 0xD0 0xAF.
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            // A high surrogate followed by a low one is combined into one code point and written
            // as four bytes; i is advanced past the low half.
            const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00);
            ++i;
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else if (u == 0xFFFE || u == 0xFFFF) {
            hex4(u);
        } else {
            // A lone surrogate half has no UTF-8 form and is replaced by U+FFFD.
            const char16_t c = (u >= 0xD800 && u <= 0xDFFF) ? char16_t(0xFFFD) : u;
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return escaped;
}

void writeNewWorkbook(const QString& path, const std::vector<NewSheet>& sheets, const std::vector<NewName>& names) {
    Styles styles;
    SharedStrings shared;
    std::vector<DeflatedMember> sheetParts;
    sheetParts.reserve(sheets.size());
    // Sheets are written first because this pass fills styles and shared, whose parts are built
    // below.
    for (size_t i = 0; i < sheets.size(); ++i)
        sheetParts.push_back(sheetXml(*sheets[i].sheet, i == 0, sheets[i].withPassword, styles, shared));

    const std::string sheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
    std::string types = kXmlHead;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    std::string book = kXmlHead;
    book += std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">"
            "<workbookPr/><bookViews><workbookView/></bookViews><sheets>";
    std::string bookRels = kXmlHead;
    bookRels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t i = 0; i < sheets.size(); ++i) {
        // Sheet i gets rId and sheetId i + 1, so the styles relationship takes rId N + 1 and
        // shared strings rId N + 2 for N sheets.
        const std::string n = std::to_string(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" + sheetType + "\"/>";
        book += "<sheet name=\"" + utf8(sheets[i].sheet->name(), Xml::Attribute) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        bookRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelNs + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    book += "</sheets>";
    if (!names.empty()) {
        book += "<definedNames>";
        for (const NewName& d : names)
            book += "<definedName name=\"" + utf8(d.name, Xml::Attribute) + "\">" + utf8(d.target, Xml::Content) + "</definedName>";
        book += "</definedNames>";
    }
    // fullCalcOnLoad makes the spreadsheet recalculate formulas when the file is opened.
    book += "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
    bookRels += "<Relationship Id=\"rId" + std::to_string(sheets.size() + 1) + "\" Type=\"" + kRelNs + "/styles\" Target=\"styles.xml\"/>";
    std::string sst;
    // The shared strings part and its relationship exist only when some text needed escapes.
    if (shared.count) {
        types += "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
        bookRels += "<Relationship Id=\"rId" + std::to_string(sheets.size() + 2) + "\" Type=\"" + kRelNs +
                    "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        const std::string n = std::to_string(shared.count);
        sst = kXmlHead + std::string("<sst xmlns=\"") + kMainNs + "\" count=\"" + n + "\" uniqueCount=\"" + n + "\">" + shared.items + "</sst>";
    }
    bookRels += "</Relationships>";
    types += "</Types>";
    std::string rels = kXmlHead;
    rels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" + std::string(kRelNs) + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

    auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
    ZipWriter zip(path);
    // Parts are added with [Content_Types].xml first; sheets are added last and moved in, since
    // they are already compressed.
    zip.add(QStringLiteral("[Content_Types].xml"), bytes(types));
    zip.add(QStringLiteral("_rels/.rels"), bytes(rels));
    zip.add(QStringLiteral("xl/workbook.xml"), bytes(book));
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"), bytes(bookRels));
    zip.add(QStringLiteral("xl/styles.xml"), bytes(styles.xml()));
    if (shared.count) zip.add(QStringLiteral("xl/sharedStrings.xml"), bytes(sst));
    for (size_t i = 0; i < sheetParts.size(); ++i)
        zip.add(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), std::move(sheetParts[i]));
    zip.close();
}

} // namespace medorin::office

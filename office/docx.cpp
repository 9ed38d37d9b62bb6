#include "office/docx.h"
#include "office/zipfile.h"

#include "core/error.h"

#include <QDateTime>
#include <cmath>

namespace medorin::office {
namespace {

int twips(double points) { return int(std::lround(points * 20)); }

// Text for XML character data and attributes; characters XML 1.0 cannot hold are dropped.
void appendEscaped(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (c < 0x20 && c != '\t') break;
            out += ch;
        }
    }
}

const char* jc(HAlign a) {
    switch (a) {
    case HAlign::Left: return "left";
    case HAlign::Center: return "center";
    case HAlign::Right: return "right";
    case HAlign::Justify: return "both";
    }
    return "left";
}

const char* vjc(VAlign a) {
    switch (a) {
    case VAlign::Top: return "top";
    case VAlign::Center: return "center";
    case VAlign::Bottom: return "bottom";
    }
    return "top";
}

void appendRunProperties(QByteArray& out, const RunFormat& f) {
    if (f.fontName.isEmpty() && f.sizePt <= 0 && !f.bold && !f.italic && !f.underline) return;
    out += "<w:rPr>";
    if (!f.fontName.isEmpty()) {
        QByteArray name;
        appendEscaped(name, f.fontName);
        out += "<w:rFonts w:ascii=\"" + name + "\" w:hAnsi=\"" + name + "\" w:cs=\"" + name + "\" w:eastAsia=\"" + name + "\"/>";
    }
    if (f.bold) out += "<w:b/><w:bCs/>";
    if (f.italic) out += "<w:i/><w:iCs/>";
    // The schema orders sz before u.
    if (f.sizePt > 0) {
        const QByteArray half = QByteArray::number(std::lround(f.sizePt * 2));
        out += "<w:sz w:val=\"" + half + "\"/><w:szCs w:val=\"" + half + "\"/>";
    }
    if (f.underline) out += "<w:u w:val=\"single\"/>";
    out += "</w:rPr>";
}

// A run's text; tabs become <w:tab/>.
void appendRun(QByteArray& out, const QString& text, const RunFormat& f) {
    if (text.isEmpty()) return;
    out += "<w:r>";
    appendRunProperties(out, f);
    const QStringList pieces = text.split(u'\t');
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += "<w:tab/>";
        if (pieces[i].isEmpty()) continue;
        out += "<w:t xml:space=\"preserve\">";
        appendEscaped(out, pieces[i]);
        out += "</w:t>";
    }
    out += "</w:r>";
}

void appendParagraph(QByteArray& out, const QString& text, const RunFormat& f, HAlign align,
                     std::optional<double> spaceAfter) {
    out += "<w:p><w:pPr>";
    if (spaceAfter) out += "<w:spacing w:after=\"" + QByteArray::number(twips(*spaceAfter)) + "\"/>";
    out += "<w:jc w:val=\"";
    out += jc(align);
    out += "\"/>";
    appendRunProperties(out, f);
    out += "</w:pPr>";
    appendRun(out, text, f);
    out += "</w:p>";
}

void appendTable(QByteArray& out, const DocxTable& t) {
    const auto& widths = t.widths();
    double total = 0;
    for (double w : widths) total += w;
    const char* outside = t.outsideBorders() ? "single" : "nil";
    const char* inside = t.insideBorders() ? "single" : "nil";
    auto border = [](const char* side, const char* kind) {
        return QByteArray("<w:") + side + " w:val=\"" + kind + "\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>";
    };
    out += "<w:tbl><w:tblPr><w:tblW w:w=\"" + QByteArray::number(twips(total)) + "\" w:type=\"dxa\"/><w:tblBorders>";
    out += border("top", outside) + border("left", outside) + border("bottom", outside) + border("right", outside);
    out += border("insideH", inside) + border("insideV", inside);
    out += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/>"
           "<w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar>"
           "<w:tblLook w:val=\"0000\" w:firstRow=\"0\" w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"0\"/>"
           "</w:tblPr><w:tblGrid>";
    for (double w : widths) out += "<w:gridCol w:w=\"" + QByteArray::number(twips(w)) + "\"/>";
    out += "</w:tblGrid>";

    // Which merge covers a cell: its top left corner.
    std::vector<int> owner(size_t(t.rowCount() * t.columnCount()), -1);
    for (int r = 1; r <= t.rowCount(); ++r)
        for (int c = 1; c <= t.columnCount(); ++c) {
            const auto& d = t.cell(r, c);
            if (d.covered) continue;
            for (int rr = r; rr < r + d.spanRows; ++rr)
                for (int cc = c; cc < c + d.spanColumns; ++cc) owner[size_t((rr - 1) * t.columnCount() + cc - 1)] = (r - 1) * t.columnCount() + c - 1;
        }

    for (int r = 1; r <= t.rowCount(); ++r) {
        out += "<w:tr>";
        if (r <= t.headingRows()) out += "<w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>";
        for (int c = 1; c <= t.columnCount();) {
            const int own = owner[size_t((r - 1) * t.columnCount() + c - 1)];
            const int ownRow = own / t.columnCount() + 1, ownCol = own % t.columnCount() + 1;
            const auto& top = t.cell(ownRow, ownCol);
            const int span = top.spanColumns;
            double width = 0;
            for (int cc = ownCol; cc < ownCol + span; ++cc) width += widths[size_t(cc - 1)];
            out += "<w:tc><w:tcPr><w:tcW w:w=\"" + QByteArray::number(twips(width)) + "\" w:type=\"dxa\"/>";
            if (span > 1) out += "<w:gridSpan w:val=\"" + QByteArray::number(span) + "\"/>";
            if (top.spanRows > 1) out += ownRow == r ? "<w:vMerge w:val=\"restart\"/>" : "<w:vMerge/>";
            out += "<w:vAlign w:val=\"";
            out += vjc(top.valign);
            out += "\"/></w:tcPr>";
            if (ownRow == r && ownCol == c && (span > 1 || top.spanRows > 1)) {
                // Word keeps the texts of merged cells as paragraphs, the empty ones dropped.
                bool any = false;
                for (int rr = r; rr < r + top.spanRows; ++rr)
                    for (int cc = c; cc < c + span; ++cc) {
                        const auto& d = t.cell(rr, cc);
                        if (d.text.isEmpty()) continue;
                        for (const QString& line : d.text.split(u'\r'))
                            appendParagraph(out, line, d.format, top.align, t.spaceAfter());
                        any = true;
                    }
                if (!any) appendParagraph(out, QString(), top.format, top.align, t.spaceAfter());
            } else if (ownRow == r && ownCol == c) {
                for (const QString& line : top.text.split(u'\r'))
                    appendParagraph(out, line, top.format, top.align, t.spaceAfter());
            } else {
                appendParagraph(out, QString(), top.format, top.align, t.spaceAfter());
            }
            out += "</w:tc>";
            c = ownCol + span;
        }
        out += "</w:tr>";
    }
    out += "</w:tbl>";
}

QByteArray escaped(const QString& s) {
    QByteArray out;
    appendEscaped(out, s);
    return out;
}

} // namespace

// ---- DocxTable ------------------------------------------------------------------------------

DocxTable::DocxTable(int rows, int columns) : m_rows(rows), m_columns(columns) {
    if (rows < 1 || columns < 1 || columns > 63 || rows > 1000000)
        throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимый размер таблицы"), QStringLiteral("%1 × %2").arg(rows).arg(columns));
    m_cells.resize(size_t(rows) * size_t(columns));
    m_widths.assign(size_t(columns), 450.0 / columns);
}

DocxTable::CellData& DocxTable::at(int row, int column) {
    if (row < 1 || row > m_rows || column < 1 || column > m_columns)
        throw Error(ErrorCode::BadInput, QStringLiteral("Ячейка вне таблицы"), QStringLiteral("строка %1, столбец %2").arg(row).arg(column));
    return m_cells[size_t((row - 1) * m_columns + column - 1)];
}

const DocxTable::CellData& DocxTable::cell(int row, int column) const {
    return const_cast<DocxTable*>(this)->at(row, column);
}

void DocxTable::setText(int row, int column, const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    t.replace(u'\n', u'\r');
    at(row, column).text = t;
}
void DocxTable::setCellFormat(int row, int column, const RunFormat& format) { at(row, column).format = format; }
void DocxTable::setAlignment(int row, int column, HAlign h) { at(row, column).align = h; }
void DocxTable::setVerticalAlignment(int row, int column, VAlign v) { at(row, column).valign = v; }

void DocxTable::setRowAlignment(int row, HAlign h, VAlign v) {
    for (int c = 1; c <= m_columns; ++c) {
        at(row, c).align = h;
        at(row, c).valign = v;
    }
}

void DocxTable::setColumnWidth(int column, double points) {
    if (column < 1 || column > m_columns || !(points > 0 && points < 2000))
        throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимая ширина столбца"), QString::number(column));
    m_widths[size_t(column - 1)] = points;
}

void DocxTable::setColumnWidths(const std::vector<double>& points) {
    for (size_t i = 0; i < points.size(); ++i) setColumnWidth(int(i) + 1, points[i]);
}

void DocxTable::merge(int row1, int column1, int row2, int column2) {
    if (row1 > row2) std::swap(row1, row2);
    if (column1 > column2) std::swap(column1, column2);
    at(row1, column1);
    at(row2, column2);
    // A rectangle may take in whole earlier merges (Word allows merging merged cells) but must
    // not cut one.
    for (int r = 1; r <= m_rows; ++r)
        for (int c = 1; c <= m_columns; ++c) {
            const CellData& d = at(r, c);
            if (d.covered || (d.spanRows == 1 && d.spanColumns == 1)) continue;
            const int r2 = r + d.spanRows - 1, c2 = c + d.spanColumns - 1;
            const bool inside = r >= row1 && r2 <= row2 && c >= column1 && c2 <= column2;
            const bool apart = r2 < row1 || r > row2 || c2 < column1 || c > column2;
            if (!inside && !apart)
                throw Error(ErrorCode::BadInput, QStringLiteral("Объединение пересекает другое объединение ячеек"));
        }
    for (int r = row1; r <= row2; ++r)
        for (int c = column1; c <= column2; ++c) {
            CellData& d = at(r, c);
            d.spanRows = d.spanColumns = 1;
            d.covered = !(r == row1 && c == column1);
        }
    CellData& top = at(row1, column1);
    top.spanRows = row2 - row1 + 1;
    top.spanColumns = column2 - column1 + 1;
}

void DocxTable::setBorders(bool outside, bool inside) {
    m_outside = outside;
    m_inside = inside;
}

void DocxTable::setHeadingRows(int count) { m_headingRows = std::clamp(count, 0, m_rows); }
void DocxTable::setSpaceAfter(double points) { m_spaceAfter = points; }

// ---- DocxDocument ---------------------------------------------------------------------------

DocxDocument::DocxDocument() = default;
DocxDocument::~DocxDocument() = default;

void DocxDocument::setDefaultFont(const QString& name, double sizePt) {
    m_font = name;
    m_size = sizePt;
}

void DocxDocument::setMargins(double top, double bottom, double left, double right) {
    for (double m : {top, bottom, left, right})
        if (!(m >= 0 && m < 400)) throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимые поля страницы"));
    m_margins[0] = top;
    m_margins[1] = bottom;
    m_margins[2] = left;
    m_margins[3] = right;
}

DocxDocument::Paragraph& DocxDocument::openParagraph() {
    if (!m_paragraphOpen) {
        m_blocks.push_back(Block{Paragraph{}, nullptr});
        m_paragraphOpen = true;
    }
    return *m_blocks.back().paragraph;
}

void DocxDocument::appendText(const QString& text, const RunFormat& format) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    t.replace(u'\n', u'\r');
    const QStringList pieces = t.split(u'\r');
    for (int i = 0; i < pieces.size(); ++i) {
        Paragraph& p = openParagraph();
        if (!pieces[i].isEmpty()) p.runs.push_back({pieces[i], format});
        if (i + 1 < pieces.size()) m_paragraphOpen = false; // the carriage return ends it
    }
}

void DocxDocument::setParagraphAlignment(HAlign align) { openParagraph().align = align; }

DocxTable& DocxDocument::addTable(int rows, int columns) {
    auto table = std::make_unique<DocxTable>(rows, columns);
    DocxTable& ref = *table;
    m_blocks.push_back(Block{std::nullopt, std::move(table)});
    m_paragraphOpen = false;
    return ref;
}

void DocxDocument::appendPicture(const QByteArray& png, double widthPt, double heightPt) {
    m_pictures.push_back({png, widthPt, heightPt});
    m_blocks.push_back(Block{std::nullopt, nullptr, int(m_pictures.size()) - 1});
    m_paragraphOpen = false;
}

QByteArray DocxDocument::documentXml() const {
    QByteArray out;
    out.reserve(1 << 16);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>";
    for (const Block& b : m_blocks) {
        if (b.table) {
            appendTable(out, *b.table);
            continue;
        }
        if (b.picture >= 0) {
            // An inline picture: sizes in EMU (12,700 per point); its part is word/media/imageN.png.
            const Picture& p = m_pictures[size_t(b.picture)];
            const QByteArray n = QByteArray::number(b.picture + 1);
            const QByteArray cx = QByteArray::number(qint64(p.widthPt * 12700)),
                             cy = QByteArray::number(qint64(p.heightPt * 12700));
            out += "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"" + cx + "\" cy=\"" + cy +
                   "\"/><wp:docPr id=\"" + n + "\" name=\"Picture " + n +
                   "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                   "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" + n + "\" name=\"image" + n +
                   ".png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg" + n +
                   "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
                   "<a:ext cx=\"" + cx + "\" cy=\"" + cy +
                   "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
                   "</a:graphic></wp:inline></w:drawing></w:r></w:p>";
            continue;
        }
        out += "<w:p><w:pPr><w:jc w:val=\"";
        out += jc(b.paragraph->align);
        out += "\"/></w:pPr>";
        for (const Run& r : b.paragraph->runs) appendRun(out, r.text, r.format);
        out += "</w:p>";
    }
    // The body ends with a paragraph (a table may not be last).
    if (m_blocks.empty() || m_blocks.back().table) out += "<w:p/>";
    const int w = twips(595.3), h = twips(841.9);
    out += "<w:sectPr><w:pgSz w:w=\"" + QByteArray::number(m_landscape ? h : w) + "\" w:h=\"" +
           QByteArray::number(m_landscape ? w : h) + "\"" + (m_landscape ? " w:orient=\"landscape\"" : "") + "/>";
    out += "<w:pgMar w:top=\"" + QByteArray::number(twips(m_margins[0])) + "\" w:right=\"" +
           QByteArray::number(twips(m_margins[3])) + "\" w:bottom=\"" + QByteArray::number(twips(m_margins[1])) +
           "\" w:left=\"" + QByteArray::number(twips(m_margins[2])) +
           "\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    return out;
}

void DocxDocument::save(const QString& path) const {
    const QByteArray font = escaped(m_font);
    const QByteArray half = QByteArray::number(std::lround(m_size * 2));
    const QByteArray styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"" + font + "\" w:hAnsi=\"" + font + "\" w:cs=\"" + font +
        "\" w:eastAsia=\"" + font + "\"/><w:sz w:val=\"" + half + "\"/><w:szCs w:val=\"" + half +
        "\"/><w:lang w:val=\"ru-RU\" w:eastAsia=\"en-US\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault>"
        "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
        "</w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
        "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
        "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
        "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
        "</w:tblCellMar></w:tblPr></w:style></w:styles>";
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
        "</Relationships>";
    QByteArray docRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        const QByteArray n = QByteArray::number(qint64(i) + 1);
        docRels += "<Relationship Id=\"rIdImg" + n +
                   "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                   "Target=\"media/image" + n + ".png\"/>";
    }
    docRels += "</Relationships>";
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    const QByteArray core =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<dc:title>" + escaped(m_title) + "</dc:title><dc:creator>Medorin</dc:creator>"
        "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + now + "</dcterms:created>"
        "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now + "</dcterms:modified></cp:coreProperties>";
    const QByteArray app =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        "<Application>Medorin</Application></Properties>";

    ZipWriter zip(path);
    zip.add(QStringLiteral("[Content_Types].xml"), types);
    zip.add(QStringLiteral("_rels/.rels"), rels);
    zip.add(QStringLiteral("word/document.xml"), documentXml());
    zip.add(QStringLiteral("word/styles.xml"), styles);
    zip.add(QStringLiteral("word/_rels/document.xml.rels"), docRels);
    zip.add(QStringLiteral("docProps/core.xml"), core);
    zip.add(QStringLiteral("docProps/app.xml"), app);
    for (size_t i = 0; i < m_pictures.size(); ++i)
        zip.add(QStringLiteral("word/media/image%1.png").arg(i + 1), m_pictures[i].png);
    zip.close();
}

} // namespace medorin::office

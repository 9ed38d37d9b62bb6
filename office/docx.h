#pragma once
// A Word document (.docx, WordprocessingML) built in memory and written in one go: paragraphs
// with fonts, tables with column widths in points, cell alignment, merged cells, borders and a
// heading row repeated on every page, and the page set-up. What Word's automation did for the
// callers, in the same terms: text is appended at the end, a carriage return ends a paragraph.
//
//   office::DocxDocument doc;
//   doc.setDefaultFont(QStringLiteral("Times New Roman"), 12);
//   doc.appendText(QStringLiteral("ABC-VEN анализ\r\r"));
//   auto& t = doc.addTable(rows, 5);
//   t.setColumnWidths({50, 220, 90, 50, 50});
//   t.setText(1, 1, QStringLiteral("№ п/п"));
//   doc.save(path);
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace medorin::office {

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };

struct RunFormat {
    QString fontName;            // "" keeps the document's font
    double sizePt = 0;           // 0 keeps the document's size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const RunFormat&) const = default;
};

class DocxTable {
public:
    DocxTable(int rows, int columns);
    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }

    // Rows and columns from 1, on the table's grid (merging does not renumber cells).
    void setText(int row, int column, const QString& text);
    void setCellFormat(int row, int column, const RunFormat& format);
    void setAlignment(int row, int column, HAlign horizontal);
    void setVerticalAlignment(int row, int column, VAlign vertical);
    void setRowAlignment(int row, HAlign horizontal, VAlign vertical);
    void setColumnWidth(int column, double points);
    void setColumnWidths(const std::vector<double>& points);
    // Merges the rectangle; its text becomes the non-empty texts of its cells, one paragraph
    // each, as Word merges. Error(BadInput) for a rectangle that cuts another merge.
    void merge(int row1, int column1, int row2, int column2);
    void setBorders(bool outside, bool inside);
    // The first count rows repeat at the top of every page.
    void setHeadingRows(int count);
    // Space after each cell paragraph, in points (Word's default when unset).
    void setSpaceAfter(double points);

    struct CellData {
        QString text;
        RunFormat format;
        HAlign align = HAlign::Left;
        VAlign valign = VAlign::Top;
        int spanRows = 1, spanColumns = 1; // >1 on a merge's top left cell
        bool covered = false;              // inside a merge, not its top left cell
    };
    const CellData& cell(int row, int column) const;
    const std::vector<double>& widths() const { return m_widths; }
    bool outsideBorders() const { return m_outside; }
    bool insideBorders() const { return m_inside; }
    int headingRows() const { return m_headingRows; }
    std::optional<double> spaceAfter() const { return m_spaceAfter; }

private:
    CellData& at(int row, int column);
    int m_rows, m_columns;
    std::vector<CellData> m_cells;
    std::vector<double> m_widths;
    bool m_outside = true, m_inside = true;
    int m_headingRows = 0;
    std::optional<double> m_spaceAfter;
};

class DocxDocument {
public:
    DocxDocument();
    ~DocxDocument();

    void setDefaultFont(const QString& name, double sizePt);
    // A4; margins in points.
    void setLandscape(bool landscape) { m_landscape = landscape; }
    void setMargins(double topPt, double bottomPt, double leftPt, double rightPt);
    void setTitle(const QString& title) { m_title = title; }

    // Appends text at the end of the document; "\r" (or "\n", or "\r\n") ends a paragraph.
    void appendText(const QString& text, const RunFormat& format = {});
    // Alignment and space after of the paragraph being written (the last one).
    void setParagraphAlignment(HAlign align);
    // A PNG picture in its own paragraph at the end of the document, shown at the given size.
    void appendPicture(const QByteArray& png, double widthPt, double heightPt);
    // A table at the end of the document; the reference stays valid until save.
    DocxTable& addTable(int rows, int columns);

    // Writes the file; Error(Io) when it cannot be written.
    void save(const QString& path) const;
    // The document part alone (word/document.xml), for tests of structure.
    QByteArray documentXml() const;

private:
    struct Run {
        QString text;
        RunFormat format;
    };
    struct Paragraph {
        std::vector<Run> runs;
        HAlign align = HAlign::Left;
    };
    struct Block {
        std::optional<Paragraph> paragraph;
        std::unique_ptr<DocxTable> table;
        int picture = -1; // index into m_pictures
    };
    struct Picture {
        QByteArray png;
        double widthPt, heightPt;
    };
    std::vector<Picture> m_pictures;
    Paragraph& openParagraph();

    std::vector<Block> m_blocks;
    bool m_paragraphOpen = false;
    QString m_font = QStringLiteral("Times New Roman");
    double m_size = 12;
    bool m_landscape = false;
    double m_margins[4] = {56.7, 56.7, 85.05, 42.55}; // top, bottom, left, right: 2, 2, 3, 1.5 cm
    QString m_title;
};

} // namespace medorin::office

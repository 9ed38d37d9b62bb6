#pragma once
// Printed reports: one small layer over QTextDocument for the screen preview, the printer and
// PDF files. A Report is an A4 page set-up, a header and a footer repeated on every page, and a
// body that flows over as many pages as it needs. Header, footer and body are Qt rich text
// (HTML subset) or plain text; "{page}" and "{pages}" in the header and footer become the page
// number and count.
//
//   report::Report r;
//   r.setHeaderHtml(QStringLiteral("<p align=center><b>Результаты …</b></p>"));
//   r.setBodyText(lines.join(u'\n'));
//   r.setFooterHtml(report::leftRight(report::monthDayYear(QDate::currentDate()), "Medorin"));
//   report::printWithDialog(r, this);          // print dialog, then the printer
//   report::preview(r, this);                  // preview window, printing from it
//   report::writePdf(r, path);                 // PDF file, works without a display
//
// Dialogs go through ReportDevices (office/report/reportdevices.h) so tests answer them by script.
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QString>

#include <memory>
#include <optional>

class QPrinter;
class QPagedPaintDevice;
class QTextDocument;
class QWidget;

namespace medorin::report {

// What the PDF file says about itself.
struct PdfProperties {
    QString title = QStringLiteral("Medorin Document");
    QString author = QStringLiteral("Medorin");
    QString creator = QStringLiteral("Medorin");
};

class Report {
public:
    Report();
    ~Report();
    Report(const Report& other);
    Report& operator=(const Report& other);

    // A4 portrait, 6.35 mm on every side unless changed.
    void setOrientation(QPageLayout::Orientation orientation) { m_orientation = orientation; }
    QPageLayout::Orientation orientation() const { return m_orientation; }
    void setMarginsMm(const QMarginsF& margins) { m_marginsMm = margins; }
    QMarginsF marginsMm() const { return m_marginsMm; }
    QPageLayout pageLayout() const;

    // Font used where the rich text names none (Times New Roman 12 pt by default).
    void setDefaultFont(const QFont& font) { m_font = font; }
    QFont defaultFont() const { return m_font; }

    void setHeaderHtml(const QString& html) { m_header = html; }
    void setFooterHtml(const QString& html) { m_footer = html; }
    void setBodyHtml(const QString& html);
    // Plain text, one paragraph per line, line breaks and blanks kept (a stretching memo).
    void setBodyText(const QString& text);
    QString headerHtml() const { return m_header; }
    QString footerHtml() const { return m_footer; }
    QString bodyHtml() const { return m_body; }
    // The body as plain text (what a reader of the page would see, without header/footer).
    QString bodyPlainText() const;

    void setPdfProperties(const PdfProperties& p) { m_pdf = p; }
    const PdfProperties& pdfProperties() const { return m_pdf; }

    // Paints every page on the device (its page layout is set from this report first).
    // Returns the number of pages.
    int paint(QPagedPaintDevice& device) const;
    // Pages the report takes, without painting.
    int pageCount() const;

private:
    QPageLayout::Orientation m_orientation = QPageLayout::Portrait;
    QMarginsF m_marginsMm{6.35, 6.35, 6.35, 6.35};
    QFont m_font;
    QString m_header;
    QString m_footer;
    QString m_body;
    std::optional<QString> m_plainBody;
    PdfProperties m_pdf;
};

// Writes the report as a PDF file; throws Error(Io) when the file cannot be written.
void writePdf(const Report& report, const QString& path);
// Shows the print dialog, prints on the chosen printer; false when the user cancelled.
bool printWithDialog(const Report& report, QWidget* parent);
// Prints on the default printer without any dialog. Throws Error(NotFound) with
// "Принтер не найден" when the system has no printer.
void printDirect(const Report& report);
// The preview window (maximised); the user may print from it.
void preview(const Report& report, QWidget* parent);
// The print dialog, then the preview of the chosen printer's pages (form 313/у).
bool printDialogThenPreview(const Report& report, QWidget* parent);
// Renders on a printer that is already set up (used by the dialogs above).
int print(const Report& report, QPrinter& printer);

// Helpers for header and footer lines.
// A one-row borderless table: left text at the left edge, right text at the right edge.
QString leftRight(const QString& leftHtml, const QString& rightHtml);
// Plain text made safe for rich text, blanks and line breaks kept.
QString plainToHtml(const QString& text);
// Month names in the nominative as the printed forms use them ("Январь" … "Декабрь").
QString monthName(int month);
// "Январь 5, 2025" (the date pattern "mmmm d, yyyy" of the printed results).
QString monthDayYear(const QDate& date);
// "05.01.2025 14:03:07": the program's short date format and the time.
QString dateTimeText(const QDateTime& moment);

} // namespace medorin::report

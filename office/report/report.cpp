/*
 * Lays a report out and paints it page by page on a printer or PDF writer, with every dialog going
 * through a replaceable ReportDevices. layoutBody applies the report's page layout to the device,
 * measures header and footer, and paginates the body into the height left between them.
 * Report::paint then draws, for each page, the header, one body-height slice of the body, and the
 * footer. writePdf, print and the dialog functions all end in Report::paint. When setReportDevices
 * has stored an object, reportDevices returns it instead of the desktop Qt dialogs.
 */
#include "office/report/report.h"
#include "office/report/reportdevices.h"

#include "error.h"
#include "textformat.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace medorin::report {
namespace {

// Space kept between header and body and between body and footer, converted to device pixels in
// layoutBody.
constexpr double kBandGapMm = 2.0;

// Page geometry in device pixels of the paint rectangle, filled by layoutBody and read by paint.
struct Layout {
    double width = 0;
    double pageHeight = 0;
    double headerHeight = 0;
    double footerHeight = 0;
    double gap = 0;
    // For example, page 1000, header 100, footer 50, gap 20 gives 1000 - 100 - 50 - 40 = 810.
    double bodyHeight() const { return pageHeight - headerHeight - footerHeight - 2 * gap; }
};

QString withPage(QString html, int page, int pages) {
    html.replace(QStringLiteral("{page}"), QString::number(page));
    html.replace(QStringLiteral("{pages}"), QString::number(pages));
    return html;
}

// Tying the layout to the target device measures fonts at its resolution, so measured heights
// match what is painted; zero margin keeps a band's height to its text alone.
std::unique_ptr<QTextDocument> makeDocument(QPaintDevice& device, const QFont& font, double width) {
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(&device);
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    doc->setTextWidth(width);
    return doc;
}

// Measured with both placeholders set to 888, so a band is sized for a three-digit page number
// rather than the raw "{page}" text. Empty HTML takes no height.
double bandHeight(QPaintDevice& device, const QFont& font, double width, const QString& html) {
    if (html.isEmpty()) return 0;
    auto doc = makeDocument(device, font, width);
    doc->setHtml(withPage(html, 888, 888));
    return doc->size().height();
}

// Lays the body out in pages of the space left between header and footer.
std::unique_ptr<QTextDocument> layoutBody(const Report& r, bool plain, QPagedPaintDevice& device, Layout& l) {
    // The page layout must be set first: the paint rectangle and all heights below come from it.
    device.setPageLayout(r.pageLayout());
    const QRectF paint = device.pageLayout().paintRectPixels(device.logicalDpiY());
    l.width = paint.width();
    l.pageHeight = paint.height();
    // At 600 dpi: 2 / 25.4 * 600 ≈ 47.2 pixels.
    l.gap = kBandGapMm / 25.4 * device.logicalDpiY();
    l.headerHeight = bandHeight(device, r.defaultFont(), l.width, r.headerHtml());
    l.footerHeight = bandHeight(device, r.defaultFont(), l.width, r.footerHtml());
    // The body must keep at least a quarter of the page; with a 1000-pixel page it needs 250.
    if (l.bodyHeight() < l.pageHeight / 4)
        throw Error(ErrorCode::BadInput, QStringLiteral("Заголовок и подвал отчёта не оставляют места на странице"));
    auto body = makeDocument(device, r.defaultFont(), l.width);
    if (plain) body->setPlainText(r.bodyPlainText());
    else body->setHtml(r.bodyHtml());
    // Setting the page size makes QTextDocument break the body into pages of exactly this height;
    // paint slices it along these boundaries.
    body->setPageSize(QSizeF(l.width, l.bodyHeight()));
    return body;
}

// A fresh document per page, because the page number differs. save/restore keeps the translation
// from shifting later drawing.
void drawBand(QPainter& p, QPaintDevice& device, const Report& r, const Layout& l, const QString& html, double y,
              int page, int pages) {
    if (html.isEmpty()) return;
    auto doc = makeDocument(device, r.defaultFont(), l.width);
    doc->setHtml(withPage(html, page, pages));
    p.save();
    p.translate(0, y);
    doc->drawContents(&p);
    p.restore();
}

// toHtmlEscaped turns &, <, > and " into entities, enough for the element text of the XMP packet.
QString xmlEscaped(const QString& s) { return s.toHtmlEscaped(); }

// The creator fills both CreatorTool and Producer; all three values are escaped before insertion.
QByteArray xmpMetadata(const PdfProperties& p) {
    const QString xmp =
        QStringLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                       "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                       "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                       "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>"
                       "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>"
                       "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>"
                       "<xmp:CreatorTool>%3</xmp:CreatorTool><pdf:Producer>%3</pdf:Producer>"
                       "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")
            .arg(xmlEscaped(p.title), xmlEscaped(p.author), xmlEscaped(p.creator));
    return xmp.toUtf8();
}

class DesktopReportDevices : public ReportDevices {
public:
    bool choosePrinter(QPrinter& printer, QWidget* parent) override {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
    void preview(QPrinter& printer, const std::function<void(QPrinter&)>& render, QWidget* parent) override {
        QPrintPreviewDialog dialog(&printer, parent);
        // paintRequested can fire several times while the dialog runs; each time the whole report
        // is rendered again. Capturing render by reference holds because exec is modal.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) { render(*p); });
        dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
        dialog.exec();
    }
    bool defaultPrinter(QPrinter& printer) override {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        // No default printer gives false, which printDirect turns into Error(NotFound).
        if (info.isNull()) return false;
        printer.setPrinterName(info.printerName());
        return printer.isValid();
    }
};

// Not owned; null means the desktop dialogs are used.
ReportDevices* g_devices = nullptr;

} // namespace

ReportDevices& reportDevices() {
    static DesktopReportDevices desktop;
    return g_devices ? *g_devices : desktop;
}

void setReportDevices(ReportDevices* devices) { g_devices = devices; }

Report::Report() : m_font(QStringLiteral("Times New Roman"), 12) {}
Report::~Report() = default;
Report::Report(const Report&) = default;
Report& Report::operator=(const Report&) = default;

QPageLayout Report::pageLayout() const {
    return QPageLayout(QPageSize(QPageSize::A4), m_orientation, m_marginsMm, QPageLayout::Millimeter);
}

// Whether m_plainBody holds a value decides the mode in paint and pageCount, so setting HTML must
// clear it.
void Report::setBodyHtml(const QString& html) {
    m_body = html;
    m_plainBody.reset();
}

void Report::setBodyText(const QString& text) {
    m_body.clear();
    m_plainBody = text;
}

// Plain text is returned as set; HTML goes through QTextDocument to get the visible text.
QString Report::bodyPlainText() const {
    if (m_plainBody) return *m_plainBody;
    QTextDocument doc;
    doc.setHtml(m_body);
    return doc.toPlainText();
}

int Report::paint(QPagedPaintDevice& device) const {
    Layout l;
    auto body = layoutBody(*this, m_plainBody.has_value(), device, l);
    // The page count is known before painting starts, so "{pages}" on the first page's header is
    // already correct.
    const int pages = body->pageCount();
    QPainter p;
    if (!p.begin(&device))
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось начать печать отчёта"));
    for (int page = 0; page < pages; ++page) {
        // newPage comes before each page but the first; a device that cannot start one makes the
        // whole paint fail.
        if (page > 0 && !device.newPage())
            throw Error(ErrorCode::Io, QStringLiteral("Не удалось начать новую страницу отчёта"));
        drawBand(p, device, *this, l, m_header, 0, page + 1, pages);
        const double top = l.headerHeight + l.gap;
        p.save();
        // Shifts the body so that its slice starting at page * bodyHeight lands just below the
        // header. Example: header 100, gap 20, body 810, second page: 120 - 810 = -690, so y = 810
        // is drawn at 120.
        p.translate(0, top - page * l.bodyHeight());
        // One device pixel short, so the first line of the next page (laid out exactly at the
        // boundary) is not drawn clipped here as well: clipped text still lands in the PDF.
        body->drawContents(&p, QRectF(0, page * l.bodyHeight(), l.width, l.bodyHeight() - 1));
        p.restore();
        // The footer sits at the bottom edge of the paint rectangle.
        drawBand(p, device, *this, l, m_footer, l.pageHeight - l.footerHeight, page + 1, pages);
    }
    p.end();
    return pages;
}

// Lays out against a PDF writer into a memory buffer, which is then discarded; nothing is painted.
int Report::pageCount() const {
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    Layout l;
    return layoutBody(*this, m_plainBody.has_value(), writer, l)->pageCount();
}

void writePdf(const Report& report, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл PDF"), path + QStringLiteral(": ") + file.errorString());
    {
        // The writer lives in its own scope, so it is destroyed before the file is flushed and
        // checked.
        QPdfWriter writer(&file);
        const PdfProperties& props = report.pdfProperties();
        writer.setTitle(props.title);
        writer.setCreator(props.creator);
        writer.setDocumentXmpMetadata(xmpMetadata(props));
        writer.setResolution(600);
        report.paint(writer);
    }
    // A failed flush or any error left on the file throws Io even though painting finished.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл PDF"), path + QStringLiteral(": ") + file.errorString());
}

// Returns the page count from paint.
int print(const Report& report, QPrinter& printer) {
    printer.setDocName(report.pdfProperties().title);
    printer.setCreator(report.pdfProperties().creator);
    return report.paint(printer);
}

bool printWithDialog(const Report& report, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog so it opens with the report's page set-up; paint applies it again in
    // any case.
    printer.setPageLayout(report.pageLayout());
    // On cancel nothing is printed.
    if (!reportDevices().choosePrinter(printer, parent)) return false;
    print(report, printer);
    return true;
}

void printDirect(const Report& report) {
    // No page layout is set here; paint applies the report's own.
    QPrinter printer(QPrinter::HighResolution);
    if (!reportDevices().defaultPrinter(printer))
        throw Error(ErrorCode::NotFound, QStringLiteral("Принтер не найден"),
                    QStringLiteral("в системе не настроен принтер по умолчанию"));
    print(report, printer);
}

void preview(const Report& report, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report.pageLayout());
    reportDevices().preview(printer, [&](QPrinter& p) { print(report, p); }, parent);
}

bool printDialogThenPreview(const Report& report, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report.pageLayout());
    if (!reportDevices().choosePrinter(printer, parent)) return false;
    reportDevices().preview(printer, [&](QPrinter& p) { print(report, p); }, parent);
    return true;
}

QString leftRight(const QString& leftHtml, const QString& rightHtml) {
    return QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\"><tr>"
                          "<td width=\"50%\" align=\"left\">%1</td><td width=\"50%\" align=\"right\">%2</td></tr></table>")
        .arg(leftHtml, rightHtml);
}

// CRLF is normalised before escaping, so each line break becomes exactly one <br/>. pre-wrap keeps
// runs of blanks.
QString plainToHtml(const QString& text) {
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s = s.toHtmlEscaped();
    s.replace(u'\n', QStringLiteral("<br/>"));
    return QStringLiteral("<span style=\"white-space: pre-wrap\">") + s + QStringLiteral("</span>");
}

QString monthName(int month) {
    static const char16_t* const names[] = {u"Январь", u"Февраль", u"Март",     u"Апрель",  u"Май",    u"Июнь",
                                            u"Июль",   u"Август",  u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
    // Outside 1–12 gives an empty string.
    if (month < 1 || month > 12) return {};
    return QString::fromUtf16(names[month - 1]);
}

QString monthDayYear(const QDate& date) {
    // 5 January 2025 gives "Январь 5, 2025"; the day is not zero-padded.
    return QStringLiteral("%1 %2, %3").arg(monthName(date.month())).arg(date.day()).arg(date.year());
}

QString dateTimeText(const QDateTime& moment) {
    // The date uses formatShortDate; the time is 24-hour with seconds.
    return formatShortDate(moment.date()) + u' ' + moment.time().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace medorin::report

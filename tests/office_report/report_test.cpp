// The report layer: pages with header and footer, PDF files read back by pdftotext, and the
// print/preview paths answered by ScriptedReportDevices.
#include "office/report/report.h"
#include "office/report/scriptedreportdevices.h"

#include "error.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace medorin::report {
namespace {

// Text of each page of a PDF, as poppler's pdftotext reads it.
QStringList pdfPages(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

QString pdfInfo(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

Report longReport(int lines) {
    Report r;
    r.setHeaderHtml(QStringLiteral("<p align=center><b>Результаты взаимодействия лекарственных препаратов</b></p>"));
    QStringList body;
    for (int i = 1; i <= lines; ++i) body << QStringLiteral("- строка %1 варфарин + аспирин").arg(i);
    r.setBodyText(body.join(u'\n'));
    r.setFooterHtml(leftRight(monthDayYear(QDate(2024, 10, 3)), QStringLiteral("Medorin стр. {page} из {pages}")));
    return r;
}

TEST(Report, PdfHasHeaderAndFooterOnEveryPageAndWholeBodyInOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    const Report r = longReport(150);
    writePdf(r, path);
    const QStringList pages = pdfPages(path);
    ASSERT_GE(pages.size(), 2);
    EXPECT_EQ(pages.size(), r.pageCount());
    int nextLine = 1;
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Результаты взаимодействия лекарственных препаратов")));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Октябрь 3, 2024"))) << pages[i].toStdString();
        EXPECT_TRUE(pages[i].contains(QStringLiteral("стр. %1 из %2").arg(i + 1).arg(pages.size())));
        // no line lost or cut between pages
        while (pages[i].contains(QStringLiteral("строка %1 варфарин").arg(nextLine))) ++nextLine;
    }
    EXPECT_EQ(nextLine, 151);
    const QString info = pdfInfo(path);
    EXPECT_TRUE(info.contains(QStringLiteral("Medorin Document"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595.*x 84[12]")))) << info.toStdString();
}

TEST(Report, LandscapeAndHtmlBody) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("l.pdf"));
    Report r;
    r.setOrientation(QPageLayout::Landscape);
    r.setBodyHtml(QStringLiteral("<p>Заключение: <u>коррекции не требует</u></p><table border=1><tr><td>Да</td><td>+</td></tr></table>"));
    r.setPdfProperties({QStringLiteral("Фармакогенетическое тестирование"), QStringLiteral("Medorin"), QStringLiteral("Medorin")});
    writePdf(r, path);
    const QStringList pages = pdfPages(path);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("коррекции не требует")));
    const QString info = pdfInfo(path);
    EXPECT_TRUE(info.contains(QStringLiteral("Фармакогенетическое тестирование"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12].*x 595")))) << info.toStdString();
}

TEST(Report, UnwritablePdfPathIsAnError) {
    QTemporaryDir dir;
    EXPECT_THROW(writePdf(longReport(1), dir.filePath(QStringLiteral("нет/такой/папки/r.pdf"))), Error);
}

TEST(Report, PrintDialogCancelPrintsNothingAcceptPrintsThePages) {
    QTemporaryDir dir;
    ScriptedReportDevices devices(dir.path());
    devices.printDialogAnswers << false << true;
    const Report r = longReport(3);
    EXPECT_FALSE(printWithDialog(r, nullptr));
    EXPECT_TRUE(printWithDialog(r, nullptr));
    ASSERT_EQ(devices.kinds(), QStringList({"printDialog", "printDialog"}));
    EXPECT_TRUE(devices.shown[0].file.isEmpty());
    const QStringList pages = pdfPages(devices.shown[1].file);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("строка 3 варфарин")));
}

TEST(Report, PreviewAfterPrintDialogAndDirectPrinting) {
    QTemporaryDir dir;
    ScriptedReportDevices devices(dir.path());
    const Report r = longReport(2);
    EXPECT_TRUE(printDialogThenPreview(r, nullptr));
    printDirect(r);
    ASSERT_EQ(devices.kinds(), QStringList({"printDialog", "preview", "defaultPrinter"}));
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pdfPages(devices.shown[i].file).value(0).contains(QStringLiteral("строка 2 варфарин")));
    }
    devices.hasDefaultPrinter = false;
    try {
        printDirect(r);
        FAIL() << "no printer must be an error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Принтер не найден"));
    }
}

TEST(Report, DateTexts) {
    EXPECT_EQ(monthDayYear(QDate(2025, 1, 5)), QStringLiteral("Январь 5, 2025"));
    EXPECT_EQ(monthName(10), QStringLiteral("Октябрь"));
    EXPECT_EQ(monthName(13), QString());
}

} // namespace
} // namespace medorin::report

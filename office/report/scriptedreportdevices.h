#pragma once
// Report devices for tests: the print dialog is answered from a queue, and whatever would go
// to paper or to the preview window is written as a PDF file in outputDir (print_1.pdf, …),
// recorded in order, so a test reads the pages back (pdftotext) instead of clicking a dialog.
// Installs itself; the destructor restores the real devices.
#include "office/report/reportdevices.h"

#include <QDir>
#include <QList>
#include <QPrinter>
#include <QQueue>

namespace medorin::report {

class ScriptedReportDevices : public ReportDevices {
public:
    struct Shown {
        QString kind; // "printDialog", "preview", "defaultPrinter"
        QString file; // PDF with the pages sent on ("" when the dialog was cancelled)
    };

    explicit ScriptedReportDevices(QString outputDir) : m_dir(std::move(outputDir)) { setReportDevices(this); }
    ~ScriptedReportDevices() override { setReportDevices(nullptr); }

    QQueue<bool> printDialogAnswers; // empty queue answers "Print"
    bool hasDefaultPrinter = true;
    QList<Shown> shown;

    QStringList kinds() const {
        QStringList out;
        for (const auto& s : shown) out << s.kind;
        return out;
    }

    bool choosePrinter(QPrinter& printer, QWidget*) override {
        const bool ok = printDialogAnswers.isEmpty() ? true : printDialogAnswers.dequeue();
        shown.append({QStringLiteral("printDialog"), ok ? toFile(printer) : QString()});
        return ok;
    }
    void preview(QPrinter& printer, const std::function<void(QPrinter&)>& render, QWidget*) override {
        shown.append({QStringLiteral("preview"), toFile(printer)});
        render(printer);
    }
    bool defaultPrinter(QPrinter& printer) override {
        shown.append({QStringLiteral("defaultPrinter"), hasDefaultPrinter ? toFile(printer) : QString()});
        return hasDefaultPrinter;
    }

private:
    QString toFile(QPrinter& printer) {
        const QString file = QDir(m_dir).filePath(QStringLiteral("print_%1.pdf").arg(++m_count));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return file;
    }
    QString m_dir;
    int m_count = 0;
};

} // namespace medorin::report

#pragma once
// The dialogs and the physical printer behind report output. The real ones show QPrintDialog
// and QPrintPreviewDialog and use the system's default printer; tests install
// ScriptedReportDevices (scriptedreportdevices.h), which answers the dialogs by script and
// sends "printed" pages into PDF files so that they can be read back.
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace medorin::report {

class ReportDevices {
public:
    virtual ~ReportDevices() = default;
    // Lets the user pick and set up the printer; false when cancelled.
    virtual bool choosePrinter(QPrinter& printer, QWidget* parent) = 0;
    // Shows the pages that render() paints on the printer, until the user closes the window;
    // the user may print from it.
    virtual void preview(QPrinter& printer, const std::function<void(QPrinter&)>& render, QWidget* parent) = 0;
    // Sets up the system's default printer for output without a dialog; false when there is none.
    virtual bool defaultPrinter(QPrinter& printer) = 0;
};

// The devices in force (the real dialogs unless a test installed its own).
ReportDevices& reportDevices();
void setReportDevices(ReportDevices* devices); // nullptr restores the real ones

} // namespace medorin::report

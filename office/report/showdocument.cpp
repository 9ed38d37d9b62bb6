/*
 * Opens a written file with the desktop's handler, or starts Excel. On failure each shows a
 * message box through ui::prompts() and returns false.
 */
#include "office/report/showdocument.h"

#include "office/excel.h"
#include "ui/prompts.h"

namespace medorin::report {

bool showDocument(const QString& path, QWidget* parent) {
    if (ui::prompts().openWithDesktop(path)) return true;
    // The saved path is appended to the message so the user can find the file.
    ui::prompts().message(parent, QString::fromUtf16(kNoViewer) + path, ui::MessageKind::Information);
    return false;
}

bool excelStart(QWidget* parent, bool events, bool visible) {
    if (office::excel_start(events, visible)) return true;
    ui::prompts().message(parent, QString::fromUtf16(office::kExcelMissing), ui::MessageKind::Error,
                          QStringLiteral("Ошибка"));
    return false;
}

} // namespace medorin::report

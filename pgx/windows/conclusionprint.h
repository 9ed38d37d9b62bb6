#pragma once
// The printed form "РЕЗУЛЬТАТЫ ФАРМАКОГЕНЕТИЧЕСКОГО ИССЛЕДОВАНИЯ" and the print action shared by the
// saving wizard and the archive: the active record on the printer or into a PDF file.
#include "pgx/conclusionarchive.h"

#include <QDateTime>
#include <QStringList>

class QComboBox;
class QWidget;

namespace medorin {
class Session;
struct ActiveUser;
} // namespace medorin
namespace medorin::report {
class Report;
}

namespace medorin::pgx {

enum class ExportTarget { Pdf, Printer };

// "Adobe reader (PDF)", "Принтер" in this order; nothing chosen at first.
QComboBox* newExportCriterionBox(QWidget* parent, const QString& objectName);
// The chosen criterion; nullopt when none is chosen.
std::optional<ExportTarget> exportTarget(const QComboBox* box);

report::Report conclusionReport(const Conclusion& record, const ActiveUser& user, const QDateTime& printedAt);

// Prints the active record: the PDF file chosen in a save dialog (then shown with the desktop's
// viewer) or the default printer without dialogs. A cancelled dialog produces nothing.
// Shows "Нет данных для печати/экспорта" when no record is active.
void printActiveConclusion(Session& session, ExportTarget target, QWidget* parent);

} // namespace medorin::pgx

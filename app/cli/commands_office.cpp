// Commands of the office documents layer: sheet.
#include "cli.h"
#include "office/sheetreader.h"

namespace medorin::cli {
namespace {

// Tabs and line breaks inside a cell would break the one-line-per-row form.
QString escaped(const QString& text) {
    QString s = text;
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'\t', QStringLiteral("\\t"));
    s.replace(u'\n', QStringLiteral("\\n"));
    s.replace(u'\r', QStringLiteral("\\r"));
    return s;
}

const CliCommand sheetCommand(
    "sheet",
    "sheet ФАЙЛ — первый лист книги .xlsx или .xls: строки через табуляцию (числа с точкой, даты ГГГГ-ММ-ДД; "
    "\\t, \\n, \\\\ внутри ячеек)",
    [](CliContext& c) {
        const QStringList p = c.positional();
        if (p.size() != 1) {
            c.err() << "Укажите один файл книги Excel\n";
            return 2;
        }
        const office::SheetData sheet = office::readSheet(p[0]);
        for (int r = 1; r <= sheet.rowCount(); ++r) {
            QStringList cells;
            for (const office::Cell& cell : sheet.row(r)) cells << escaped(cell.plainText());
            c.out() << cells.join(u'\t') << "\n";
        }
        return 0;
    });

} // namespace
} // namespace medorin::cli

// Consumption lines through workbooks: the export in the program's own format, the imports of
// that format and of other programs' ten-column format, and the import batches.
#include "abcven/consumptionexchange.h"
#include "cli.h"
#include "error.h"
#include "home.h"
#include "office/workbook.h"
#include "session.h"

#include <QRegularExpression>

namespace medorin::cli {
namespace {

using namespace medorin::abcven;

QDate cliDate(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return re.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
}

int exportCommand(CliContext& c, const QStringList& p) {
    if (p.size() != 2) {
        c.err() << "Укажите файл книги: consumption export [--from ГГГГ-ММ-ДД --to ГГГГ-ММ-ДД] ФАЙЛ.xlsx\n";
        return 2;
    }
    const bool usePeriod = c.hasOption(QStringLiteral("--from")) || c.hasOption(QStringLiteral("--to"));
    const QDate from = cliDate(c.option(QStringLiteral("--from"))), to = cliDate(c.option(QStringLiteral("--to")));
    if (usePeriod && (!from.isValid() || !to.isValid())) {
        c.err() << "Укажите обе даты периода в виде ГГГГ-ММ-ДД: --from и --to\n";
        return 2;
    }
    office::Workbook book;
    const int lines = exportLines(c.db(), book, usePeriod, from, to);
    book.saveAs(p[1]);
    c.out() << "Строк: " << lines << "\n";
    return 0;
}

int importCommand(CliContext& c, const QStringList& p) {
    if (p.size() != 2) {
        c.err() << "Укажите файл книги: consumption import ФАЙЛ [--foreign --skip N] [--comment ТЕКСТ]\n";
        return 2;
    }
    const office::SheetData sheet = office::readSheet(p[1]);
    ImportResult result;
    if (c.hasOption(QStringLiteral("--foreign"))) {
        bool ok = true;
        const int skip = c.hasOption(QStringLiteral("--skip")) ? c.option(QStringLiteral("--skip")).toInt(&ok) : 0;
        if (!ok || skip < 0) {
            c.err() << kSkipNotNumber << "\n";
            return 2;
        }
        const QString user = readActiveUser(c.db(), c.home().setting(conf::DataKey1)).guid;
        result = importForeign(c.db(), sheet, skip, user);
    } else {
        result = importOwn(c.db(), sheet);
    }
    if (c.hasOption(QStringLiteral("--comment")))
        recordBatch(c.db(), result.batchGuid, c.option(QStringLiteral("--comment")));
    c.out() << result.batchGuid << "\n" << "Строк: " << result.lines << "\n";
    return 0;
}

int batchesCommand(CliContext& c, const QStringList&) {
    for (const Batch& b : batches(c.db()))
        c.out() << b.guid << ";" << b.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << ";" << b.comment << "\n";
    return 0;
}

int removeCommand(CliContext& c, const QStringList& p) {
    if (p.size() != 2) {
        c.err() << "Укажите GUID сессии импорта: consumption remove GUID\n";
        return 2;
    }
    c.out() << "Удалено строк: " << removeBatch(c.db(), p[1]) << "\n";
    return 0;
}

const CliCommand consumptionExchangeCommand(
    "consumption",
    "consumption export [--from ГГГГ-ММ-ДД --to ГГГГ-ММ-ДД] ФАЙЛ.xlsx | consumption import ФАЙЛ [--foreign "
    "[--skip N]] [--comment ТЕКСТ] (печатает GUID сессии и число строк) | consumption batches | consumption remove "
    "GUID — обмен строками расхода через книги Excel",
    [](CliContext& c) {
        const QStringList p = c.positional({QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--skip"),
                                            QStringLiteral("--comment")});
        const std::pair<const char*, int (*)(CliContext&, const QStringList&)> subcommands[] = {
            {"export", exportCommand}, {"import", importCommand}, {"batches", batchesCommand},
            {"remove", removeCommand}};
        for (const auto& [name, run] : subcommands)
            if (!p.isEmpty() && p[0] == QLatin1String(name)) return run(c, p);
        c.err() << "Укажите действие: export, import, batches или remove\n";
        return 2;
    });

} // namespace
} // namespace medorin::cli

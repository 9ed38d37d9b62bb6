// Consumption lines: one stored as the entry window saves it, the lines listed, and lines through
// workbooks: the export in the program's own format, the imports of
// that format and of other programs' ten-column format, and the import batches.
#include "abcven/abcanalysis.h"
#include "abcven/abcsettings.h"
#include "abcven/consumption.h"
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

QString numberText(double v) { return QString::number(v, 'g', 15); }

// The VEN question of the entry window, asked on the terminal: yes only for an answer
// beginning with "д" or "y".
bool askOnTerminal(CliContext& c, const QString& question) {
    c.err() << question << " (да/нет) ";
    c.err().flush();
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    const QString answer = in.readLine().trimmed().toLower();
    return answer.startsWith(u'д') || answer.startsWith(u'y');
}

int addCommand(CliContext& c, const QStringList&) {
        LineInput line;
        line.inn = c.option(QStringLiteral("--inn"));
        line.trade = c.option(QStringLiteral("--trade"));
        line.form = c.option(QStringLiteral("--form"));
        line.quantity = c.option(QStringLiteral("--qty"));
        line.price = c.option(QStringLiteral("--price"));
        line.ven = c.option(QStringLiteral("--ven"));
        line.atx = c.option(QStringLiteral("--atx"));
        line.department = c.option(QStringLiteral("--dep"), kNoDepartment);
        line.date = QDate::currentDate();
        if (c.hasOption(QStringLiteral("--date"))) {
            line.date = isoDate(c.option(QStringLiteral("--date")));
            if (!line.date.isValid()) {
                c.err() << "Дата указывается в виде ГГГГ-ММ-ДД\n";
                return 2;
            }
        }
        Db& db = c.db();
        // The entry window's financing box shows the first source until another is chosen.
        line.source = c.hasOption(QStringLiteral("--fin")) ? c.option(QStringLiteral("--fin"))
                                                           : sourceNames(db).value(0);
        const SaveOutcome out = saveLine(db, line, activeAccount(db).guid, SaveOrder::NextDrug,
                                         [&](const QString& q) { return askOnTerminal(c, q); });
        if (!out.saved) {
            c.err() << (out.declined ? QStringLiteral("Строка не сохранена.") : out.failure) << "\n";
            return 2;
        }
        c.out() << out.autoId << "\n";
        return 0;
}

int listCommand(CliContext& c, const QStringList&) {
        std::vector<Line> lines;
        const bool hasFrom = c.hasOption(QStringLiteral("--from")), hasTo = c.hasOption(QStringLiteral("--to"));
        if (hasFrom || hasTo) {
            const QDate from = isoDate(c.option(QStringLiteral("--from"))), to = isoDate(c.option(QStringLiteral("--to")));
            if (!from.isValid() || !to.isValid()) {
                c.err() << "Укажите обе даты периода в виде ГГГГ-ММ-ДД: --from и --to\n";
                return 2;
            }
            lines = linesInPeriod(c.db(), from, to);
        } else {
            lines = allLines(c.db());
        }
        for (const Line& l : lines)
            c.out() << QStringList{QString::number(l.autoId), l.inn, l.trade, l.form, numberText(l.quantity),
                                   numberText(l.price), l.ven, l.atx, l.department,
                                   l.date.toString(Qt::ISODate), l.source}
                           .join(u';')
                    << "\n";
        return 0;
}

int exportCommand(CliContext& c, const QStringList& p) {
    if (p.size() != 2) {
        c.err() << "Укажите файл книги: consumption export [--from ГГГГ-ММ-ДД --to ГГГГ-ММ-ДД] ФАЙЛ.xlsx\n";
        return 2;
    }
    const bool usePeriod = c.hasOption(QStringLiteral("--from")) || c.hasOption(QStringLiteral("--to"));
    const QDate from = isoDate(c.option(QStringLiteral("--from"))), to = isoDate(c.option(QStringLiteral("--to")));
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
    "consumption add --inn T --trade T --form T --qty N --price N [--ven V] [--atx T] [--dep T] [--date ГГГГ-ММ-ДД] "
    "[--fin T] — сохранить строку расхода (печатает её Auto) | consumption list [--from ГГГГ-ММ-ДД --to ГГГГ-ММ-ДД] — "
    "строки Auto;Name_MNN;Name_torg;Lek_forma;Quantity;Price_one;VEN;Dopolnit;Depatment;Date_;otkuda | "
    "consumption export [--from ГГГГ-ММ-ДД --to ГГГГ-ММ-ДД] ФАЙЛ.xlsx | consumption import ФАЙЛ [--foreign "
    "[--skip N]] [--comment ТЕКСТ] (печатает GUID сессии и число строк) | consumption batches | consumption remove "
    "GUID — обмен строками расхода через книги Excel",
    [](CliContext& c) {
        const QStringList p = c.positional({QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--skip"),
                                            QStringLiteral("--comment"), QStringLiteral("--inn"), QStringLiteral("--trade"),
                                            QStringLiteral("--form"), QStringLiteral("--qty"), QStringLiteral("--price"),
                                            QStringLiteral("--ven"), QStringLiteral("--atx"), QStringLiteral("--dep"),
                                            QStringLiteral("--date"), QStringLiteral("--fin")});
        const std::pair<const char*, int (*)(CliContext&, const QStringList&)> subcommands[] = {
            {"add", addCommand},       {"list", listCommand},       {"export", exportCommand},
            {"import", importCommand}, {"batches", batchesCommand}, {"remove", removeCommand}};
        for (const auto& [name, run] : subcommands)
            if (!p.isEmpty() && p[0] == QLatin1String(name)) return run(c, p);
        c.err() << "Укажите действие: add, list, export, import, batches или remove\n";
        return 2;
    });

} // namespace
} // namespace medorin::cli

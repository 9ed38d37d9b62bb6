// ABC analysis from the command line: the same run as the analysis window, the ranked rows of
// abc_vrem2 printed one per line; consumption lines stored as the entry window saves them, and
// listed.
#include "abcven/abcanalysis.h"
#include "abcven/abcsettings.h"
#include "abcven/consumption.h"
#include "cli.h"
#include "home.h"
#include "session.h"

#include <QRegularExpression>
#include <cstdio>
#include <optional>

namespace medorin::cli {
namespace {

using namespace medorin::abcven;

std::optional<Variant> variantNamed(const QString& by) {
    if (by == QStringLiteral("mnn")) return Variant::Mnn;
    if (by == QStringLiteral("torg")) return Variant::Torg;
    if (by == QStringLiteral("form")) return Variant::Form;
    if (by == QStringLiteral("atx")) return Variant::Atx;
    return std::nullopt;
}

QDate isoDate(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return re.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
}

const CliCommand abcCommand(
    "abc",
    "abc --by mnn|torg|form|atx [--level 1..5] [--from ГГГГ-ММ-ДД --to ГГГГ-ММ-ДД] [--dep ОТДЕЛЕНИЕ] "
    "[--fin ИСТОЧНИК] — ABC анализ; строки id;name;torg;formVip;summa;ven;abc;Depatment;otkuda",
    [](CliContext& c) {
        const auto variant = variantNamed(c.option(QStringLiteral("--by")));
        if (!variant) {
            c.err() << "Укажите вид анализа: --by mnn|torg|form|atx\n";
            return 2;
        }
        AnalysisRequest request;
        request.variant = *variant;
        if (c.hasOption(QStringLiteral("--level"))) {
            bool ok = false;
            request.atxLevel = c.option(QStringLiteral("--level")).toInt(&ok);
            if (!ok || atxPrefixLength(request.atxLevel) == 0) {
                c.err() << "Уровень АТХ указывается числом от 1 до 5\n";
                return 2;
            }
        }
        if (request.variant == Variant::Atx && request.atxLevel == 0) {
            c.err() << kChooseAtxLevel << "\n";
            return 2;
        }
        AnalysisFilter& f = request.filter;
        const bool hasFrom = c.hasOption(QStringLiteral("--from")), hasTo = c.hasOption(QStringLiteral("--to"));
        if (hasFrom || hasTo) {
            f.usePeriod = true;
            f.from = isoDate(c.option(QStringLiteral("--from")));
            f.to = isoDate(c.option(QStringLiteral("--to")));
            if (!f.from.isValid() || !f.to.isValid()) {
                c.err() << "Укажите обе даты периода в виде ГГГГ-ММ-ДД: --from и --to\n";
                return 2;
            }
        }
        f.useDepartment = c.hasOption(QStringLiteral("--dep"));
        f.department = c.option(QStringLiteral("--dep"));
        f.useSource = c.hasOption(QStringLiteral("--fin"));
        f.source = c.option(QStringLiteral("--fin"));

        // The rows returned are the rows stored: abc_vrem2 need not be read back.
        for (const ResultRow& r : runAnalysis(c.db(), c.home().setting(conf::DataKey2), request))
            c.out() << QStringList{QString::number(r.id), r.name, r.torg, r.formVip, decimalTwoPlaces(r.summa), r.ven,
                                   r.abc, r.depatment, r.otkuda}
                           .join(u';')
                    << "\n";
        return 0;
    });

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

const CliCommand consumptionCommand(
    "consumption",
    "consumption add --inn T --trade T --form T --qty N --price N [--ven V] [--atx T] [--dep T] [--date ГГГГ-ММ-ДД] "
    "[--fin T] — сохранить строку расхода (печатает её Auto); consumption list [--from ГГГГ-ММ-ДД --to ГГГГ-ММ-ДД] — "
    "строки Auto;Name_MNN;Name_torg;Lek_forma;Quantity;Price_one;VEN;Dopolnit;Depatment;Date_;otkuda",
    [](CliContext& c) {
        const QStringList p = c.positional({QStringLiteral("--inn"), QStringLiteral("--trade"), QStringLiteral("--form"),
                                            QStringLiteral("--qty"), QStringLiteral("--price"), QStringLiteral("--ven"),
                                            QStringLiteral("--atx"), QStringLiteral("--dep"), QStringLiteral("--date"),
                                            QStringLiteral("--fin"), QStringLiteral("--from"), QStringLiteral("--to")});
        const QString action = p.value(0);
        if (action == QStringLiteral("add")) {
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
        if (action == QStringLiteral("list")) {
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
        c.err() << "Укажите действие: consumption add ... или consumption list ...\n";
        return 2;
    });

} // namespace
} // namespace medorin::cli

// ABC analysis from the command line: the same run as the analysis window, the ranked rows of
// abc_vrem2 printed one per line.
#include "abcven/abcanalysis.h"
#include "abcven/abcreport.h"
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

// The Word report of a run (and its text file when --txt is given too).
int writeDocuments(CliContext& c, const AnalysisRequest& request, const std::vector<ResultRow>& rows) {
    const ActiveUser user = readActiveUser(c.db(), c.home().setting(conf::DataKey1));
    const ReportContext context{request.variant, request.atxLevel, request.filter, user.work_place, user.adress_uchr};
    writeReport(context, rows, c.option(QStringLiteral("--docx")));
    if (c.hasOption(QStringLiteral("--txt"))) writeResultText(c.db(), c.option(QStringLiteral("--txt")));
    c.out() << "Строк: " << rows.size() << "\n";
    return 0;
}

const CliCommand abcCommand(
    "abc",
    "abc --by mnn|torg|form|atx [--level 1..5] [--from ГГГГ-ММ-ДД --to ГГГГ-ММ-ДД] [--dep ОТДЕЛЕНИЕ] "
    "[--fin ИСТОЧНИК] [--docx ФАЙЛ.docx] [--txt ФАЙЛ] — ABC анализ; строки id;name;torg;formVip;summa;ven;abc;"
    "Depatment;otkuda; --docx: отчет Word, --txt: результат через \";\" (существующий файл не перезаписывается)",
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
        const std::vector<ResultRow> rows = runAnalysis(c.db(), c.home().setting(conf::DataKey2), request);
        if (c.hasOption(QStringLiteral("--docx")))
            return writeDocuments(c, request, rows);
        if (c.hasOption(QStringLiteral("--txt"))) {
            const int lines = writeResultText(c.db(), c.option(QStringLiteral("--txt")));
            c.out() << "Строк: " << lines << "\n";
            return 0;
        }
        for (const ResultRow& r : rows)
            c.out() << QStringList{QString::number(r.id), r.name, r.torg, r.formVip, decimalTwoPlaces(r.summa), r.ven,
                                   r.abc, r.depatment, r.otkuda}
                           .join(u';')
                    << "\n";
        return 0;
    });

} // namespace
} // namespace medorin::cli

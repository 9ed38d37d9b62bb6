// Command of the drug reference: drug.
#include "cli.h"
#include "home.h"
#include "reference/drugreference.h"

namespace medorin::cli {
namespace {

using namespace medorin::reference;

// The section named as its label, with or without the colon, in any case.
std::optional<Section> sectionNamed(const QString& name) {
    QString wanted = name.trimmed();
    if (wanted.endsWith(u':')) wanted.chop(1);
    for (int s = 0; s < SectionCount; ++s) {
        QString label = sectionLabel(Section(s));
        label.chop(1);
        if (label.compare(wanted, Qt::CaseInsensitive) == 0) return Section(s);
    }
    return std::nullopt;
}

void printMonograph(CliContext& c, const Monograph& m, std::optional<Section> only) {
    c.out() << "=== " << m.mnn << "\n" << m.forms << "\n";
    const QUrl atx = atxIndexUrl(c.home().setting(conf::AtcIndexHost), m.atx);
    const QUrl card = drugBankUrl(c.home().setting(conf::DrugBankHost), m.drugBank);
    if (!card.isEmpty()) c.out() << "Drug Bank: " << card.toString() << "\n";
    if (!atx.isEmpty()) c.out() << "ATX: " << m.atx << " " << atx.toString() << "\n";
    for (int s = 0; s < SectionCount; ++s) {
        if (only && *only != Section(s)) continue;
        c.out() << sectionLabel(Section(s)) << "\n" << m.section(Section(s)) << "\n";
    }
    c.out() << "\n";
}

void printTradeNames(CliContext& c, const QList<TradeNameEntry>& rows) {
    if (rows.isEmpty()) return;
    c.out() << "Торговое наименование\tМеждународное непатентованное наименование\n";
    for (const TradeNameEntry& t : rows) c.out() << t.torg << "\t" << t.mnn << "\n";
}

const CliCommand drugCommand(
    "drug",
    "drug --inn ТЕКСТ | --trade ТЕКСТ [--section РАЗДЕЛ] — найти в справочнике лекарственных средств статьи по МНН "
    "или торговые наименования и вывести их, как окно справочника (РАЗДЕЛ — название раздела статьи, например "
    "«Показания»)",
    [](CliContext& c) {
        const bool byInn = c.hasOption(QStringLiteral("--inn"));
        const bool byTrade = c.hasOption(QStringLiteral("--trade"));
        if (byInn == byTrade) {
            c.err() << "Укажите одно из: --inn ТЕКСТ или --trade ТЕКСТ\n";
            return 2;
        }
        std::optional<Section> only;
        if (c.hasOption(QStringLiteral("--section"))) {
            only = sectionNamed(c.option(QStringLiteral("--section")));
            if (!only) {
                QStringList names;
                for (int s = 0; s < SectionCount; ++s) names << sectionLabel(Section(s));
                c.err() << "Нет такого раздела статьи. Разделы: " << names.join(QStringLiteral(" ")) << "\n";
                return 2;
            }
        }
        DrugReference::createWorkTable(c.db());
        DrugReference ref(c.db(), c.home().setting(conf::DataKey1));
        QList<MonographEntry> monographs;
        QList<TradeNameEntry> tradeNames;
        if (byInn) {
            const InnSearch found = ref.searchInn(c.option(QStringLiteral("--inn")));
            if (found.monographs.isEmpty()) {
                c.err() << NotFoundNotice << "\n";
                return 1;
            }
            monographs = found.monographs;
            tradeNames = found.tradeNames;
        } else {
            const TradeSearch found = ref.searchTrade(c.option(QStringLiteral("--trade")));
            monographs = found.monographs;
            tradeNames = found.tradeNames;
        }
        for (const MonographEntry& e : monographs)
            if (const auto m = ref.monograph(e.id)) printMonograph(c, *m, only);
        printTradeNames(c, tradeNames);
        return 0;
    });

} // namespace
} // namespace medorin::cli

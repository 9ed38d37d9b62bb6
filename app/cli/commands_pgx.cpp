// Commands of the pharmacogenetics module: a formula file, the catalogue, a test run, the archive.
#include "cli.h"
#include "pgx/catalogue.h"
#include "pgx/conclusionarchive.h"
#include "pgx/testformula.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace medorin::cli {
namespace {

int printOutcome(CliContext& c, const pgx::FormulaOutcome& outcome) {
    if (outcome.status != pgx::FormulaOutcome::Status::Ok) {
        c.err() << outcome.text << "\n";
        return 1;
    }
    c.out() << outcome.text << "\n";
    return 0;
}

const CliCommand formulaCommand(
    "formula", "formula ФАЙЛ [ЗНАЧЕНИЕ…] — выполнить формулу теста: TestFunction со значениями как текст",
    [](CliContext& c) {
        const QStringList p = c.positional();
        if (p.isEmpty()) {
            c.err() << "Укажите файл с формулой\n";
            return 2;
        }
        QFile file(p[0]);
        if (!file.open(QIODevice::ReadOnly)) {
            c.err() << "Не удалось открыть файл " << p[0] << ": " << file.errorString() << "\n";
            return 2;
        }
        return printOutcome(c, pgx::runTestFormula(QString::fromUtf8(file.readAll()), p.mid(1)));
    });

int listTests(CliContext& c) {
    for (const pgx::TestEntry& t : pgx::Catalogue(c.db()).allTests())
        c.out() << t.section << '\t' << (t.available ? "доступен" : "в разработке") << '\t' << t.name << "\n";
    return 0;
}

int runTest(CliContext& c, const QStringList& p) {
    if (p.isEmpty()) {
        c.err() << "Укажите название теста (список: pgx tests)\n";
        return 2;
    }
    pgx::Catalogue catalogue(c.db());
    const std::optional<bool> available = catalogue.isAvailable(p[0]);
    if (!available) {
        c.err() << "Тест «" << p[0] << "» не найден в каталоге (список: pgx tests)\n";
        return 2;
    }
    if (!*available) {
        c.err() << "Данный тест в разработке. Приносим свои извинения.\n";
        return 1;
    }
    QList<pgx::TestInput> inputs = catalogue.inputs(p[0]);
    const QStringList values = p.mid(1);
    if (values.size() != inputs.size()) {
        std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.poradok < b.poradok; });
        c.err() << "Тест ожидает " << inputs.size() << " значений по порядку:\n";
        for (const pgx::TestInput& in : inputs) {
            c.err() << "  " << in.poradok << ". " << in.caption;
            if (in.kind == pgx::InputKind::Choice) c.err() << " (" << in.items.join(QStringLiteral(" | ")) << ")";
            c.err() << "\n";
        }
        return 2;
    }
    // Values come in argument order already: each input's value is the one at its poradok.
    QStringList byInput;
    for (const pgx::TestInput& in : inputs) byInput << values.value(in.poradok - 1);
    return printOutcome(c, pgx::runCatalogueTest(c.db(), p[0], pgx::argumentsByPoradok(inputs, byInput)));
}

int listArchive(CliContext& c) {
    pgx::ConclusionArchive archive(c.db());
    const QList<pgx::Conclusion> rows = c.hasOption(QStringLiteral("--name"))
                                            ? archive.byNamePrefix(c.option(QStringLiteral("--name")))
                                            : archive.all();
    for (const pgx::Conclusion& r : rows) {
        c.out() << r.id << '\t' << r.sampleDate.toString(Qt::ISODate) << '\t' << r.fioPatient << '\t' << r.testName << "\n";
        for (const QString& line : r.conclusion.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
            c.out() << '\t' << line << "\n";
    }
    return 0;
}

const CliCommand pgxCommand(
    "pgx",
    "pgx tests | pgx run ТЕСТ ЗНАЧЕНИЕ… (в порядке аргументов формулы) | pgx archive [--name НАЧАЛО_ФИО] — "
    "каталог фармакогенетических тестов, расчет заключения, архив заключений",
    [](CliContext& c) {
        const QStringList p = c.positional({QStringLiteral("--name")});
        const QString sub = p.value(0);
        if (sub == QLatin1String("tests")) return listTests(c);
        if (sub == QLatin1String("run")) return runTest(c, p.mid(1));
        if (sub == QLatin1String("archive")) return listArchive(c);
        c.err() << "Укажите действие: pgx tests | pgx run ТЕСТ ЗНАЧЕНИЕ… | pgx archive [--name НАЧАЛО_ФИО]\n";
        return 2;
    });

} // namespace
} // namespace medorin::cli

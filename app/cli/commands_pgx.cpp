// Commands of the pharmacogenetics module: formula.
#include "cli.h"
#include "pgx/testformula.h"

#include <QFile>

namespace medorin::cli {
namespace {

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
        const QString source = QString::fromUtf8(file.readAll());
        const pgx::FormulaOutcome outcome = pgx::runTestFormula(source, p.mid(1));
        if (outcome.status != pgx::FormulaOutcome::Status::Ok) {
            c.err() << outcome.text << "\n";
            return 1;
        }
        c.out() << outcome.text << "\n";
        return 0;
    });

} // namespace
} // namespace medorin::cli

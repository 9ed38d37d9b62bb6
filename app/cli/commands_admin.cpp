// The administrator panel's maintenance from the command line: reset, register import.
#include "admin/adminpanel.h"
#include "cli.h"

namespace medorin::cli {
namespace {

const CliCommand adminCommand(
    "admin",
    "admin reset --yes | admin register ФАЙЛ [--rows N] [--append] — сброс базы к поставляемому состоянию; "
    "загрузка реестра ЛС (.xls/.xlsx, строки 3…N, столбцы A–K) в vrem_exel",
    [](CliContext& c) {
        const QStringList args = c.positional({QStringLiteral("--rows")});
        const QString sub = args.value(0);
        if (sub == QLatin1String("reset") && args.size() == 1) {
            if (!c.hasOption(QStringLiteral("--yes"))) {
                c.err() << "Сброс удаляет учётные записи, извещения и сообщения; подтвердите ключом --yes\n";
                return 2;
            }
            resetDatabase(c.db());
            c.out() << "База данных приведена к поставляемому состоянию\n";
            return 0;
        }
        if (sub == QLatin1String("register") && args.size() == 2) {
            // without --rows: every row of the sheet
            const int rows = registerRowCount(c.option(QStringLiteral("--rows"), QString::number(1 << 30)));
            const RegisterImportResult r = importRegister(c.db(), args[1], rows, !c.hasOption(QStringLiteral("--append")));
            c.out() << "Загружено строк: " << r.rows;
            if (r.badDates) c.out() << ", без даты регистрации (дата не прочитана): " << r.badDates;
            c.out() << "\n";
            return 0;
        }
        c.err() << "Использование: medorin-cli admin reset --yes | admin register ФАЙЛ [--rows N] [--append]\n";
        return 2;
    });

} // namespace
} // namespace medorin::cli

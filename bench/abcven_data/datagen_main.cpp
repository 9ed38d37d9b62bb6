// abcven_datagen: fills a home's database with a large ABC/VEN data set (see abcvendata.h).
#include "abcvendata.h"

#include "db/database.h"
#include "error.h"
#include "home.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace medorin;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    // Gives the argument that follows the flag, or the default when the flag is absent or is the
    // last argument, so a trailing "--seed" falls back to "1".
    auto option = [&](const QString& name, const QString& def = {}) {
        const int at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : def;
    };
    const QString homeDir = option(QStringLiteral("--home"));
    if (homeDir.isEmpty()) {
        err << "abcven_datagen --home DIR [--lines N] [--certificates N] [--seed S] [--replace-register]"
               " [--from YYYY-MM-DD --to YYYY-MM-DD]\n";
        // Exit code 2 marks a usage error, apart from the 1 for a failed run.
        return 2;
    }
    try {
        Home home(homeDir);
        home.lockExclusive();
        OpenResult opened = openDatabase(home);
        Db& db = *opened.db;
        // A seed that is not a number parses as 0 and is used as seed 0.
        const quint32 seed = option(QStringLiteral("--seed"), QStringLiteral("1")).toUInt();
        const int certificates = option(QStringLiteral("--certificates"), QStringLiteral("0")).toInt();
        if (certificates > 0)
            abcven::data::generateRegister(db, home.setting(conf::DataKey2), certificates, seed,
                                           args.contains(QStringLiteral("--replace-register")));
        const qint64 lines = option(QStringLiteral("--lines"), QStringLiteral("0")).toLongLong();
        if (lines > 0) {
            abcven::data::ConsumptionOptions o;
            o.seed = seed;
            // A missing or malformed date stays invalid and leaves that end of the range at its
            // default, so a lone --from keeps the default end date.
            const QDate from = QDate::fromString(option(QStringLiteral("--from")), Qt::ISODate);
            const QDate to = QDate::fromString(option(QStringLiteral("--to")), Qt::ISODate);
            if (from.isValid()) o.from = from;
            if (to.isValid()) o.to = to;
            abcven::data::generateConsumption(db, lines, o);
        }
        // Reports the requested counts, including zeros for steps that were skipped.
        QTextStream(stdout) << "certificates " << certificates << ", lines " << lines << "\n";
        return 0;
    } catch (const Error& e) {
        err << e.fullText() << "\n";
        return 1;
    }
}

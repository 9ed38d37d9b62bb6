// Build step: runs the delivered scripts on a private embedded server and keeps the resulting
// table files with their manifest (core/db/tablefiles.h), for first starts to copy.
//   make_table_files DELIVERED_DB_DIR OUT_DIR
#include "db/database.h"
#include "db/tablefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

using namespace medorin;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_table_files DELIVERED_DB_DIR OUT_DIR\n");
        return 2;
    }
    const QString delivered = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString out = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QTemporaryDir home;
    try {
        // none from an earlier build: the database below is made by the scripts alone
        QDir(out).removeRecursively();
        Db::startEmbedded(home.filePath(QStringLiteral("data")));
        QString version;
        {
            DbSettings settings;
            settings.database.clear();
            Db db(settings);
            createDatabase(db, QStringLiteral("medor"), delivered);
            version = db.scalar(QStringLiteral("SELECT VERSION()"));
        }
        // the tables closed: their files whole and marked closed properly
        Db::stopEmbedded();
        tablefiles::write(home.filePath(QStringLiteral("data/medor")), out, delivered, version);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.fullText().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

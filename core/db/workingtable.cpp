/*
 * Builds the working table's create statement; IF NOT EXISTS lets it run repeatedly without error
 * on either server kind.
 */
#include "db/workingtable.h"
#include "db/db.h"

namespace medorin {

QString workingTableStatement(const Db& db, const QString& definition) {
    return (db.isEmbedded() ? QStringLiteral("CREATE TABLE IF NOT EXISTS ")
                            : QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS ")) +
           definition;
}

} // namespace medorin

#include "abcven/abcsettings.h"

#include "db/cp1251.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "error.h"

namespace medorin::abcven {
namespace {

QStringList names(Db& db, const char* table) {
    QStringList out;
    for (const Row& r : db.query(QStringLiteral("SELECT `name_` FROM `") + QLatin1String(table) + QStringLiteral("` ORDER BY `id`")))
        out << r.text(0);
    return out;
}

// Every line, empty ones included; but an empty text is an empty list, not one empty entry.
QStringList linesOf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.isEmpty()) return {};
    return text.split(u'\n');
}

// abc_ven keeps department names in 30 characters and sources in 100.
void check(const QStringList& lines, int maxLength, const QString& what) {
    for (const QString& line : lines) {
        if (line.size() > maxLength)
            throw Error(ErrorCode::BadInput,
                        QStringLiteral("%1 длиннее %2 символов").arg(what, QString::number(maxLength)), line);
        cp1251::encode(line); // throws Error(Encoding) naming the character
    }
}

void rewrite(Db& db, const char* table, const QStringList& lines) {
    QStringList values;
    for (const QString& line : lines) values << bindSql(QStringLiteral("(NULL, ?)"), {line});
    // One statement after the truncate: ids follow the order of the rows.
    db.exec(QStringLiteral("TRUNCATE TABLE `") + QLatin1String(table) + u'`');
    if (values.isEmpty()) return;
    db.exec(QStringLiteral("INSERT INTO `") + QLatin1String(table) + QStringLiteral("` (`id`, `name_`) VALUES ") +
            values.join(u','));
}

} // namespace

QStringList departmentNames(Db& db) { return names(db, "abc_dep"); }
QStringList sourceNames(Db& db) { return names(db, "abc_finans"); }

QString departmentsText(Db& db) { return departmentNames(db).join(u'\n'); }
QString sourcesText(Db& db) { return sourceNames(db).join(u'\n'); }

void rewriteDictionaries(Db& db, const QString& departments, const QString& sources) {
    const QStringList dep = linesOf(departments);
    const QStringList fin = linesOf(sources);
    check(dep, 30, QStringLiteral("Название отделения"));
    check(fin, 100, QStringLiteral("Название источника финансирования"));
    rewrite(db, "abc_finans", fin);
    rewrite(db, "abc_dep", dep);
}

} // namespace medorin::abcven

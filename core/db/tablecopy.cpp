#include "db/tablecopy.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>

namespace medorin::tablecopy {

namespace {

const QString Frm = QStringLiteral(".frm");
const QString Myd = QStringLiteral(".MYD");
const QString Sql = QStringLiteral(".sql");

void requireName(const QString& name, const char* what) {
    if (!isPlainIdentifier(name))
        throw Error(ErrorCode::BadInput, QString::fromUtf8(what), name);
}

QString qualified(const QString& database, const QString& table) {
    return u'`' + database + QStringLiteral("`.`") + table + u'`';
}

QString withSlash(QString folder) {
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

void copyFile(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::copy_file(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось скопировать файл таблицы"),
                    from + QStringLiteral(" → ") + to + QStringLiteral(": ") + QString::fromStdString(ec.message()));
    // copy_file keeps the source's mode; the server needs its files read-write for itself.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::WriteGroup);
}

bool isMyIsam(Db& db, const QString& database, const QString& table) {
    return db.scalar(QStringLiteral("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA=? AND TABLE_NAME=?"),
                     {database, table})
               .compare(QStringLiteral("MyISAM"), Qt::CaseInsensitive) == 0;
}

// Column types whose values are written as plain numbers; every other value goes as a hex
// literal, which carries any byte (cp1251 text, binary) unchanged.
bool isNumericType(const QString& type) {
    static const QStringList numeric = {
        QStringLiteral("tinyint"), QStringLiteral("smallint"), QStringLiteral("mediumint"), QStringLiteral("int"),
        QStringLiteral("bigint"),  QStringLiteral("decimal"),  QStringLiteral("float"),     QStringLiteral("double"),
        QStringLiteral("year")};
    return numeric.contains(type.toLower());
}

void writeAll(QFile& f, const QByteArray& bytes) {
    if (f.write(bytes) != bytes.size())
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл копии таблицы"), f.fileName());
}

void dumpTable(Db& db, const QString& database, const QString& table, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать файл копии таблицы"), path);
    const ResultSet create = db.query(QStringLiteral("SHOW CREATE TABLE ") + qualified(database, table));
    if (create.isEmpty()) throw Error(ErrorCode::NotFound, QStringLiteral("Нет таблицы"), table);
    writeAll(f, create[0].bytes(1) + ";\n");

    std::vector<bool> numeric;
    for (const Row& r : db.query(QStringLiteral("SELECT DATA_TYPE FROM information_schema.COLUMNS "
                                                "WHERE TABLE_SCHEMA=? AND TABLE_NAME=? ORDER BY ORDINAL_POSITION"),
                                 {database, table}))
        numeric.push_back(isNumericType(r.text(0)));

    const QByteArray head = "INSERT INTO `" + table.toLatin1() + "` VALUES ";
    constexpr qint64 chunk = 50000;     // rows read per query
    constexpr qsizetype statement = 512 * 1024; // bytes per INSERT, well under max_allowed_packet
    QByteArray out;
    for (qint64 offset = 0;; offset += chunk) {
        const ResultSet rows = db.query(QStringLiteral("SELECT * FROM %1 LIMIT %2 OFFSET %3")
                                            .arg(qualified(database, table))
                                            .arg(chunk)
                                            .arg(offset));
        for (const Row& r : rows) {
            out += out.isEmpty() ? head + '(' : QByteArray(",(");
            for (int c = 0; c < r.size(); ++c) {
                if (c) out += ',';
                if (r.isNull(c)) out += "NULL";
                else if (size_t(c) < numeric.size() && numeric[size_t(c)]) out += r.bytes(c);
                else out += "X'" + r.bytes(c).toHex() + '\'';
            }
            out += ')';
            if (out.size() >= statement) {
                writeAll(f, out + ";\n");
                out.clear();
            }
        }
        if (rows.size() < chunk) break;
    }
    if (!out.isEmpty()) writeAll(f, out + ";\n");
    if (!f.flush()) throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл копии таблицы"), path);
}

// A dump is outside input: only its own two kinds of statement are run, for the named table, and a
// definition may not place files outside the server's data folder.
void loadDump(Db& db, const QString& database, const QString& table, const QString& path, const QString& savedName) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось прочитать файл копии таблицы"), path);
    const QString text = QString::fromLatin1(f.readAll()); // hex literals and ASCII definitions
    const QString createHead = QStringLiteral("CREATE TABLE `%1` (").arg(savedName);
    const QString insertHead = QStringLiteral("INSERT INTO `%1` VALUES ").arg(savedName);
    const QStringList statements = splitScript(text);
    static const QRegularExpression selectWord(QStringLiteral("\\bselect\\b"), QRegularExpression::CaseInsensitiveOption);
    if (statements.isEmpty() || !statements[0].startsWith(createHead) ||
        statements[0].contains(QStringLiteral("DIRECTORY"), Qt::CaseInsensitive) ||
        statements[0].contains(selectWord))
        throw Error(ErrorCode::FileFormat, QStringLiteral("Файл копии таблицы повреждён"), path);
    for (int i = 1; i < statements.size(); ++i)
        if (!statements[i].startsWith(insertHead) || statements[i].contains(selectWord))
            throw Error(ErrorCode::FileFormat, QStringLiteral("Файл копии таблицы повреждён"), path);
    const QString target = qualified(database, table);
    db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + target);
    db.exec(QStringLiteral("CREATE TABLE ") + target + QStringLiteral(" (") + statements[0].mid(createHead.size()));
    const QString insertTarget = QStringLiteral("INSERT INTO ") + target + QStringLiteral(" VALUES ");
    for (int i = 1; i < statements.size(); ++i) db.exec(insertTarget + statements[i].mid(insertHead.size()));
}

void loadTableFiles(Db& db, const QString& database, const QString& table, const QString& folder,
                    const QString& savedName) {
    if (!db.isEmbedded())
        throw Error(ErrorCode::BadInput,
                    QStringLiteral("Файлы таблиц можно восстановить только во встроенную базу данных; "
                                   "для сервера нужна копия в виде SQL"),
                    table);
    const QString dir = dataDir(db) + database + u'/';
    if (!QFileInfo(dir).isDir()) throw Error(ErrorCode::NotFound, QStringLiteral("Нет папки базы данных"), dir);
    // Never write over the files of an open table: it goes first.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + qualified(database, table));
    copyFile(folder + savedName + Frm, dir + table + Frm);
    copyFile(folder + savedName + Myd, dir + table + Myd);
    QFile::remove(dir + table + QStringLiteral(".MYI"));
    const ResultSet result = db.query(QStringLiteral("REPAIR TABLE ") + qualified(database, table) +
                                      QStringLiteral(" USE_FRM"));
    // Rows: Table, Op, Msg_type, Msg_text; a "warning" about the row count is expected (the index
    // is new), the last row is the status.
    QString problem;
    for (const Row& r : result)
        if (r.text(2).compare(QStringLiteral("error"), Qt::CaseInsensitive) == 0) problem += r.text(3) + u' ';
    if (result.isEmpty() || result[result.size() - 1].text(3) != QStringLiteral("OK"))
        problem += result.isEmpty() ? QStringLiteral("нет ответа") : result[result.size() - 1].text(3);
    if (!problem.isEmpty()) {
        try {
            db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + qualified(database, table));
        } catch (const Error&) {
        }
        throw Error(ErrorCode::Database, QStringLiteral("Не удалось восстановить таблицу ") + table,
                    problem.trimmed());
    }
}

} // namespace

QStringList fileNames(const QString& table, Form form) {
    if (form == Form::TableFiles) return {table + Myd, table + Frm};
    return {table + Sql};
}

Form savedForm(const QString& folder, const QString& table) {
    const QString dir = withSlash(folder);
    if (QFileInfo::exists(dir + table + Frm) && QFileInfo::exists(dir + table + Myd)) return Form::TableFiles;
    if (QFileInfo::exists(dir + table + Sql)) return Form::Dump;
    throw Error(ErrorCode::NotFound, QStringLiteral("В копии нет файлов таблицы"), table);
}

QString dataDir(Db& db) { return withSlash(db.scalar(QStringLiteral("SELECT @@datadir"))); }

QList<Form> copyOut(Db& db, const QString& database, const QStringList& tables, const QString& folder,
                    const std::function<void(int)>& step) {
    requireName(database, "Недопустимое имя базы данных");
    for (const QString& t : tables) requireName(t, "Недопустимое имя таблицы");
    const QString dir = withSlash(folder);
    if (!QDir().mkpath(dir)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать папку"), dir);
    if (tables.isEmpty()) return {};

    QList<Form> forms;
    for (const QString& t : tables)
        forms << (db.isEmbedded() && isMyIsam(db, database, t) ? Form::TableFiles : Form::Dump);

    QStringList names;
    for (const QString& t : tables) names << qualified(database, t);
    // One lock over every table: the copy is one consistent set. FLUSH ... WITH READ LOCK writes
    // the tables' state to their files and keeps writers out until UNLOCK.
    if (db.isEmbedded()) db.exec(QStringLiteral("FLUSH TABLES ") + names.join(u',') + QStringLiteral(" WITH READ LOCK"));
    else db.exec(QStringLiteral("LOCK TABLES ") + names.join(QStringLiteral(" READ,")) + QStringLiteral(" READ"));
    try {
        const QString data = db.isEmbedded() ? dataDir(db) + database + u'/' : QString();
        for (int i = 0; i < tables.size(); ++i) {
            if (forms[i] == Form::TableFiles) {
                copyFile(data + tables[i] + Frm, dir + tables[i] + Frm);
                copyFile(data + tables[i] + Myd, dir + tables[i] + Myd);
            } else {
                dumpTable(db, database, tables[i], dir + tables[i] + Sql);
            }
            if (step) step(i);
        }
    } catch (...) {
        try {
            db.exec(QStringLiteral("UNLOCK TABLES"));
        } catch (const Error&) {
        }
        throw;
    }
    db.exec(QStringLiteral("UNLOCK TABLES"));
    return forms;
}

void copyIn(Db& db, const QString& database, const QString& table, const QString& folder,
            const QString& savedName) {
    requireName(database, "Недопустимое имя базы данных");
    requireName(table, "Недопустимое имя таблицы");
    requireName(savedName, "Недопустимое имя таблицы");
    const QString dir = withSlash(folder);
    if (savedForm(dir, savedName) == Form::TableFiles) loadTableFiles(db, database, table, dir, savedName);
    else loadDump(db, database, table, dir + savedName + Sql, savedName);
}

} // namespace medorin::tablecopy

#include "db/database.h"
#include "db/sqltext.h"
#include "home.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace medorin {

DbSettings dbSettingsFrom(const Home& home) {
    DbSettings s;
    s.mode = home.setting(conf::DbMode).compare(QStringLiteral("server"), Qt::CaseInsensitive) == 0
                 ? DbSettings::Mode::Server
                 : DbSettings::Mode::Embedded;
    s.host = home.setting(conf::DbHost);
    s.port = home.setting(conf::DbPort).toUInt();
    s.socket = home.setting(conf::DbSocket);
    s.user = home.setting(conf::DbUser);
    s.password = home.setting(conf::DbPassword);
    s.database = home.setting(conf::DbName);
    return s;
}

bool databaseExists(Db& db, const QString& name) {
    return !db.query(QStringLiteral("SHOW DATABASES LIKE ") + quoted(name)).isEmpty();
}

namespace {

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось прочитать файл"), path);
    return QString::fromUtf8(f.readAll());
}

// CREATE PROCEDURE needs mysql.proc; func and plugin keep the server from complaining.
void ensureSystemTables(Db& db) {
    if (databaseExists(db, QStringLiteral("mysql")) &&
        !db.query(QStringLiteral("SHOW TABLES FROM mysql LIKE 'proc'")).isEmpty())
        return;
    const QString sql = readText(QStringLiteral("/usr/share/mysql/mysql_system_tables.sql"));
    db.exec(QStringLiteral("CREATE DATABASE IF NOT EXISTS mysql"));
    static const QRegularExpression re(QStringLiteral("^CREATE TABLE IF NOT EXISTS (proc|func|plugin) \\(.*;$"),
                                       QRegularExpression::MultilineOption);
    auto it = re.globalMatch(sql);
    int found = 0;
    while (it.hasNext()) {
        QString stmt = it.next().captured(0);
        stmt.chop(1);
        db.exec(QStringLiteral("USE mysql"));
        db.exec(stmt);
        ++found;
    }
    if (found < 3)
        throw Error(ErrorCode::Database, QStringLiteral("Не найдены системные таблицы сервера базы данных"));
}

void runFolder(Db& db, const QString& folder) {
    QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        try {
            db.runScript(readText(dir.filePath(f)));
        } catch (const Error& e) {
            throw Error(e.code(), e.message(), QStringLiteral("%1: %2").arg(dir.filePath(f), e.detail()));
        }
    }
}

} // namespace

void createDatabase(Db& db, const QString& name, const QString& deliveredDir) {
    if (!isPlainIdentifier(name))
        throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимое имя базы данных"), name);
    if (!QFileInfo::exists(deliveredDir + QStringLiteral("/schema")))
        throw Error(ErrorCode::NotFound, QStringLiteral("Не найдены файлы поставляемой базы данных"), deliveredDir);
    ensureSystemTables(db); // a real server has them; a bare test server may not
    db.exec(QStringLiteral("CREATE DATABASE `%1` DEFAULT CHARACTER SET cp1251 COLLATE cp1251_general_ci").arg(name));
    try {
        db.use(name);
        for (const char* sub : {"schema", "data", "routines"})
            runFolder(db, deliveredDir + u'/' + QLatin1String(sub));
    } catch (...) {
        try {
            db.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
        } catch (...) {
        }
        throw;
    }
}

OpenResult openDatabase(const Home& home) {
    DbSettings settings = dbSettingsFrom(home);
    if (settings.mode == DbSettings::Mode::Embedded) Db::startEmbedded(home.dataDir());
    const QString name = settings.database;
    settings.database.clear();
    OpenResult result;
    result.db = std::make_unique<Db>(settings);
    if (!databaseExists(*result.db, name)) {
        createDatabase(*result.db, name, Home::deliveredDbDir());
        result.created = true;
    }
    result.db->use(name);
    return result;
}

std::unique_ptr<Db> openSecondConnection(const Home& home) {
    return std::make_unique<Db>(dbSettingsFrom(home));
}

} // namespace medorin

#include "db/database.h"
#include "scratch.h"
#include "db/sqltext.h"
#include "db/tablefiles.h"
#include "home.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <optional>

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
    QString pattern = name;
    pattern.replace(u'_', QStringLiteral("\\_")); // a LIKE pattern: "_" matches itself only
    return !db.query(QStringLiteral("SHOW DATABASES LIKE ?"), {pattern}).isEmpty();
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

namespace {

// Present only while a creation is under way: made right after CREATE DATABASE, dropped as the
// very last step. A start killed in between leaves it behind.
const QString kCreationMark = QStringLiteral("medorin_creation");

// Tables only a user fills; a database holding rows in one of them is never dropped.
const char* const kUserDataTables[] = {"abc_ven", "abc_import", "user", "main494", "inf_adverse", "inf_adverse_add"};

QStringList tablesOf(Db& db, const QString& name) {
    QStringList out;
    for (const Row& r : db.query(QStringLiteral("SHOW TABLES FROM `") + name + u'`')) out << r.text(0);
    return out;
}

bool holdsUserData(Db& db, const QString& name, const QStringList& tables) {
    for (const char* t : kUserDataTables) {
        const QString table = QLatin1String(t);
        if (!tables.contains(table, Qt::CaseInsensitive)) continue;
        try {
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM `") + name + QStringLiteral("`.`") + table + u'`') !=
                QStringLiteral("0"))
                return true;
        } catch (const Error&) {
            return true; // unreadable: it may hold rows
        }
    }
    return false;
}

// Several workstations may start on one server at once: only one of them looks at and creates
// the database at a time.
class CreationLock {
public:
    CreationLock(Db& db, const QString& name) : m_db(db), m_lock(QStringLiteral("medorin_create_") + name) {
        if (m_db.scalar(QStringLiteral("SELECT GET_LOCK(?, 600)"), {m_lock}) != QStringLiteral("1"))
            throw Error(ErrorCode::Busy, QStringLiteral("База данных создаётся другим рабочим местом. Повторите запуск позже."));
    }
    ~CreationLock() {
        try {
            m_db.exec(QStringLiteral("DO RELEASE_LOCK(?)"), {m_lock});
        } catch (...) {
        }
    }

private:
    Db& m_db;
    QString m_lock;
};

} // namespace

bool creationUnfinished(Db& db, const QString& name) {
    const QStringList tables = tablesOf(db, name);
    return tables.isEmpty() || tables.contains(kCreationMark, Qt::CaseInsensitive);
}

void createDatabase(Db& db, const QString& name, const QString& deliveredDir) {
    if (!isPlainIdentifier(name))
        throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимое имя базы данных"), name);
    if (!QFileInfo::exists(deliveredDir + QStringLiteral("/schema")))
        throw Error(ErrorCode::NotFound, QStringLiteral("Не найдены файлы поставляемой базы данных"), deliveredDir);
    ensureSystemTables(db); // a real server has them; a bare test server may not
    db.exec(QStringLiteral("CREATE DATABASE `") + name +
            QStringLiteral("` DEFAULT CHARACTER SET cp1251 COLLATE cp1251_general_ci"));
    try {
        db.use(name);
        db.exec(QStringLiteral("CREATE TABLE `") + kCreationMark +
                QStringLiteral("` (`started` DATETIME NOT NULL) ENGINE=MyISAM"));
        db.exec(QStringLiteral("INSERT INTO `") + kCreationMark + QStringLiteral("` VALUES (NOW())"));
        const QString tableFiles = tablefiles::installedDir(deliveredDir);
        if (db.isEmbedded() && tablefiles::usable(tableFiles, deliveredDir, db.scalar(QStringLiteral("SELECT VERSION()")))) {
            // the schema and data scripts' result, made from them at build time and checked
            tablefiles::copyInto(tableFiles, QDir(db.scalar(QStringLiteral("SELECT @@datadir"))).filePath(name));
            runFolder(db, deliveredDir + QStringLiteral("/routines"));
        } else {
            for (const char* sub : {"schema", "data", "routines"})
                runFolder(db, deliveredDir + u'/' + QLatin1String(sub));
        }
        db.exec(QStringLiteral("DROP TABLE `") + kCreationMark + u'`');
    } catch (...) {
        try {
            db.exec(QStringLiteral("DROP DATABASE IF EXISTS `") + name + u'`');
        } catch (...) {
        }
        throw;
    }
}

namespace {

// Creates the database when it is missing; redoes a creation that never finished.
bool ensureDatabase(Db& db, const QString& name) {
    CreationLock lock(db, name);
    if (databaseExists(db, name)) {
        if (!creationUnfinished(db, name)) return false;
        if (holdsUserData(db, name, tablesOf(db, name)))
            throw Error(ErrorCode::Database,
                        QStringLiteral("Создание базы данных %1 не было завершено, но в ней уже есть данные "
                                       "пользователя. База данных оставлена как есть; обратитесь к администратору.")
                            .arg(name));
        // Nothing was ever accepted from it: start the creation again from the beginning.
        if (db.isEmbedded()) tablefiles::removeTablelessFiles(QDir(db.scalar(QStringLiteral("SELECT @@datadir"))).filePath(name));
        db.exec(QStringLiteral("DROP DATABASE `") + name + u'`');
    }
    createDatabase(db, name, Home::deliveredDbDir());
    return true;
}

// The state of a MyISAM index file header: the number of connections that had the table open
// for writing without closing it, and the flags "changed", "crashed", "crashed during repair".
// No table is opened for this, so a long automatic repair is known of before it starts.
bool myisamNeedsCheck(const QString& indexFile) {
    QFile f(indexFile);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(27);
    if (head.size() < 27 || uchar(head[0]) != 0xFE || uchar(head[1]) != 0xFE) return false;
    const int openCount = (uchar(head[24]) << 8) | uchar(head[25]);
    const uchar state = uchar(head[26]);
    constexpr uchar crashed = 2, crashedOnRepair = 4;
    return openCount > 0 || (state & (crashed | crashedOnRepair)) != 0;
}

// The last row of CHECK / REPAIR TABLE: Table, Op, Msg_type, Msg_text.
bool reportsOk(const ResultSet& rs) {
    if (rs.isEmpty()) return false;
    for (const Row& r : rs)
        if (r.size() >= 4 && r.text(2).compare(QStringLiteral("error"), Qt::CaseInsensitive) == 0) return false;
    const Row& last = rs[rs.size() - 1];
    if (last.size() < 4 || last.text(2).compare(QStringLiteral("status"), Qt::CaseInsensitive) != 0) return false;
    const QString text = last.text(3);
    return text == QStringLiteral("OK") || text == QStringLiteral("Table is already up to date");
}

bool tableChecksClean(Db& db, const QString& table, const char* how) {
    try {
        return reportsOk(db.query(QStringLiteral("CHECK TABLE `") + table + QStringLiteral("` ") + QLatin1String(how)));
    } catch (const Error&) {
        return false;
    }
}

bool repairTable(Db& db, const QString& table) {
    for (const char* form : {"", " EXTENDED", " USE_FRM"}) {
        try {
            if (reportsOk(db.query(QStringLiteral("REPAIR TABLE `") + table + u'`' + QLatin1String(form))) &&
                tableChecksClean(db, table, ""))
                return true;
        } catch (const Error&) {
        }
    }
    return false;
}

} // namespace

void checkAndRepairTables(Db& db, const QString& dataDir, OpenResult& result, const RepairNotice& notice) {
    QStringList candidates;
    const QString dbDir = dataDir.isEmpty() ? QString() : dataDir + u'/' + db.settings().database;
    if (!dbDir.isEmpty()) {
        for (const QString& f : QDir(dbDir).entryList({QStringLiteral("*.MYI")}, QDir::Files, QDir::Name))
            if (myisamNeedsCheck(dbDir + u'/' + f)) candidates << f.chopped(4);
    } else {
        // A server: its own FAST check looks only at tables not closed properly.
        const QStringList tables = tablesOf(db, db.settings().database);
        for (const QString& t : tables)
            if (!tableChecksClean(db, t, "FAST QUICK")) candidates << t;
    }
    QStringList clean;
    for (const QString& table : candidates) {
        if (!isPlainIdentifier(table)) continue;
        if (notice) notice(table);
        // A table whose data checks clean gets its damage marks cleared by the check itself;
        // opening a damaged one runs the server's automatic repair.
        if (tableChecksClean(db, table, "")) {
            result.repaired << table;
            clean << table;
            continue;
        }
        if (repairTable(db, table)) {
            result.repaired << table;
            clean << table;
        } else {
            result.unrepaired << table;
        }
    }
    if (dbDir.isEmpty()) return;
    // The automatic repair keeps the damaged data file as "<table>-<time>.BAK"; once the table
    // checks clean the copy is only wasted space.
    const QFileInfoList backups = QDir(dbDir).entryInfoList({QStringLiteral("*.BAK")}, QDir::Files);
    for (const QFileInfo& b : backups) {
        const QString table = b.completeBaseName().section(u'-', 0, -2);
        if (table.isEmpty() || !isPlainIdentifier(table) || result.unrepaired.contains(table)) continue;
        if (!clean.contains(table)) {
            if (!QFileInfo::exists(dbDir + u'/' + table + QStringLiteral(".frm")) || !tableChecksClean(db, table, "QUICK"))
                continue;
            clean << table;
        }
        QFile::remove(b.absoluteFilePath());
    }
}

OpenResult openDatabase(const Home& home, const RepairNotice& notice) {
    DbSettings settings = dbSettingsFrom(home);
    const bool embedded = settings.mode == DbSettings::Mode::Embedded;
    if (embedded) Db::startEmbedded(home.dataDir());
    const QString name = settings.database;
    if (!isPlainIdentifier(name))
        throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимое имя базы данных"), name);
    settings.database.clear();
    OpenResult result;
    result.db = std::make_unique<Db>(settings);
    result.created = ensureDatabase(*result.db, name);
    result.db->use(name);
    if (!result.created) {
        checkAndRepairTables(*result.db, embedded ? QDir(home.dataDir()).absolutePath() : QString(), result, notice);
        removeLeftovers(*result.db, home);
    }
    return result;
}

std::unique_ptr<Db> openSecondConnection(const Home& home) {
    return std::make_unique<Db>(dbSettingsFrom(home));
}

} // namespace medorin

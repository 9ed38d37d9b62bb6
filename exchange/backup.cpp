#include "exchange/backup.h"
#include "exchange/exchangeclient.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "db/tablecopy.h"
#include "error.h"
#include "home.h"
#include "sevenzip.h"
#include "archivecheck.h"
#include "crashpoint.h"
#include "db/namedlock.h"
#include "scratch.h"

#include <QDir>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace medorin::backup {

namespace {

const QString BaseList = QStringLiteral("base.vtx");
const QString& Scratch = scratch::RestoreDatabase;
const QString& Aside = scratch::RestoreAside;

QString currentDatabase(Db& db) {
    const QString name = db.scalar(QStringLiteral("SELECT DATABASE()"));
    if (!isPlainIdentifier(name))
        throw Error(ErrorCode::Internal, QStringLiteral("Не выбрана база данных"), name);
    return name;
}

void writeBaseList(const QString& path, const QStringList& tables) {
    QSaveFile f(path);
    QByteArray text;
    for (const QString& t : tables) text += t.toLatin1() + "\r\n";
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать список таблиц"), path);
}

QStringList readBaseList(const QString& path, const ArchiveLimits& limits) {
    if (!QFileInfo::exists(path)) throw Error(ErrorCode::FileFormat, QStringLiteral("В архиве нет списка таблиц base.vtx"));
    QStringList names;
    for (const QByteArray& line : readListFile(path, limits).split('\n')) {
        const QString name = QString::fromLatin1(line).trimmed();
        if (name.isEmpty()) continue;
        if (!isPlainIdentifier(name))
            throw Error(ErrorCode::FileFormat, QStringLiteral("Недопустимое имя таблицы в архиве"), name.left(64));
        names << name;
    }
    return names;
}

QString ident(const QString& database, const QString& table) {
    return u'`' + database + QStringLiteral("`.`") + table + u'`';
}

bool tableExists(Db& db, const QString& database, const QString& table) {
    return !db.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=? AND TABLE_NAME=?"),
                      {database, table})
                .startsWith(u'0');
}

void recreateScratch(Db& db, const QString& name) {
    db.exec(QStringLiteral("DROP DATABASE IF EXISTS `") + name + u'`');
    db.exec(QStringLiteral("CREATE DATABASE `") + name + QStringLiteral("` DEFAULT CHARACTER SET cp1251 COLLATE cp1251_general_ci"));
}

void dropScratchDatabases(Db& db) {
    db.exec(QStringLiteral("DROP DATABASE IF EXISTS `") + Aside + u'`');
    db.exec(QStringLiteral("DROP DATABASE IF EXISTS `") + Scratch + u'`');
}


} // namespace

QString archivePassword(const Home& home) {
    return home.setting(QString::fromLatin1(PasswordKey), QStringLiteral("804913"));
}

QString accountArchivePassword(const Home& home, const QString& guid) {
    const QString secret = home.setting(accountSecretKey(guid), QString());
    if (secret.isEmpty()) return archivePassword(home);
    const QByteArray mac = QMessageAuthenticationCode::hash("medorin backup " + guid.toUpper().toLatin1(), secret.toLatin1(),
                                                            QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QStringList archivedTables(Db& db) {
    QStringList names;
    for (const Row& r : db.query(QStringLiteral("SELECT name FROM `arhiv`"))) {
        const QString name = r.text(0).trimmed();
        if (!isPlainIdentifier(name))
            throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимое имя таблицы в списке архивации"), name);
        names << name;
    }
    return names;
}

QString makeArchive(Db& db, Home& home, const QString& guid, const Progress& progress) {
    // The GUID names a file: braces, hex digits and dashes only.
    static const QRegularExpression guidForm(QStringLiteral("^\\{?[0-9A-Fa-f-]{1,64}\\}?$"));
    if (!guidForm.match(guid).hasMatch())
        throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимый идентификатор пользователя"), guid);
    const QStringList tables = archivedTables(db);
    const QString staging = scratch::backupStagingFolder(home);
    QDir(staging).removeRecursively();
    const QString archive = home.file(guid + QStringLiteral(".7z"));
    try {
        const QList<tablecopy::Saved> saved =
            tablecopy::copyOut(db, currentDatabase(db), tables, staging, [&](int i) {
                if (progress) progress(i + 1, int(tables.size()) + 1);
            });
        writeBaseList(staging + BaseList, tables);
        Manifest manifest;
        manifest.version = QStringLiteral(MEDORIN_VERSION);
        QStringList files;
        for (int i = 0; i < tables.size(); ++i) {
            files << tablecopy::fileNames(tables[i], saved[i].form);
            manifest.tables.insert(tables[i], saved[i].digest);
        }
        writeManifest(staging + QString::fromLatin1(ManifestFile), manifest);
        files << BaseList << QString::fromLatin1(ManifestFile);
        SevenZip::add(archive, files, staging, accountArchivePassword(home, guid));
        if (progress) progress(int(tables.size()) + 1, int(tables.size()) + 1);
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }
    QDir(staging).removeRecursively();
    return archive;
}

// ---- folder transport --------------------------------------------------------------------

bool FolderTransport::ready() {
    if (!QDir().mkpath(m_folder))
        throw Error(ErrorCode::Io, QStringLiteral("Папка для копий недоступна"), m_folder);
    return true;
}

bool FolderTransport::upload(const QString& archive) {
    if (!QFileInfo(archive).isFile()) throw Error(ErrorCode::NotFound, QStringLiteral("Нет файла архива"), archive);
    const QString target = QDir(m_folder).filePath(QFileInfo(archive).fileName());
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    // Copied under another name first: an earlier copy stays until the new one is whole.
    if (!QFile::copy(archive, part)) return false;
    QFile::remove(target);
    return QFile::rename(part, target);
}

bool FolderTransport::fetch(const QString& guid, const QString& file, const Progress& progress) {
    const QString source = QDir(m_folder).filePath(guid + QStringLiteral(".7z"));
    if (!QFileInfo(source).isFile()) return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile::remove(file);
    if (!QFile::copy(source, file)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось скопировать архив"), source);
    if (progress) progress(1, 1);
    return true;
}

// ---- restore -----------------------------------------------------------------------------

QString unpackFolder(const Home& home) { return scratch::restoreFolder(home); }

QString replaceQuestion(const ReplacePlan& plan) {
    static const QHash<QString, QString> what{
        {QStringLiteral("abc_ven"), QStringLiteral("расход препаратов (АВС-VEN анализ)")},
        {QStringLiteral("abc_import"), QStringLiteral("журнал импорта расхода")},
        {QStringLiteral("abc_dep"), QStringLiteral("отделения")},
        {QStringLiteral("abc_finans"), QStringLiteral("источники финансирования")},
        {QStringLiteral("main494"), QStringLiteral("консультации (карты и протоколы)")},
        {QStringLiteral("ready494"), QStringLiteral("статистика формы 71")},
    };
    QString text = QStringLiteral("Восстановить данные из резервной копии от ") +
                   (plan.made.isValid() ? plan.made.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("неизвестной даты")) +
                   QStringLiteral("?\n\nБудут заменены:\n");
    for (const ReplacePlan::Table& t : plan.tables)
        text += QStringLiteral("- ") + what.value(t.name, t.name) + QStringLiteral(": сейчас записей ") +
                QString::number(t.rowsNow) + QStringLiteral(", в копии ") + QString::number(t.rowsInCopy) + u'\n';
    return text + QStringLiteral("\nДанные, внесенные после этой даты, будут потеряны.");
}

RestoreResult restoreArchive(Db& db, Home& home, const QString& archive, const RestoreHooks& hooks) {
    const QString working = currentDatabase(db);
    // One restore at a time per database: the scratch databases are shared on a server.
    NamedLock lock(db, scratch::restoreLock(working));
    const QString folder = unpackFolder(home);
    RestoreResult result;
    bool keepForInspection = false;
    try {
        QDir(folder).removeRecursively();
        const ArchiveLimits limits = ArchiveLimits::from(home);
        auto unpack = [&](const QString& password) {
            unpackChecked(
                archive, folder, password, limits,
                [](const QString& name) {
                    return name == BaseList || name == QLatin1String(ManifestFile) || !tablecopy::tableOfFile(name).isEmpty();
                },
                tablecopy::tableOfFile);
        };
        const QString own = accountArchivePassword(home, QFileInfo(archive).completeBaseName());
        const QString shared = archivePassword(home);
        try {
            unpack(own);
        } catch (const Error&) {
            if (own == shared) throw;
            // an archive of an older version: the shared password, after a warning
            const std::exception_ptr ownError = std::current_exception();
            QDir(folder).removeRecursively();
            try {
                unpack(shared);
            } catch (const Error&) {
                QDir(folder).removeRecursively();
                std::rethrow_exception(ownError);
            }
            if (hooks.oldPassword) hooks.oldPassword(QString::fromUtf16(MsgOldPassword));
        }

        const QStringList allowed = archivedTables(db);
        for (const QString& name : readBaseList(folder + BaseList, limits)) {
            // Only tables the backup saves may be replaced: the archive names no other table.
            if (!allowed.contains(name)) result.skipped << name;
            else if (!result.tables.contains(name)) result.tables << name;
        }
        for (const QString& t : result.tables) tablecopy::savedForm(folder, t); // a table missing from the archive
        const Manifest manifest = readManifest(folder + QString::fromLatin1(ManifestFile));
        result.verified = manifest.present;

        const int total = int(result.tables.size()) + 2;
        auto step = [&](int done) {
            if (hooks.progress) hooks.progress(done, total);
        };
        db.exec(QStringLiteral("DROP DATABASE IF EXISTS `") + Aside + u'`'); // left by a restore that was cut off
        recreateScratch(db, Scratch);
        QList<tablecopy::LoadJob> jobs;
        for (const QString& t : result.tables) jobs.append({{Scratch, t}, {working, t}, t});
        // The indexes of the restored tables are built in parallel: CHECK TABLE below reads them all.
        const QList<tablecopy::Loaded> loaded =
            tablecopy::copyIn(db, jobs, folder, scratch::tableReadFolder(home), KeyBuild::Parallel);
        for (int i = 0; i < result.tables.size(); ++i) {
            tablecopy::verifyLoaded(db, {Scratch, result.tables[i]}, result.tables[i], loaded[i], manifest);
            step(i + 1);
        }
        crashPoint("restore-loaded");

        if (!result.tables.isEmpty()) {
            QStringList names;
            for (const QString& t : result.tables) names << ident(Scratch, t);
            const ResultSet check = db.query(QStringLiteral("CHECK TABLE ") + names.join(QStringLiteral(", ")));
            for (const Row& r : check) {
                if (r.text(3) == QStringLiteral("OK")) continue;
                QString table = r.text(0);
                table = table.mid(table.indexOf(u'.') + 1);
                result.checkProblems << table + QStringLiteral(": ") + r.text(3);
                if (hooks.stopOnCheckProblem && hooks.stopOnCheckProblem(table, r.text(3))) {
                    result.status = RestoreResult::Status::StoppedAtCheck;
                    keepForInspection = true;
                    return result;
                }
            }
        }
        step(int(result.tables.size()) + 1);

        if (hooks.confirmReplace) {
            ReplacePlan plan;
            plan.made = QFileInfo(folder + BaseList).lastModified();
            for (const QString& t : result.tables) {
                ReplacePlan::Table table{t, 0, db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + ident(Scratch, t)).toLongLong()};
                if (tableExists(db, working, t))
                    table.rowsNow = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + ident(working, t)).toLongLong();
                plan.tables << table;
            }
            if (!hooks.confirmReplace(plan)) {
                dropScratchDatabases(db);
                QDir(folder).removeRecursively();
                result.status = RestoreResult::Status::Cancelled;
                return result;
            }
        }

        // The swap: one statement, the working tables aside and the restored ones in.
        recreateScratch(db, Aside);
        QStringList pairs;
        for (const QString& t : result.tables) {
            if (tableExists(db, working, t)) pairs << ident(working, t) + QStringLiteral(" TO ") + ident(Aside, t);
            pairs << ident(Scratch, t) + QStringLiteral(" TO ") + ident(working, t);
        }
        if (!pairs.isEmpty()) db.exec(QStringLiteral("RENAME TABLE ") + pairs.join(QStringLiteral(", ")));
        crashPoint("restore-swapped");
        dropScratchDatabases(db);
        QDir(folder).removeRecursively();
        step(total);
        return result;
    } catch (...) {
        if (!keepForInspection) {
            try {
                dropScratchDatabases(db);
            } catch (const Error&) {
            }
            QDir(folder).removeRecursively();
        }
        throw;
    }
}

} // namespace medorin::backup

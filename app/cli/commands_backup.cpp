// Commands of the backup: backup, restore.
#include "cli.h"
#include "exchange/backup.h"
#include "session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace medorin::cli {
namespace {

QString activeGuid(CliContext& c) {
    const QString guid = activeAccount(c.db()).guid;
    if (guid.isEmpty()) throw Error(ErrorCode::NotFound, QStringLiteral("Нет активного пользователя"));
    return guid;
}

const CliCommand backupCommand(
    "backup",
    "backup --local ПАПКА — резервная копия таблиц списка arhiv в архив ПАПКА/GUID.7z (GUID активного "
    "пользователя); выводит путь архива",
    [](CliContext& c) {
        const QString folder = c.option(QStringLiteral("--local"));
        if (folder.isEmpty()) {
            c.err() << "Укажите --local ПАПКА: отправка копии на сервер выполняется из программы\n";
            return 2;
        }
        backup::FolderTransport place(folder);
        place.ready();
        const QString guid = activeGuid(c);
        const QString archive = backup::makeArchive(c.db(), c.home(), guid);
        const bool stored = place.upload(archive);
        QFile::remove(archive);
        if (!stored) throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать архив в папку"), folder);
        c.out() << QFileInfo(QDir(folder).filePath(guid + QStringLiteral(".7z"))).absoluteFilePath() << "\n";
        return 0;
    });

const CliCommand restoreCommand(
    "restore",
    "restore (--from ФАЙЛ | --local ПАПКА) [--yes] — восстановить таблицы из архива (или из ПАПКА/GUID.7z) через "
    "проверку во временной базе temp; без --yes ошибки проверки прекращают восстановление, с --yes оно "
    "продолжается",
    [](CliContext& c) {
        QString archive = c.option(QStringLiteral("--from"));
        const QString folder = c.option(QStringLiteral("--local"));
        if (archive.isEmpty() == folder.isEmpty()) {
            c.err() << "Укажите --from ФАЙЛ или --local ПАПКА\n";
            return 2;
        }
        if (!folder.isEmpty()) {
            archive = c.home().file(QStringLiteral("Downloads/") + activeGuid(c) + QStringLiteral(".7z"));
            if (!backup::FolderTransport(folder).fetch(activeGuid(c), archive, {})) {
                c.err() << QString::fromUtf16(backup::MsgNoBackup) << "\n";
                return 1;
            }
        }
        const bool goOn = c.hasOption(QStringLiteral("--yes"));
        backup::RestoreHooks hooks;
        hooks.stopOnCheckProblem = [&](const QString& table, const QString& text) {
            c.err() << "Проверка " << table << ": " << text << "\n";
            return !goOn;
        };
        const backup::RestoreResult r = backup::restoreArchive(c.db(), c.home(), archive, hooks);
        if (!folder.isEmpty()) QFile::remove(archive);
        for (const QString& t : r.skipped) c.err() << "Пропущена таблица вне списка arhiv: " << t << "\n";
        if (r.status == backup::RestoreResult::Status::StoppedAtCheck) {
            c.err() << "Восстановление прекращено: копия содержит ошибки; рабочие таблицы не изменены\n";
            return 1;
        }
        for (const QString& t : r.tables) c.out() << t << "\n";
        return 0;
    });

} // namespace
} // namespace medorin::cli

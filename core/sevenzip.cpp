#include "sevenzip.h"
#include "error.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace medorin {

namespace {

struct Outcome {
    bool started = false;
    int exitCode = -1;
    QByteArray output;
};

// 7z asks for a password on its terminal, or reads it from standard input when there is none:
// it is written there, so it never stands in the process's arguments. An archive without
// encryption never asks, and the line goes unread.
Outcome run(const QStringList& arguments, const QString& folder, const QString* password) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.start(SevenZip::program(), arguments);
    Outcome o;
    if (!p.waitForStarted(-1)) return o;
    o.started = true;
    if (password) {
        p.write(password->toUtf8() + '\n');
        p.waitForBytesWritten(-1);
    }
    p.closeWriteChannel(); // a further question from 7z finds no answer instead of waiting for one
    p.waitForFinished(-1);
    o.output = p.readAll();
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return o;
}

// The lines of 7z's report that say what went wrong (its own English text, without arguments).
QString errorLines(const QByteArray& output) {
    QStringList keep;
    for (const QByteArray& line : output.split('\n')) {
        const QString l = QString::fromLocal8Bit(line).trimmed();
        if (l.startsWith(QStringLiteral("ERROR")) || l.contains(QStringLiteral("Error")) ||
            l.startsWith(QStringLiteral("WARNING")) || l.contains(QStringLiteral("Can not open")) ||
            l.contains(QStringLiteral("No more files")))
            keep << l;
    }
    return keep.join(QStringLiteral("; ")).left(500);
}

void requireStarted(const Outcome& o) {
    if (!o.started)
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось запустить архиватор 7z"), SevenZip::program());
}

[[noreturn]] void readFailure(const QString& archive, const Outcome& o) {
    if (o.output.contains("Wrong password"))
        throw Error(ErrorCode::BadInput, SevenZip::wrongPasswordText(), QFileInfo(archive).fileName());
    throw Error(ErrorCode::FileFormat, QStringLiteral("Архив повреждён или не читается"),
                QStringLiteral("%1 (код %2): %3").arg(QFileInfo(archive).fileName(), QString::number(o.exitCode), errorLines(o.output)));
}

} // namespace

QString SevenZip::program() {
    const QString fromEnv = qEnvironmentVariable("MEDORIN_7Z");
    if (!fromEnv.isEmpty()) return fromEnv;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("7z"));
    return found.isEmpty() ? QStringLiteral("7z") : found;
}

void SevenZip::add(const QString& archive, const QStringList& files, const QString& folder, const QString& password) {
    const QString target = QFileInfo(archive).absoluteFilePath();
    QFile::remove(target); // "a" would add to an old archive of the same name
    // -mx=1: the fastest LZMA2 level; table files still shrink several times and any 7z reads it.
    // A bare "-p" makes 7z ask for the password (read from the pipe).
    QStringList args{QStringLiteral("a"), QStringLiteral("-y"), QStringLiteral("-t7z"), QStringLiteral("-mx=1"), QStringLiteral("-bd")};
    if (!password.isEmpty()) args << QStringLiteral("-p");
    args << QStringLiteral("--") << target << files;
    const Outcome o = run(args, folder, password.isEmpty() ? nullptr : &password);
    requireStarted(o);
    if (o.exitCode != 0 || !QFileInfo::exists(target)) {
        QFile::remove(target);
        throw Error(ErrorCode::Io, QStringLiteral("Архиватор 7z не смог создать архив"),
                    QStringLiteral("код %1: %2").arg(o.exitCode).arg(errorLines(o.output)));
    }
    // 7z gives the archive the usual mode; it holds personal data and is the owner's alone.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QList<SevenZip::Entry> SevenZip::list(const QString& archive, const QString& password) {
    if (!QFileInfo(archive).isFile()) throw Error(ErrorCode::NotFound, QStringLiteral("Нет файла архива"), archive);
    const Outcome o = run({QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"), QStringLiteral("--"),
                           QFileInfo(archive).absoluteFilePath()},
                          {}, &password);
    requireStarted(o);
    if (o.exitCode != 0) readFailure(archive, o);
    QList<Entry> entries;
    for (const QByteArray& raw : o.output.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QStringLiteral("Path = "))) {
            entries.append(Entry{line.mid(7)});
        } else if (entries.isEmpty()) {
            continue;
        } else if (line.startsWith(QStringLiteral("Size = "))) {
            entries.last().size = line.mid(7).toLongLong();
        } else if (line.startsWith(QStringLiteral("Folder = "))) {
            entries.last().folder = line.mid(9) == QStringLiteral("+");
        } else if (line.startsWith(QStringLiteral("Attributes = "))) {
            // the unix mode after the DOS letters: "D" a folder, a leading "l" a symbolic link
            const QStringList parts = line.mid(13).split(u' ', Qt::SkipEmptyParts);
            if (!parts.isEmpty() && parts[0].contains(u'D')) entries.last().folder = true;
            if (parts.size() > 1 && parts[1].startsWith(u'l')) entries.last().link = true;
        } else if (line.startsWith(QStringLiteral("Symbolic Link = ")) && line.size() > 16) {
            entries.last().link = true;
        }
    }
    return entries;
}

void SevenZip::extract(const QString& archive, const QString& folder, const QString& password) {
    if (!QFileInfo(archive).isFile()) throw Error(ErrorCode::NotFound, QStringLiteral("Нет файла архива"), archive);
    if (!QDir().mkpath(folder)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать папку"), folder);
    const QStringList args{QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"),
                           QStringLiteral("-o") + QFileInfo(folder).absoluteFilePath(), QStringLiteral("--"),
                           QFileInfo(archive).absoluteFilePath()};
    const Outcome o = run(args, {}, &password);
    requireStarted(o);
    if (o.exitCode != 0) readFailure(archive, o);
}

} // namespace medorin

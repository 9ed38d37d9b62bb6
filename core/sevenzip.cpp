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

// The arguments never appear in an error text: they hold the password.
Outcome run(const QStringList& arguments, const QString& folder) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.start(SevenZip::program(), arguments);
    Outcome o;
    if (!p.waitForStarted(-1)) return o;
    o.started = true;
    p.closeWriteChannel(); // a question from 7z finds no answer instead of waiting for one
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
    QStringList args{QStringLiteral("a"), QStringLiteral("-y"), QStringLiteral("-t7z"), QStringLiteral("-mx=1"), QStringLiteral("-bd")};
    if (!password.isEmpty()) args << QStringLiteral("-p") + password;
    args << QStringLiteral("--") << target << files;
    const Outcome o = run(args, folder);
    requireStarted(o);
    if (o.exitCode != 0 || !QFileInfo::exists(target)) {
        QFile::remove(target);
        throw Error(ErrorCode::Io, QStringLiteral("Архиватор 7z не смог создать архив"),
                    QStringLiteral("код %1: %2").arg(o.exitCode).arg(errorLines(o.output)));
    }
}

void SevenZip::extract(const QString& archive, const QString& folder, const QString& password) {
    if (!QFileInfo(archive).isFile()) throw Error(ErrorCode::NotFound, QStringLiteral("Нет файла архива"), archive);
    if (!QDir().mkpath(folder)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать папку"), folder);
    // Without a password 7z would ask for one; "-p" with an empty value answers the question.
    const QStringList args{QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"), QStringLiteral("-p") + password,
                           QStringLiteral("-o") + QFileInfo(folder).absoluteFilePath(), QStringLiteral("--"),
                           QFileInfo(archive).absoluteFilePath()};
    const Outcome o = run(args, {});
    requireStarted(o);
    if (o.exitCode == 0) return;
    if (o.output.contains("Wrong password"))
        throw Error(ErrorCode::BadInput, wrongPasswordText(), QFileInfo(archive).fileName());
    throw Error(ErrorCode::FileFormat, QStringLiteral("Архив повреждён или не читается"),
                QStringLiteral("%1 (код %2): %3").arg(QFileInfo(archive).fileName()).arg(o.exitCode).arg(errorLines(o.output)));
}

} // namespace medorin

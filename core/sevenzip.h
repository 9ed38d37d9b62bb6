#pragma once
// The 7-Zip archiver as every module runs it: 7z started with an argument list (never through a
// shell, so a password or file name with blanks or quotes stays one argument), waited for, and
// its exit code examined: a damaged archive or a wrong password is an error, never a silent
// half-extraction.
//
//   SevenZip::add(home.file("u.7z"), {"t.frm", "t.MYD", "base.vtx"}, stagingFolder, password);
//   SevenZip::extract(archive, targetFolder, password);
//
// The password goes to 7z as "-p" + password, the archiver's only non-interactive way. It is never
// written to a log or an error text; while 7z runs, other users of the machine can read its
// command line (ps, /proc/PID/cmdline), the password included.
#include <QString>
#include <QStringList>

namespace medorin {

class SevenZip {
public:
    // 7z from the PATH ("7z" of p7zip-full), or the program named by $MEDORIN_7Z.
    static QString program();

    // Adds files (names relative to folder) to archive (created or replaced). Error(Io) when 7z
    // cannot be started or fails.
    static void add(const QString& archive, const QStringList& files, const QString& folder, const QString& password);
    // Extracts every file of archive into folder (created when missing), overwriting.
    // Error(BadInput, wrongPasswordText()) for a wrong password; Error(FileFormat) for a damaged
    // or unreadable archive.
    static void extract(const QString& archive, const QString& folder, const QString& password);

    static QString wrongPasswordText() { return QStringLiteral("Неверный пароль архива"); }
};

} // namespace medorin

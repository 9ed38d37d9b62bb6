#include "users/desktopshortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

namespace medorin {
namespace {

QString userDirsDesktop(const QProcessEnvironment& env) {
    const QString home = env.value(QStringLiteral("HOME"));
    QString config = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (config.isEmpty() && !home.isEmpty()) config = home + QStringLiteral("/.config");
    if (config.isEmpty()) return {};
    QFile f(config + QStringLiteral("/user-dirs.dirs"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.startsWith(QStringLiteral("XDG_DESKTOP_DIR="))) continue;
        QString v = line.mid(16).trimmed();
        if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"')) v = v.mid(1, v.size() - 2);
        if (v.startsWith(QStringLiteral("$HOME"))) v = home + v.mid(5);
        return v;
    }
    return {};
}

// A string value of a desktop entry: backslash and line breaks escaped.
QString entryValue(QString v) {
    v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u'\n', QStringLiteral("\\n"));
    v.replace(u'\r', QStringLiteral("\\r"));
    v.replace(u'\t', QStringLiteral("\\t"));
    return v;
}

} // namespace

QString desktopFolder(const QProcessEnvironment& env) {
    QStringList candidates{env.value(QStringLiteral("XDG_DESKTOP_DIR")), userDirsDesktop(env)};
    const QString home = env.value(QStringLiteral("HOME"));
    if (!home.isEmpty()) candidates << home + QStringLiteral("/Desktop");
    for (const QString& c : candidates)
        if (!c.isEmpty() && QFileInfo(c).isDir()) return QDir(c).absolutePath();
    return {};
}

QString desktopExecArgument(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString a = arg;
    a.replace(u'%', QStringLiteral("%%"));
    bool needsQuotes = a.isEmpty();
    for (QChar c : a)
        if (reserved.contains(c)) needsQuotes = true;
    if (!needsQuotes) return a;
    QString q;
    for (QChar c : a) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') q += u'\\';
        q += c;
    }
    return u'"' + q + u'"';
}

QString createDesktopShortcut(const QString& executable, const QString& homeDir, const QProcessEnvironment& env) {
    const QString folder = desktopFolder(env);
    if (folder.isEmpty()) return {};
    const QString path = folder + QStringLiteral("/Medorin 2012.desktop");
    const QString exec = desktopExecArgument(executable) + QStringLiteral(" --home ") + desktopExecArgument(homeDir);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=Medorin 2012\n"
                                        "Comment=Medorin\nExec=%1\nPath=%2\nTerminal=false\n")
                             .arg(entryValue(exec), entryValue(homeDir));
    f.write(text.toUtf8());
    if (!f.commit()) return {};
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}

} // namespace medorin

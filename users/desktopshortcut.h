#pragma once
// "Создать ярлык на рабочем столе": a .desktop launcher "Medorin 2012" in the user's desktop
// folder (XDG) that starts the program on its home, with home as the working folder.
#include <QProcessEnvironment>
#include <QString>

namespace medorin {

// $XDG_DESKTOP_DIR, else XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop; "" when the
// folder does not exist.
QString desktopFolder(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
// Writes (or replaces) "Medorin 2012.desktop" in the desktop folder. Returns its path, or ""
// when there is no desktop folder or the file cannot be written.
QString createDesktopShortcut(const QString& executable, const QString& homeDir,
                              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
// One argument of an Exec line, quoted as the desktop entry format wants it.
QString desktopExecArgument(const QString& arg);

} // namespace medorin

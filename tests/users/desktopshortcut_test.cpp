#include "users/desktopshortcut.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin;

TEST(DesktopShortcut, WrittenIntoTheXdgDesktopFolderAndReplaced) {
    QTemporaryDir dir;
    const QString desktop = dir.path() + QStringLiteral("/Рабочий стол");
    ASSERT_TRUE(QDir().mkpath(desktop));
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_DESKTOP_DIR"), desktop);

    const QString file = desktop + QStringLiteral("/Medorin 2012.desktop");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stale");
    }
    const QString home = dir.path() + QStringLiteral("/my home");
    const QString made = createDesktopShortcut(QStringLiteral("/opt/medorin app/bin/medorin"), home, env);
    EXPECT_EQ(made, file);

    QSettings entry(file, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Medorin 2012"));
    EXPECT_EQ(entry.value(QStringLiteral("Path")).toString(), home);
    EXPECT_TRUE(QFileInfo(file).isExecutable());
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(raw.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("stale")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/medorin app/bin/medorin\" --home \"") + home + u'"'))
        << text.toStdString();
}

TEST(DesktopShortcut, UserDirsFileAndMissingFolder) {
    QTemporaryDir dir;
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), dir.path());
    EXPECT_EQ(desktopFolder(env), QString());
    EXPECT_EQ(createDesktopShortcut(QStringLiteral("medorin"), dir.path(), env), QString());

    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/.config")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/Стол")));
    QFile dirs(dir.path() + QStringLiteral("/.config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/\xD0\xA1\xD1\x82\xD0\xBE\xD0\xBB\"\n");
    dirs.close();
    EXPECT_EQ(desktopFolder(env), dir.path() + QStringLiteral("/Стол"));
}

TEST(DesktopShortcut, ExecArgumentQuoting) {
    EXPECT_EQ(desktopExecArgument(QStringLiteral("/usr/bin/medorin")), QStringLiteral("/usr/bin/medorin"));
    EXPECT_EQ(desktopExecArgument(QStringLiteral("/a b/c")), QStringLiteral("\"/a b/c\""));
    EXPECT_EQ(desktopExecArgument(QStringLiteral("/a$b\"c")), QStringLiteral("\"/a\\$b\\\"c\""));
    EXPECT_EQ(desktopExecArgument(QStringLiteral("/100%")), QStringLiteral("/100%%"));
}

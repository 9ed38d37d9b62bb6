#include "testhome.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin;
using medorin::test::runCli;

TEST(UsersCli, UpgradeScriptAndUsers) {
    QTemporaryDir home;
    const auto up = runCli(home.path(), {QStringLiteral("upgrade")});
    ASSERT_EQ(up.exitCode, 0) << up.err.toStdString();
    EXPECT_EQ(up.out, QString()); // a new database is current

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("user.sql"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("INSERT INTO `user` (fio_f, fio_i, fio_o, town, guid) VALUES (DECODE('Орлов','qmtxewcobfzn'), "
                               "DECODE('Иван','qmtxewcobfzn'), DECODE('Ильич','qmtxewcobfzn'), DECODE('Омск','qmtxewcobfzn'), "
                               "'{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}');")
                    .toUtf8());
    }
    const auto sc = runCli(home.path(), {QStringLiteral("script"), file});
    ASSERT_EQ(sc.exitCode, 0) << sc.err.toStdString();
    EXPECT_TRUE(QFile::exists(file));

    const auto us = runCli(home.path(), {QStringLiteral("users")});
    ASSERT_EQ(us.exitCode, 0) << us.err.toStdString();
    EXPECT_TRUE(us.out.contains(QStringLiteral("1\tНезарегистрированный пользователь\tактивна"))) << us.out.toStdString();
    EXPECT_TRUE(us.out.contains(QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}\tОрлов\tИван\tИльич\tОмск")))
        << us.out.toStdString();

    QFile::remove(file);
    EXPECT_NE(runCli(home.path(), {QStringLiteral("script"), file}).exitCode, 0);
}

// The updater waits for the program to end before it starts it again.
#include "testhome.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace medorin::test;

TEST(Updater, StartsTheProgramOnlyAfterTheOldOneHasEnded) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    QProcess old; // stands for the running program
    old.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(old.waitForStarted());

    QProcess run;
    run.start(binPath(QStringLiteral("run")),
              {QStringLiteral("--pid"), QString::number(old.processId()), QStringLiteral("--program"),
               QStringLiteral("touch"), QStringLiteral("--workdir"), dir.path(), QStringLiteral("--"), marker});
    ASSERT_TRUE(run.waitForStarted());
    EXPECT_FALSE(run.waitForFinished(300)); // still waiting for the old program
    EXPECT_FALSE(QFile::exists(marker));

    old.kill();
    old.waitForFinished();
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 0);
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(marker) && !deadline.hasExpired()) QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(Updater, RefusesWithoutAProgram) {
    QProcess run;
    run.start(binPath(QStringLiteral("run")), {QStringLiteral("--pid"), QStringLiteral("1")});
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 2);
}

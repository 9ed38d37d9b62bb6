#pragma once
// Helpers of the office tests: fixture paths and the independent Python readers beside them.
#include "testhome.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace medorin::test {

inline QString officeFixture(const QString& name) {
    return sourceDir() + QStringLiteral("/tests/office/fixtures/") + name;
}

// Runs one of the scripts of tests/office with Debian's python3 and returns its stdout.
inline QByteArray runPython(const QString& script, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{sourceDir() + QStringLiteral("/tests/office/") + script} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << script.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

inline QJsonObject pythonJson(const QString& script, const QStringList& args) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(runPython(script, args), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    return doc.object();
}

} // namespace medorin::test

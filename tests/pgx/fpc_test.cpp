// The same programs give the same printed result under our engine and under Free Pascal
// (Delphi mode, with a unit providing the five host functions). One known difference is avoided:
// below 1E-4 Free Pascal's FloatToStr writes fixed digits where Delphi (and we) write 1,234E-5.
#include "scripttest.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace medorin::pgx::test {
namespace {

QString fpcDir() { return medorin::test::sourceDir() + QStringLiteral("/tests/pgx/fpc"); }

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The program as Free Pascal wants it: its units, and the main block printing TestFunction.
QString forFpc(QString source, const QStringList& args) {
    QStringList quoted;
    for (const QString& a : args) quoted << QLatin1Char('\'') + a + QLatin1Char('\'');
    const qsizetype end = source.lastIndexOf(QRegularExpression(QStringLiteral("\\bend\\s*\\."), QRegularExpression::CaseInsensitiveOption));
    source.insert(end, QStringLiteral(";\n  WriteLn(TestFunction(%1));\n").arg(quoted.join(u',')));
    const QRegularExpression header(QStringLiteral("^program\\s+\\w+\\s*;"), QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    const auto m = header.match(source);
    source.insert(m.capturedEnd(), QStringLiteral("\nuses SysUtils, Math, pgxhost;"));
    return QStringLiteral("{$mode delphi}{$H+}\n") + source;
}

class FpcTest : public ScriptTest, public ::testing::WithParamInterface<QString> {};

TEST_P(FpcTest, SameOutputAsFreePascal) {
    const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
    ASSERT_FALSE(fpc.isEmpty()) << "fpc is needed (Debian package fp-compiler, tools/deps.sh)";
    const QString source = readText(fpcDir() + u'/' + GetParam());
    const QString firstLine = source.section(u'\n', 0, 0);
    ASSERT_TRUE(firstLine.startsWith(QStringLiteral("// args:")));
    const QStringList args = firstLine.mid(8).split(u' ', Qt::SkipEmptyParts);

    QVariantList values;
    for (const QString& a : args) values << a;
    const QString ours = runScript(source, values);

    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(fpcDir() + QStringLiteral("/pgxhost.pas"), dir.filePath(QStringLiteral("pgxhost.pas"))));
    QFile program(dir.filePath(QStringLiteral("prog.pas")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(forFpc(source, args).toUtf8());
    program.close();
    QProcess compile;
    compile.setWorkingDirectory(dir.path());
    compile.start(fpc, {QStringLiteral("-O1"), QStringLiteral("-vew"), QStringLiteral("prog.pas")});
    ASSERT_TRUE(compile.waitForFinished(60000));
    ASSERT_EQ(compile.exitCode(), 0) << compile.readAllStandardOutput().toStdString();
    QProcess run;
    run.start(dir.filePath(QStringLiteral("prog")), {});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QString theirs = QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    EXPECT_EQ(ours, QStringLiteral("ok:") + theirs);
}

INSTANTIATE_TEST_SUITE_P(Programs, FpcTest,
                         ::testing::Values(QStringLiteral("control.pas"), QStringLiteral("strings.pas"), QStringLiteral("arrays.pas"),
                                           QStringLiteral("numbers.pas"), QStringLiteral("host.pas"), QStringLiteral("recursion.pas")),
                         [](const auto& info) { return info.param.section(u'.', 0, 0).toStdString(); });

} // namespace
} // namespace medorin::pgx::test

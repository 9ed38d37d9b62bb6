#pragma once
// Runs a formula program in tests: compile, main block, then a function of it.
#include "core/textformat.h"
#include "pgx/script/scriptengine.h"
#include "pgx/testformula.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace medorin::pgx::test {

// "ok:<result>", "compile:<first message>" or "run:<error text>".
inline QString runScript(const QString& source, const QVariantList& args = {}, const QString& function = QStringLiteral("TestFunction"),
                         qint64 stepLimit = 0) {
    ScriptEngine engine;
    engine.setSource(source);
    registerHostFunctions(engine);
    if (stepLimit) engine.setStepLimit(stepLimit);
    if (!engine.compile()) return QStringLiteral("compile:") + engine.messages().value(0).toString();
    if (!engine.runMain()) return QStringLiteral("run:") + engine.errorText();
    QVariant result;
    if (!engine.call(function, args, &result)) return QStringLiteral("run:") + engine.errorText();
    return QStringLiteral("ok:") + result.toString();
}

// The decimal separator is program-wide: every test starts from the start-up ",".
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override { setDecimalSeparator(u','); }
    void TearDown() override { setDecimalSeparator(u','); }
};

} // namespace medorin::pgx::test

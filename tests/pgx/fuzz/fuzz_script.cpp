// libFuzzer target: any text as a formula program. Compiles it with the host functions, and when it
// compiles runs it under small limits; nothing may crash, hang or leak whatever the input.
#include "core/textformat.h"
#include "pgx/testformula.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace medorin::pgx;
    if (size > 20000) return 0;
    medorin::setDecimalSeparator(u',');
    ScriptEngine engine;
    engine.setSource(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    registerHostFunctions(engine);
    engine.setStepLimit(20000);
    engine.setDepthLimit(200);
    if (!engine.compile()) {
        (void)engine.messagesText();
        return 0;
    }
    if (!engine.runMain()) return 0;
    QVariant result;
    engine.call(QStringLiteral("TestFunction"), {QStringLiteral("12,5"), QStringLiteral("*1/*3"), QStringLiteral("")}, &result);
    return 0;
}

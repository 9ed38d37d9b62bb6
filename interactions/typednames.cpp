#include "interactions/typednames.h"

namespace medorin::interactions {

TypedNamesCheck checkTypedNames(InteractionChecker& checker, const QStringList& names, const AddPrompts& prompts) {
    TypedNamesCheck out;
    // One look at the tables for the whole run of adds and the calculation.
    const InteractionChecker::Pin pin(checker);
    for (const QString& typed : names) {
        const QString name = typed.trimmed();
        if (name.isEmpty()) continue;
        const QString known = checker.nameTyped(name);
        const QString selected = known.isEmpty() ? name : known;
        const AddPrompts recording{prompts.ask, [&](const QString& warning) {
                                       out.notInBase << name;
                                       if (prompts.warn) prompts.warn(warning);
                                   }};
        out.list = checker.add(out.list, QString(), selected, recording).list;
    }
    out.lines = checker.calculate(out.list);
    return out;
}

} // namespace medorin::interactions

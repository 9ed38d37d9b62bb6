#include "scripttype.h"

namespace medorin::pgx {
namespace {
ScriptType makeSimple(TypeKind kind, const char* name) {
    ScriptType t;
    t.kind = kind;
    t.name = QString::fromLatin1(name);
    return t;
}
} // namespace

namespace types {
const ScriptType* integer() { static const ScriptType t = makeSimple(TypeKind::Integer, "Integer"); return &t; }
const ScriptType* real() { static const ScriptType t = makeSimple(TypeKind::Double, "Double"); return &t; }
const ScriptType* string() { static const ScriptType t = makeSimple(TypeKind::String, "String"); return &t; }
const ScriptType* character() { static const ScriptType t = makeSimple(TypeKind::Char, "Char"); return &t; }
const ScriptType* boolean() { static const ScriptType t = makeSimple(TypeKind::Boolean, "Boolean"); return &t; }
const ScriptType* variant() { static const ScriptType t = makeSimple(TypeKind::Variant, "Variant"); return &t; }
const ScriptType* voidType() { static const ScriptType t = makeSimple(TypeKind::Void, "(нет значения)"); return &t; }
const ScriptType* openList() { static const ScriptType t = makeSimple(TypeKind::OpenList, "array of const"); return &t; }
} // namespace types

const std::vector<BuiltinType>& builtinTypes() {
    static const std::vector<BuiltinType> all = [] {
        std::vector<BuiltinType> v;
        for (const char* n : {"integer", "int64", "longint", "cardinal", "longword", "word", "byte", "smallint",
                              "shortint", "uint64", "nativeint"})
            v.push_back({n, types::integer()});
        for (const char* n : {"double", "real", "extended", "single", "currency"}) v.push_back({n, types::real()});
        for (const char* n : {"string", "ansistring", "widestring", "unicodestring", "shortstring"}) v.push_back({n, types::string()});
        for (const char* n : {"char", "ansichar", "widechar"}) v.push_back({n, types::character()});
        v.push_back({"boolean", types::boolean()});
        v.push_back({"variant", types::variant()});
        return v;
    }();
    return all;
}

const ScriptType* builtinType(const QString& lowerName) {
    for (const BuiltinType& b : builtinTypes())
        if (lowerName == QLatin1String(b.name)) return b.type;
    return nullptr;
}

QString ScriptType::displayName() const {
    if (!name.isEmpty()) return name;
    if (kind == TypeKind::Array) {
        const QString of = element ? element->displayName() : QString();
        return dynamic ? QStringLiteral("array of %1").arg(of)
                       : QStringLiteral("array[%1..%2] of %3").arg(low).arg(high).arg(of);
    }
    if (kind == TypeKind::Record) return QStringLiteral("record");
    return QStringLiteral("?");
}

int64_t ScriptType::cells() const {
    if (kind == TypeKind::Array && !dynamic) return 1 + (high - low + 1) * element->cells();
    if (kind == TypeKind::Record) {
        int64_t n = 1;
        for (const auto& f : fields) n += f.type->cells();
        return n;
    }
    return 1;
}

bool sameType(const ScriptType* a, const ScriptType* b) {
    if (a == b) return true;
    if (!a || !b || a->kind != b->kind) return false;
    switch (a->kind) {
    case TypeKind::Array:
        return a->dynamic == b->dynamic && (a->dynamic || (a->low == b->low && a->high == b->high)) &&
               sameType(a->element, b->element);
    case TypeKind::Record:
        return false; // records are equal only by name (same declaration)
    default:
        return true;
    }
}

} // namespace medorin::pgx

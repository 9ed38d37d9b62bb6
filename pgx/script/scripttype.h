#pragma once
// Static types of the formula language. Every integer type of Delphi is one 64-bit Integer here,
// every floating type one Double, every string type one String.
#include <QString>
#include <cstdint>
#include <vector>

namespace medorin::pgx {

enum class TypeKind : uint8_t { Integer, Double, String, Char, Boolean, Variant, Array, Record, Void, OpenList };

struct ScriptType {
    TypeKind kind = TypeKind::Void;
    QString name;
    // arrays
    const ScriptType* element = nullptr;
    int64_t low = 0;
    int64_t high = -1;
    bool dynamic = false;
    // records
    struct Field {
        QString name; // lower case
        QString shownName;
        const ScriptType* type;
    };
    std::vector<Field> fields;

    bool isOrdinal() const { return kind == TypeKind::Integer || kind == TypeKind::Char || kind == TypeKind::Boolean; }
    bool isNumeric() const { return kind == TypeKind::Integer || kind == TypeKind::Double; }
    bool isAggregate() const { return kind == TypeKind::Array || kind == TypeKind::Record; }
    int fieldIndex(const QString& lowerName) const {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name == lowerName) return int(i);
        return -1;
    }
    QString displayName() const;
    // Values a variable of this type holds (itself and its elements), for memory budgets.
    int64_t cells() const;
};

// The shared simple types.
namespace types {
const ScriptType* integer();
const ScriptType* real();
const ScriptType* string();
const ScriptType* character();
const ScriptType* boolean();
const ScriptType* variant();
const ScriptType* voidType();
const ScriptType* openList(); // "[a, b]" given to Format or after "in"
} // namespace types

// The predeclared type names (lower case) and the simple type each stands for.
struct BuiltinType {
    const char* name;
    const ScriptType* type;
};
const std::vector<BuiltinType>& builtinTypes();
const ScriptType* builtinType(const QString& lowerName); // nullptr when not predeclared

bool sameType(const ScriptType* a, const ScriptType* b);

} // namespace medorin::pgx

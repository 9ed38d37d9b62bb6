#pragma once
// A run-time value of the formula language: a number, text, character, boolean, an array or record
// (elements shared until a variable receives them, then copied), or a reference to a variable
// (var parameters). Variants are simply values whose kind is known only at run time.
#include "scripttype.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace medorin::pgx {

enum class ValueKind : uint8_t { Empty, Integer, Double, Boolean, Char, String, Aggregate, Ref };

struct Value {
    ValueKind kind = ValueKind::Empty;
    union {
        int64_t i = 0;
        double d;
        bool b;
        Value* ref;
    };
    QString s;
    // elements of an array or record; for a Ref, keeps the referenced storage alive
    std::shared_ptr<std::vector<Value>> agg;

    Value() {}
    static Value integer(int64_t v) { Value r; r.kind = ValueKind::Integer; r.i = v; return r; }
    static Value real(double v) { Value r; r.kind = ValueKind::Double; r.d = v; return r; }
    static Value boolean(bool v) { Value r; r.kind = ValueKind::Boolean; r.i = 0; r.b = v; return r; }
    static Value character(char16_t c) { Value r; r.kind = ValueKind::Char; r.i = c; return r; }
    static Value string(QString v) { Value r; r.kind = ValueKind::String; r.s = std::move(v); return r; }

    void setInt(int64_t v) { kind = ValueKind::Integer; i = v; }
    void setDouble(double v) { kind = ValueKind::Double; d = v; }
    void setBool(bool v) { kind = ValueKind::Boolean; i = 0; b = v; }
    void setChar(char16_t c) { kind = ValueKind::Char; i = c; }
    void setString(QString v) { kind = ValueKind::String; s = std::move(v); }
};

// A failure while running: caught by try/except of the program unless it is fatal
// (the step and depth limits, which must stop the program whatever it does).
struct RunError {
    QString message;
    int line = 0;
    int column = 0;
    bool fatal = false;
};

[[noreturn]] void throwRun(const QString& message);

// Integer arithmetic wraps around as Delphi's does with overflow checks off.
inline int64_t wrapAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int64_t wrapSub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
inline int64_t wrapMul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }

// Fresh storage for a variable of the type (zero, empty text, elements filled in).
Value defaultValue(const ScriptType* type);
// Deep copy of arrays and records, so that assignment has value semantics.
Value cloneValue(const Value& v);

// Conversions used by Variant values and by the standard routines; they throw RunError.
int64_t valueToInt(const Value& v);
double valueToDouble(const Value& v);
bool valueToBool(const Value& v);
QString valueToString(const Value& v);
char16_t valueToChar(const Value& v);
// Converts to the storage form of a variable of the type (Char in a Variant becomes text).
Value convertValue(const Value& v, const ScriptType* type);

QVariant valueToVariant(const Value& v);
Value variantToValue(const QVariant& v);

// Strict text -> integer as StrToInt: blanks before, optional sign, decimal or $hex.
std::optional<int64_t> parseInteger(const QString& text);

} // namespace medorin::pgx

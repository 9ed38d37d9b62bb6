#include "scriptvalue.h"
#include "core/textformat.h"

#include <cmath>

namespace medorin::pgx {

void throwRun(const QString& message) { throw RunError{message}; }

Value defaultValue(const ScriptType* type) {
    switch (type->kind) {
    case TypeKind::Integer: return Value::integer(0);
    case TypeKind::Double: return Value::real(0);
    case TypeKind::String: return Value::string({});
    case TypeKind::Char: return Value::character(0);
    case TypeKind::Boolean: return Value::boolean(false);
    case TypeKind::Array: {
        Value v;
        v.kind = ValueKind::Aggregate;
        v.agg = std::make_shared<std::vector<Value>>();
        if (!type->dynamic) {
            v.agg->reserve(size_t(type->high - type->low + 1));
            for (int64_t k = type->low; k <= type->high; ++k) v.agg->push_back(defaultValue(type->element));
        }
        return v;
    }
    case TypeKind::Record: {
        Value v;
        v.kind = ValueKind::Aggregate;
        v.agg = std::make_shared<std::vector<Value>>();
        for (const auto& f : type->fields) v.agg->push_back(defaultValue(f.type));
        return v;
    }
    default: return Value();
    }
}

Value cloneValue(const Value& v) {
    if (v.kind != ValueKind::Aggregate || !v.agg) return v;
    Value r;
    r.kind = ValueKind::Aggregate;
    r.agg = std::make_shared<std::vector<Value>>();
    r.agg->reserve(v.agg->size());
    for (const Value& e : *v.agg) r.agg->push_back(cloneValue(e));
    return r;
}

std::optional<int64_t> parseInteger(const QString& text) {
    qsizetype p = 0;
    while (p < text.size() && text[p] == u' ') ++p;
    bool neg = false;
    if (p < text.size() && (text[p] == u'-' || text[p] == u'+')) neg = text[p++] == u'-';
    int base = 10;
    if (p < text.size() && text[p] == u'$') {
        base = 16;
        ++p;
    } else if (p + 1 < text.size() && text[p] == u'0' && (text[p + 1] == u'x' || text[p + 1] == u'X')) {
        base = 16;
        p += 2;
    }
    if (p >= text.size()) return std::nullopt;
    uint64_t acc = 0;
    for (; p < text.size(); ++p) {
        const int digit = text[p].isDigit() && text[p].unicode() < 128 ? text[p].unicode() - '0'
                          : base == 16 && text[p].toLower() >= u'a' && text[p].toLower() <= u'f'
                              ? text[p].toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0) return std::nullopt;
        if (acc > (uint64_t(INT64_MAX) + 1 - digit) / uint64_t(base)) return std::nullopt;
        acc = acc * base + digit;
    }
    if (!neg && acc > uint64_t(INT64_MAX)) return std::nullopt;
    return neg ? int64_t(0 - acc) : int64_t(acc);
}

static int64_t doubleToInt(double d) {
    const double r = std::nearbyint(d);
    if (!(r >= -9.2e18 && r <= 9.2e18)) throwRun(QStringLiteral("Недопустимое преобразование вещественного числа в целое"));
    return int64_t(r);
}

int64_t valueToInt(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty: return 0;
    case ValueKind::Integer:
    case ValueKind::Char: return v.i;
    case ValueKind::Boolean: return v.b ? -1 : 0;
    case ValueKind::Double: return doubleToInt(v.d);
    case ValueKind::String: {
        if (auto n = parseInteger(v.s)) return *n;
        if (auto d = parseNumber(v.s)) return doubleToInt(*d);
        throwRun(QStringLiteral("\"%1\" не является правильным целым числом").arg(v.s));
    }
    case ValueKind::Ref: return valueToInt(*v.ref);
    default: throwRun(QStringLiteral("Массив или запись нельзя преобразовать в число"));
    }
}

double valueToDouble(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty: return 0;
    case ValueKind::Integer:
    case ValueKind::Char: return double(v.i);
    case ValueKind::Boolean: return v.b ? -1 : 0;
    case ValueKind::Double: return v.d;
    case ValueKind::String: {
        if (auto d = parseNumber(v.s)) return *d;
        throwRun(QStringLiteral("\"%1\" не является правильным числом").arg(v.s));
    }
    case ValueKind::Ref: return valueToDouble(*v.ref);
    default: throwRun(QStringLiteral("Массив или запись нельзя преобразовать в число"));
    }
}

bool valueToBool(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty: return false;
    case ValueKind::Boolean: return v.b;
    case ValueKind::Integer:
    case ValueKind::Char: return v.i != 0;
    case ValueKind::Double: return v.d != 0;
    case ValueKind::String: {
        const QString t = v.s.trimmed().toLower();
        if (t == u"true") return true;
        if (t == u"false") return false;
        if (auto d = parseNumber(v.s)) return *d != 0;
        throwRun(QStringLiteral("\"%1\" не является логическим значением").arg(v.s));
    }
    case ValueKind::Ref: return valueToBool(*v.ref);
    default: throwRun(QStringLiteral("Массив или запись нельзя преобразовать в логическое значение"));
    }
}

QString valueToString(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty: return {};
    case ValueKind::String: return v.s;
    case ValueKind::Integer: return QString::number(v.i);
    case ValueKind::Double: return formatNumber(v.d);
    case ValueKind::Boolean: return v.b ? QStringLiteral("True") : QStringLiteral("False");
    case ValueKind::Char: return QString(QChar(char16_t(v.i)));
    case ValueKind::Ref: return valueToString(*v.ref);
    default: throwRun(QStringLiteral("Массив или запись нельзя преобразовать в строку"));
    }
}

char16_t valueToChar(const Value& v) {
    if (v.kind == ValueKind::Char) return char16_t(v.i);
    if (v.kind == ValueKind::String && v.s.size() == 1) return v.s[0].unicode();
    if (v.kind == ValueKind::Ref) return valueToChar(*v.ref);
    throwRun(QStringLiteral("Значение нельзя преобразовать в символ"));
}

Value convertValue(const Value& v, const ScriptType* type) {
    switch (type->kind) {
    case TypeKind::Integer: return v.kind == ValueKind::Integer ? v : Value::integer(valueToInt(v));
    case TypeKind::Double: return v.kind == ValueKind::Double ? v : Value::real(valueToDouble(v));
    case TypeKind::String: return v.kind == ValueKind::String ? v : Value::string(valueToString(v));
    case TypeKind::Char: return Value::character(valueToChar(v));
    case TypeKind::Boolean: return v.kind == ValueKind::Boolean ? v : Value::boolean(valueToBool(v));
    case TypeKind::Variant:
        if (v.kind == ValueKind::Char) return Value::string(QString(QChar(char16_t(v.i))));
        if (v.kind == ValueKind::Ref) return convertValue(*v.ref, type);
        if (v.kind == ValueKind::Aggregate) throwRun(QStringLiteral("Массив или запись нельзя поместить в Variant"));
        return v;
    case TypeKind::Array:
    case TypeKind::Record:
        if (v.kind != ValueKind::Aggregate) throwRun(QStringLiteral("Ожидался массив или запись"));
        return cloneValue(v);
    default: return v;
    }
}

QVariant valueToVariant(const Value& v) {
    switch (v.kind) {
    case ValueKind::Integer: return QVariant(qlonglong(v.i));
    case ValueKind::Double: return QVariant(v.d);
    case ValueKind::Boolean: return QVariant(v.b);
    case ValueKind::Char: return QVariant(QString(QChar(char16_t(v.i))));
    case ValueKind::String: return QVariant(v.s);
    case ValueKind::Ref: return valueToVariant(*v.ref);
    case ValueKind::Aggregate: {
        QVariantList list;
        for (const Value& e : *v.agg) list << valueToVariant(e);
        return list;
    }
    default: return {};
    }
}

Value variantToValue(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType: return Value();
    case QMetaType::Bool: return Value::boolean(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short: return Value::integer(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return Value::real(v.toDouble());
    case QMetaType::QChar: return Value::character(v.toChar().unicode());
    default: return Value::string(v.toString());
    }
}

} // namespace medorin::pgx

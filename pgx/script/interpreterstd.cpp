// The standard routines of the formula language (Interpreter::callStd).
#include "core/textformat.h"
#include "interpreter.h"
#include "numbertext.h"

#include <cmath>

namespace medorin::pgx {
namespace {
// Length cap used here. It is the default Copy count, meaning "to the end", and the limit on sizes
// passed to countChars, where one past it stands for any larger size.
constexpr int64_t kMaxLength = 16 * 1024 * 1024;
// Largest element count SetLength accepts for a dynamic array. Past it, the run stops through
// fatal rather than a catchable run error.
constexpr int64_t kMaxDynamic = 1 << 20;

// Casts an already rounded double to int64 only within about ±9.2e18, just inside the int64 range,
// so the cast is defined. NaN fails both comparisons and is rejected too. For example, Round(1e19)
// throws with `what` naming the routine.
int64_t toWhole(double v, const char* what) {
    if (!(v >= -9.2e18 && v <= 9.2e18))
        throwRun(QStringLiteral("%1: число %2 нельзя представить целым").arg(QLatin1String(what), formatNumber(v)));
    return int64_t(v);
}

// Turns a NaN or infinite result of a math routine into a run error naming the routine. Finite
// values pass through unchanged.
double checked(double v, const char* what) {
    if (std::isnan(v)) throwRun(QStringLiteral("%1: недопустимая операция с плавающей точкой").arg(QLatin1String(what)));
    if (std::isinf(v)) throwRun(QStringLiteral("%1: переполнение при операции с плавающей точкой").arg(QLatin1String(what)));
    return v;
}

// Delphi's Trim family removes blanks and control characters.
QString trimmed(const QString& s, bool left, bool right) {
    // Any character with code 0x20 or below counts as blank, so tabs, line breaks and other
    // control characters go as well as spaces. An all-blank string gives an empty one.
    qsizetype b = 0, e = s.size();
    if (left)
        while (b < e && s[b].unicode() <= ' ') ++b;
    if (right)
        while (e > b && s[e - 1].unicode() <= ' ') --e;
    return s.mid(b, e - b);
}

// Normalises an Abs/Sqr/Min/Max argument. Numbers pass through, a string that parses as an integer
// becomes an Integer, and anything else goes through valueToDouble. So '12' stays integral while
// '1.5' becomes a Double.
Value numericOf(const Value& v) {
    if (v.kind == ValueKind::Integer || v.kind == ValueKind::Double) return v;
    if (v.kind == ValueKind::String)
        if (auto n = parseInteger(v.s)) return Value::integer(*n);
    return Value::real(valueToDouble(v));
}
} // namespace

// Evaluates a call of a built-in routine. `aux` holds the Std code, and a negative `aux` marks a
// type cast, which is handed to cast(). Arguments are evaluated in the order each case lists.
// Routines that change a variable reach it through lvalue() and return an empty Value.
Value Interpreter::callStd(const Expr* e) {
    if (e->aux < 0) return cast(e);
    const auto arg = [&](size_t k) { return e->args[k].get(); };
    const size_t n = e->args.size();
    // Run errors raised inside without a source position get this call's line and column before
    // being rethrown, so nested calls keep the innermost position.
    try {
        switch (Std(e->aux)) {
        case Std::IntToStr: return Value::string(QString::number(evalInt(arg(0))));
        case Std::StrToInt: {
            const QString s = evalStr(arg(0));
            if (auto v = parseInteger(s)) return Value::integer(*v);
            throwRun(QStringLiteral("\"%1\" не является правильным целым числом").arg(s));
        }
        case Std::StrToIntDef: {
            const QString s = evalStr(arg(0));
            const int64_t def = evalInt(arg(1));
            return Value::integer(parseInteger(s).value_or(def));
        }
        case Std::FloatToStr: return Value::string(formatNumber(evalFloat(arg(0))));
        case Std::StrToFloat: {
            const QString s = evalStr(arg(0));
            if (auto v = parseNumber(s)) return Value::real(*v);
            throwRun(QStringLiteral("\"%1\" не является правильным числом").arg(s));
        }
        case Std::StrToFloatDef: {
            const QString s = evalStr(arg(0));
            const double def = evalFloat(arg(1));
            return Value::real(parseNumber(s).value_or(def));
        }
        case Std::Format: {
            const QString f = evalStr(arg(0));
            const Value list = eval(arg(1));
            QString text = formatText(f, *list.agg);
            checkString(text);
            return Value::string(std::move(text));
        }
        case Std::FormatFloat: {
            const QString f = evalStr(arg(0));
            return Value::string(formatFloatPattern(f, evalFloat(arg(1))));
        }
        case Std::Copy: {
            const QString s = evalStr(arg(0));
            int64_t index = evalInt(arg(1));
            // Without a third argument the count is kMaxLength, which takes the rest of the
            // string. Copy('abcdef', 3, 2) gives mid(2, 2) = 'cd'. An index below 1 is treated as
            // 1, and one past the end gives ''.
            const int64_t count = n > 2 ? evalInt(arg(2)) : kMaxLength;
            if (index < 1) index = 1;
            if (index > s.size() || count <= 0) return Value::string({});
            return Value::string(s.mid(qsizetype(index - 1), qsizetype(std::min<int64_t>(count, s.size()))));
        }
        case Std::Pos: {
            const QString sub = evalStr(arg(0));
            const QString s = evalStr(arg(1));
            // indexOf returns -1 on a miss, so the 1-based result is 0 both for no match and for
            // an empty substring.
            return Value::integer(sub.isEmpty() ? 0 : s.indexOf(sub) + 1);
        }
        case Std::Length: {
            const Value v = eval(arg(0));
            // Arrays report their element count; any other value is measured by its string form.
            if (v.kind == ValueKind::Aggregate) return Value::integer(int64_t(v.agg->size()));
            return Value::integer(valueToString(v).size());
        }
        case Std::SetLength: {
            // A negative length counts as 0. For strings, the new length and the growth are passed
            // to countChars before resizing, and added characters are spaces.
            const int64_t len = std::max<int64_t>(0, evalInt(arg(1)));
            Value* p = lvalue(arg(0));
            if (arg(0)->type->kind == TypeKind::String) {
                countChars(qsizetype(len), qsizetype(std::max<int64_t>(0, len - p->s.size())));
                p->s.resize(qsizetype(len), QChar(u' '));
                return Value();
            }
            if (len > kMaxDynamic) fatal(QStringLiteral("Слишком большой массив: %1 элементов").arg(len));
            const ScriptType* element = arg(0)->type->element;
            const int64_t old = int64_t(p->agg ? p->agg->size() : 0);
            // Only growth is charged to growCells, scaled by the cells one element occupies.
            if (len > old) growCells((len - old) * element->cells());
            // A new vector, so that references into the old one (var parameters) stay valid.
            auto fresh = std::make_shared<std::vector<Value>>();
            fresh->reserve(size_t(len));
            for (int64_t k = 0; k < len; ++k)
                fresh->push_back(k < old ? (*p->agg)[size_t(k)] : defaultValue(element));
            p->kind = ValueKind::Aggregate;
            p->agg = std::move(fresh);
            return Value();
        }
        case Std::Delete: {
            const int64_t index = evalInt(arg(1));
            const int64_t count = evalInt(arg(2));
            Value* p = lvalue(arg(0));
            // An index outside 1..length or a non-positive count leaves the string as it is.
            // Delete(s, 2, 3) on 'abcdef' leaves 'aef'.
            if (index >= 1 && index <= p->s.size() && count > 0)
                p->s.remove(qsizetype(index - 1), qsizetype(std::min<int64_t>(count, p->s.size())));
            return Value();
        }
        case Std::Insert: {
            const QString sub = evalStr(arg(0));
            int64_t index = evalInt(arg(2));
            Value* p = lvalue(arg(1));
            // The position is clamped to 1..length+1, so an index past the end appends and one
            // below 1 prepends.
            index = std::clamp<int64_t>(index, 1, p->s.size() + 1);
            countChars(p->s.size() + sub.size(), p->s.size() + sub.size());
            p->s.insert(qsizetype(index - 1), sub);
            return Value();
        }
        case Std::UpperCase: return Value::string(evalStr(arg(0)).toUpper());
        case Std::LowerCase: return Value::string(evalStr(arg(0)).toLower());
        case Std::Trim: return Value::string(trimmed(evalStr(arg(0)), true, true));
        case Std::TrimLeft: return Value::string(trimmed(evalStr(arg(0)), true, false));
        case Std::TrimRight: return Value::string(trimmed(evalStr(arg(0)), false, true));
        case Std::StringReplace: {
            QString s = evalStr(arg(0));
            const QString from = evalStr(arg(1));
            const QString to = evalStr(arg(2));
            int64_t flags = 0;
            // The fourth argument is a list whose members are OR-ed together. Bit 1 replaces every
            // occurrence, and bit 2 ignores case.
            for (const auto& f : arg(3)->args) flags |= evalInt(f.get());
            // An empty search string returns the text unchanged.
            if (from.isEmpty()) return Value::string(s);
            const Qt::CaseSensitivity cs = flags & 2 ? Qt::CaseInsensitive : Qt::CaseSensitive;
            // The size of the result is known before it is built.
            const qsizetype times = flags & 1 ? s.count(from, cs) : (s.contains(from, cs) ? 1 : 0);
            // times is 0 or 1 when only the first occurrence is replaced. For example, 'aaa' with
            // from 'a', to 'bb' and bit 1 gives 3 + 3*(2-1) = 6. The size is capped at
            // kMaxLength+1 before it reaches countChars.
            const int64_t size = int64_t(s.size()) + int64_t(times) * (int64_t(to.size()) - int64_t(from.size()));
            countChars(qsizetype(std::min<int64_t>(size, kMaxLength + 1)), qsizetype(std::min<int64_t>(size, kMaxLength + 1)));
            if (flags & 1) {
                s.replace(from, to, cs);
            } else {
                const qsizetype at = s.indexOf(from, 0, cs);
                if (at >= 0) s.replace(at, from.size(), to);
            }
            return Value::string(s);
        }
        case Std::StringOfChar: {
            const char16_t c = evalChar(arg(0));
            const int64_t count = evalInt(arg(1));
            // A non-positive count gives an empty string. Larger counts are capped at kMaxLength+1
            // when passed to countChars.
            if (count <= 0) return Value::string({});
            countChars(qsizetype(std::min<int64_t>(count, kMaxLength + 1)), qsizetype(std::min<int64_t>(count, kMaxLength + 1)));
            return Value::string(QString(qsizetype(count), QChar(c)));
        }
        // nearbyint rounds under the current rounding mode, which by default sends halves to the
        // even neighbour. Round(2.5) gives 2 and Round(3.5) gives 4.
        case Std::Round: return Value::integer(toWhole(std::nearbyint(evalFloat(arg(0))), "Round"));
        case Std::Trunc: return Value::integer(toWhole(std::trunc(evalFloat(arg(0))), "Trunc"));
        case Std::Ceil: return Value::integer(toWhole(std::ceil(evalFloat(arg(0))), "Ceil"));
        case Std::Floor: return Value::integer(toWhole(std::floor(evalFloat(arg(0))), "Floor"));
        // Int and Frac keep the result as a double, so no range check is needed. Frac(-2.75) is
        // -0.75.
        case Std::Int: return Value::real(std::trunc(evalFloat(arg(0))));
        case Std::Frac: {
            const double v = evalFloat(arg(0));
            return Value::real(v - std::trunc(v));
        }
        case Std::Abs:
        case Std::Sqr: {
            const Value v = numericOf(eval(arg(0)));
            const bool abs = Std(e->aux) == Std::Abs;
            if (v.kind == ValueKind::Integer)
                return Value::integer(abs ? (v.i < 0 ? int64_t(0 - uint64_t(v.i)) : v.i) : int64_t(uint64_t(v.i) * uint64_t(v.i)));
            return Value::real(abs ? std::fabs(v.d) : v.d * v.d);
        }
        case Std::Sqrt: {
            const double v = evalFloat(arg(0));
            if (v < 0) throwRun(QStringLiteral("Sqrt: недопустимая операция с плавающей точкой (отрицательное число)"));
            return Value::real(std::sqrt(v));
        }
        case Std::Exp: return Value::real(checked(std::exp(evalFloat(arg(0))), "Exp"));
        case Std::Ln:
        case Std::Log10: {
            const double v = evalFloat(arg(0));
            const char* name = Std(e->aux) == Std::Ln ? "Ln" : "Log10";
            if (v <= 0) throwRun(QStringLiteral("%1: недопустимая операция с плавающей точкой (число не больше нуля)").arg(QLatin1String(name)));
            return Value::real(Std(e->aux) == Std::Ln ? std::log(v) : std::log10(v));
        }
        case Std::Sin: return Value::real(checked(std::sin(evalFloat(arg(0))), "Sin"));
        case Std::Cos: return Value::real(checked(std::cos(evalFloat(arg(0))), "Cos"));
        case Std::ArcTan: return Value::real(checked(std::atan(evalFloat(arg(0))), "ArcTan"));
        case Std::Power: {
            const double b = evalFloat(arg(0));
            const double x = evalFloat(arg(1));
            // A zero exponent gives 1 for any base, 0 included. A zero base with a negative
            // exponent is reported as division by zero before pow runs.
            if (x == 0) return Value::real(1);
            if (b == 0 && x < 0) throwRun(QStringLiteral("Power: деление на ноль"));
            return Value::real(checked(std::pow(b, x), "Power"));
        }
        case Std::Min:
        case Std::Max: {
            const Value a = numericOf(eval(arg(0)));
            const Value b = numericOf(eval(arg(1)));
            const bool max = Std(e->aux) == Std::Max;
            // The integer path is taken when the call's type is integer or both arguments are
            // integers, and the result is converted to the call's type. Otherwise both are
            // compared as doubles, so Max(2, '2.5') gives 2.5.
            if (e->type->kind == TypeKind::Integer || (a.kind == ValueKind::Integer && b.kind == ValueKind::Integer))
                return convertValue(Value::integer(max ? std::max(a.i, b.i) : std::min(a.i, b.i)), e->type);
            const double x = valueToDouble(a), y = valueToDouble(b);
            return Value::real(max ? std::max(x, y) : std::min(x, y));
        }
        case Std::Chr: {
            const int64_t code = evalInt(arg(0));
            // Only UTF-16 code units 0..0xFFFF are accepted.
            if (code < 0 || code > 0xFFFF) throwRun(QStringLiteral("Chr: код символа %1 вне допустимых пределов").arg(code));
            return Value::character(char16_t(code));
        }
        case Std::Ord: {
            const Value v = eval(arg(0));
            if (v.kind == ValueKind::Boolean) return Value::integer(v.b ? 1 : 0);
            // A one-character string yields its character code; other values go through
            // valueToInt.
            if (v.kind == ValueKind::String && v.s.size() == 1) return Value::integer(v.s[0].unicode());
            return Value::integer(valueToInt(v));
        }
        case Std::Succ:
        case Std::Pred: {
            const int delta = Std(e->aux) == Std::Succ ? 1 : -1;
            const ScriptType* t = arg(0)->type;
            if (t->kind == TypeKind::Boolean) {
                // Booleans step as 0/1, so Succ(True) and Pred(False) are range errors.
                const int v = evalBool(arg(0)) + delta;
                if (v < 0 || v > 1) throwRun(QStringLiteral("Значение вне допустимых пределов"));
                return Value::boolean(v == 1);
            }
            // A Char result must stay within 0..0xFFFF. Other types are converted back to the
            // argument's own type.
            const int64_t v = wrapAdd(evalInt(arg(0)), delta);
            if (t->kind == TypeKind::Char) {
                if (v < 0 || v > 0xFFFF) throwRun(QStringLiteral("Значение вне допустимых пределов"));
                return Value::character(char16_t(v));
            }
            return convertValue(Value::integer(v), t);
        }
        case Std::Inc:
        case Std::Dec: {
            const int64_t delta = n > 1 ? evalInt(arg(1)) : 1;
            // Dec negates the amount with wrapSub, so the variable is always advanced by wrapAdd.
            // Inc(x) steps by 1 and Inc(x, 5) by 5.
            const int64_t step = Std(e->aux) == Std::Inc ? delta : wrapSub(0, delta);
            Value* p = lvalue(arg(0));
            const int64_t v = wrapAdd(p->i, step);
            // Char variables are range-checked and stored as characters; every other kind is
            // written back as an integer.
            if (arg(0)->type->kind == TypeKind::Char) {
                if (v < 0 || v > 0xFFFF) throwRun(QStringLiteral("Значение вне допустимых пределов"));
                p->setChar(char16_t(v));
            } else {
                p->setInt(v);
            }
            return Value();
        }
        case Std::High:
        case Std::Low: {
            const Value v = eval(arg(0));
            // Low is always 0 and High is count-1, so an empty or unset array gives High = -1.
            const int64_t size = int64_t(v.agg ? v.agg->size() : 0);
            return Value::integer(Std(e->aux) == Std::High ? size - 1 : 0);
        }
        case Std::Odd: return Value::boolean(evalInt(arg(0)) & 1);
        case Std::Pi: return Value::real(M_PI);
        case Std::IntToHex: {
            const int64_t v = evalInt(arg(0));
            const int64_t digits = std::clamp<int64_t>(evalInt(arg(1)), 0, 64);
            // The value is printed as unsigned 64-bit, so negatives appear in two's complement. It
            // is then zero-padded to at least `digits`, which is clamped to 0..64. IntToHex(255,
            // 4) gives '00FF'.
            return Value::string(QString::number(uint64_t(v), 16).toUpper().rightJustified(qsizetype(digits), u'0'));
        }
        case Std::SameText: {
            const QString a = evalStr(arg(0));
            return Value::boolean(a.compare(evalStr(arg(1)), Qt::CaseInsensitive) == 0);
        }
        case Std::CompareText: {
            const QString a = evalStr(arg(0));
            // CompareText and CompareStr return QString::compare's result, which only promises
            // negative, zero or positive, not a fixed -1/0/1.
            return Value::integer(a.compare(evalStr(arg(1)), Qt::CaseInsensitive));
        }
        case Std::CompareStr: {
            const QString a = evalStr(arg(0));
            return Value::integer(a.compare(evalStr(arg(1))));
        }
        case Std::VarToStr: return Value::string(valueToString(eval(arg(0))));
        case Std::ExceptionMessage: return Value::string(m_exception);
        }
    } catch (RunError& err) {
        if (!err.line) {
            err.line = e->line;
            err.column = e->column;
        }
        throw;
    }
    // Reached only when aux holds a code that no case handles.
    fail(QStringLiteral("Внутренняя ошибка: неизвестная стандартная функция"), e);
}

} // namespace medorin::pgx

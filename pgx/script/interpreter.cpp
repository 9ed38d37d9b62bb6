/*
 * Runs a checked program tree. Statements go through exec, and expressions through the typed
 * evaluators evalInt, evalFloat, evalBool, evalStr and evalChar, with eval as the general fallback
 * that yields a Value. Each routine call goes through invoke and FrameScope, which check call
 * depth and native stack, charge the routine's array cells, and push a frame onto a chunked stack;
 * the scope puts the caller's state back on every exit, including exceptions. Runaway programs are
 * stopped by a step count per statement, a budget of long-text characters and a cap on array
 * cells. Errors are thrown as RunError; fatal ones carry no position and skip every except
 * handler.
 */
#include "interpreter.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace medorin::pgx {
namespace {
// Values per stack chunk. pushFrame always places a frame whole inside one chunk.
constexpr size_t kChunkValues = 4096;
// Bytes of native stack a call may sit below m_stackBase. The depth is measured as m_stackBase
// minus the address of a local, which grows as the stack deepens downward.
constexpr ptrdiff_t kNativeStackBudget = 3 * 1024 * 1024;
// Cap on the cells charged by all live frames together: 2^21 = 2,097,152, checked in growCells.
constexpr int64_t kMaxCells = 1 << 21;
// Longest single text allowed. countChars checks it on every count, whatever the size of the
// addition.
constexpr qsizetype kMaxString = 16 * 1024 * 1024;
// Texts of this size or longer count against a budget of live text, so that a formula filling
// a large array with long texts stops with an error instead of exhausting memory. What is built
// is counted as it is built; when the count passes the budget, the texts still reachable from
// the program's variables are counted instead (a loop that keeps rebuilding a short text frees
// what it built before, and runs on however much it churns).
constexpr qsizetype kCountedString = 64;
// Counted characters allowed before liveChars recounts: 128 Mi. kRecountSlack is one eighth of
// this, 16 Mi.
constexpr int64_t kMaxCountedChars = 128 * 1024 * 1024;
// After a count of live text, at least this much may be built before the next count.
constexpr int64_t kRecountSlack = kMaxCountedChars / 8;

// Characters of the long texts reachable from v, each shared text and element list once.
void addLive(const Value& v, QSet<const void*>& seen, int64_t& chars) {
    // Texts are keyed by their data pointer, so copies that share one buffer are counted once.
    if (v.s.size() >= kCountedString && !seen.contains(v.s.constData())) {
        seen.insert(v.s.constData());
        chars += v.s.size();
    }
    // For a Ref value, agg is not walked here.
    if (v.agg && v.kind != ValueKind::Ref && !seen.contains(v.agg.get())) {
        seen.insert(v.agg.get());
        for (const Value& e : *v.agg) addLive(e, seen, chars);
    }
}


// Maps a Rel onto the matching C++ operator. Text comparisons pass QString::compare's result
// against 0; for example, "a" against "b" gives a negative number, and Lt then yields true.
template <class T>
inline bool compare(const T& a, const T& b, Rel rel) {
    switch (rel) {
    case Rel::Eq: return a == b;
    case Rel::Ne: return a != b;
    case Rel::Lt: return a < b;
    case Rel::Le: return a <= b;
    case Rel::Gt: return a > b;
    case Rel::Ge: return a >= b;
    }
    return false;
}

// Fast path for values already held as an integer or a character code; every other kind goes
// through valueToInt.
inline int64_t asInt(const Value& v) {
    return v.kind == ValueKind::Integer || v.kind == ValueKind::Char ? v.i : valueToInt(v);
}
inline double asDouble(const Value& v) {
    // Double and Integer values are read directly; every other kind goes through valueToDouble.
    return v.kind == ValueKind::Double ? v.d : v.kind == ValueKind::Integer ? double(v.i) : valueToDouble(v);
}
inline bool asBool(const Value& v) { return v.kind == ValueKind::Boolean ? v.b : valueToBool(v); }
inline QString asString(const Value& v) { return v.kind == ValueKind::String ? v.s : valueToString(v); }

// Numbers inside Variants: text is read as a number, booleans as 0/-1.
Value numeric(const Value& v) {
    // A String becomes an integer when parseInteger accepts it, otherwise a double: "12" gives
    // integer 12 and "1.5" gives 1.5. A Ref is followed to its target.
    switch (v.kind) {
    case ValueKind::Integer:
    case ValueKind::Double: return v;
    case ValueKind::String: {
        if (auto n = parseInteger(v.s)) return Value::integer(*n);
        return Value::real(valueToDouble(v));
    }
    case ValueKind::Ref: return numeric(*v.ref);
    default: return Value::integer(valueToInt(v));
    }
}

// A single character counts as text, so Char + String concatenates.
bool isText(const Value& v) { return v.kind == ValueKind::String || v.kind == ValueKind::Char; }

Value variantBinary(const QString& op, const Value& a, const Value& b) {
    // With two texts, "+" concatenates. Any other mix of kinds falls through to the numeric rules
    // below.
    if (op == u"+" && isText(a) && isText(b)) return Value::string(valueToString(a) + valueToString(b));
    // If either side is Boolean the operators are logical; otherwise they are bitwise on integers.
    // For example, 6 and 3 gives 2, and true xor 0 gives true.
    if (op == u"and" || op == u"or" || op == u"xor") {
        if (a.kind == ValueKind::Boolean || b.kind == ValueKind::Boolean) {
            const bool x = valueToBool(a), y = valueToBool(b);
            return Value::boolean(op == u"and" ? x && y : op == u"or" ? x || y : x != y);
        }
        const int64_t x = valueToInt(a), y = valueToInt(b);
        return Value::integer(op == u"and" ? x & y : op == u"or" ? x | y : x ^ y);
    }
    // "/" always divides in double, and so does every operator when either side is not an integer.
    // For example, "7" / "2" gives 3.5.
    const Value x = numeric(a), y = numeric(b);
    const bool ints = x.kind == ValueKind::Integer && y.kind == ValueKind::Integer;
    if (op == u"/" || !ints) {
        const double p = valueToDouble(x), q = valueToDouble(y);
        if (op == u"+") return Value::real(p + q);
        if (op == u"-") return Value::real(p - q);
        if (op == u"*") return Value::real(p * q);
        if (op == u"/") {
            if (q == 0) throwRun(QStringLiteral("Деление на ноль"));
            return Value::real(p / q);
        }
        if (op == u"div" || op == u"mod" || op == u"shl" || op == u"shr")
            throwRun(QStringLiteral("Оператор «%1» требует целых чисел").arg(op));
    }
    const int64_t p = x.i, q = y.i;
    if (op == u"+") return Value::integer(wrapAdd(p, q));
    if (op == u"-") return Value::integer(wrapSub(p, q));
    if (op == u"*") return Value::integer(wrapMul(p, q));
    if (op == u"div" || op == u"mod") {
        if (q == 0) throwRun(QStringLiteral("Деление на ноль"));
        // In C++, INT64_MIN / -1 overflows, so division by -1 negates through wrapSub, and mod by
        // -1 is 0 for every p.
        if (q == -1) return Value::integer(op == u"div" ? wrapSub(0, p) : 0);
        return Value::integer(op == u"div" ? p / q : p % q);
    }
    // The shift count is masked to 0..63, so shl 65 acts as shl 1. The shift runs on unsigned
    // bits, which makes shr fill with zeros: -8 shr 1 gives a large positive number.
    if (op == u"shl") return Value::integer(int64_t(uint64_t(p) << (q & 63)));
    return Value::integer(int64_t(uint64_t(p) >> (q & 63)));
}

// Two texts compare by QString::compare, so "10" < "9". Once either side is a number, both are
// read through numeric, so "10" against 9 compares 10 with 9. Empty against text compares as the
// empty text.
bool variantCompare(const Value& a, const Value& b, Rel rel) {
    if (isText(a) && isText(b)) return compare(valueToString(a).compare(valueToString(b)), 0, rel);
    if (a.kind == ValueKind::Empty && isText(b)) return compare(QString().compare(valueToString(b)), 0, rel);
    if (b.kind == ValueKind::Empty && isText(a)) return compare(valueToString(a).compare(QString()), 0, rel);
    const Value x = numeric(a), y = numeric(b);
    if (x.kind == ValueKind::Integer && y.kind == ValueKind::Integer) return compare(x.i, y.i, rel);
    return compare(valueToDouble(x), valueToDouble(y), rel);
}
} // namespace

// Holds a reference to the program, which must outlive the interpreter.
Interpreter::Interpreter(const CompiledProgram& program) : m_program(program) {}
Interpreter::~Interpreter() = default;

void Interpreter::fatal(const QString& message) const { throw RunError{message, 0, 0, true}; }

// A non-fatal error, placed at the expression when one is given. With a null expression the line
// is 0, so the enclosing statement's position is used.
void Interpreter::fail(const QString& message, const Expr* at) const {
    throw RunError{message, at ? at->line : 0, at ? at->column : 0};
}

// Counts the whole text as newly built, which suits results freshly made by concatenation.
void Interpreter::checkString(const QString& s) { countChars(s.size(), s.size()); }

// The length cap is checked before the small-addition shortcut, so even short appends cannot push
// a text past kMaxString.
void Interpreter::countChars(qsizetype total, qsizetype added) {
    if (total > kMaxString) fatal(QStringLiteral("Слишком длинная строка (больше %1 символов)").arg(kMaxString));
    if (added < kCountedString) return;
    m_chars += added;
    // Past the budget, the live texts are counted instead. If live is 120 Mi, m_chars becomes 112
    // Mi, and the next recount comes after 16 Mi more have been built. If live is 10 Mi, m_chars
    // becomes 10 Mi.
    if (m_chars <= kMaxCountedChars) return;
    const int64_t live = liveChars();
    if (live > kMaxCountedChars) fatal(QStringLiteral("Программе не хватает памяти: слишком много длинных строк"));
    m_chars = std::min(live, kMaxCountedChars - kRecountSlack);
}

// Walks every global, every slot of every chunk ever allocated, and the handled exception message.
// The cost grows with total stack capacity, not just with the frames in use.
int64_t Interpreter::liveChars() const {
    QSet<const void*> seen;
    int64_t chars = 0;
    for (const Value& v : m_globals) addLive(v, seen, chars);
    // every stack slot: slots above the top are left clean by popFrame
    for (const Chunk& c : m_chunks)
        for (size_t k = 0; k < kChunkValues; ++k) addLive(c.data[k], seen, chars);
    if (m_exception.size() >= kCountedString) chars += m_exception.size();
    return chars;
}

// m_cells keeps the increase even when this throws; FrameScope subtracts it again in that case.
void Interpreter::growCells(int64_t n) {
    m_cells += n;
    if (m_cells > kMaxCells) fatal(QStringLiteral("Программе не хватает памяти: слишком много данных в массивах"));
}

// Rebuilds the globals from globalsInit through cloneValue and clears the counters and handler
// state. Depth and stack position are not touched; FrameScope restores those.
void Interpreter::reset() {
    m_globals.clear();
    m_globals.reserve(m_program.globalsInit.size());
    for (const Value& v : m_program.globalsInit) m_globals.push_back(cloneValue(v));
    m_steps = 0;
    m_cells = 0;
    m_chars = 0;
    m_exception.clear();
    m_inHandler = false;
}

// The step and character counts restart for each run, but m_cells does not. The stack base is the
// address of a local here, so native depth is measured from this call; the main body runs with no
// frame of its own.
void Interpreter::runMain() {
    m_steps = 0;
    m_chars = 0;
    const char probe = 0;
    m_stackBase = &probe;
    m_frame = nullptr;
    if (m_program.main.body) exec(m_program.main.body);
}

// Chunks are only appended and never moved or freed, so a Value's address stays valid for var
// parameters. If the frame does not fit in the rest of the current chunk, it starts at slot 0 of
// the next one; for example, with m_top 4090 and frameSize 10, the frame goes to the next chunk
// and m_top becomes 10.
Value* Interpreter::pushFrame(const Routine& r) {
    if (m_chunks.empty()) m_chunks.push_back({std::make_unique<Value[]>(kChunkValues)});
    if (m_top + size_t(r.frameSize) > kChunkValues) {
        ++m_chunk;
        if (m_chunk == m_chunks.size()) m_chunks.push_back({std::make_unique<Value[]>(kChunkValues)});
        m_top = 0;
    }
    Value* frame = m_chunks[m_chunk].data.get() + m_top;
    m_top += size_t(r.frameSize);
    if (r.hasAggregates) {
        // Routines with aggregate slots get each template value through cloneValue.
        for (int k = 0; k < r.frameSize; ++k) frame[k] = cloneValue(r.frameTemplate[size_t(k)]);
    } else {
        // Slots are left clean (no text, no elements) by popFrame; simple starting values need no more.
        for (int k = 0; k < r.frameSize; ++k) {
            // Only kind and i are set, since popFrame already emptied s and agg.
            frame[k].kind = r.frameTemplate[size_t(k)].kind;
            frame[k].i = 0;
        }
    }
    return frame;
}

// Emptying s and agg here keeps the shortcut in pushFrame sound. It also keeps dead texts out of
// liveChars and releases any container a var parameter was keeping. kind and ref are left as they
// are.
void Interpreter::popFrame(Value* frame, int size) {
    for (int k = 0; k < size; ++k) {
        Value& v = frame[k];
        if (!v.s.isNull()) v.s = QString();
        if (v.agg) v.agg.reset();
    }
}

// Restores the caller's frame, stack top and depth whether the routine ends normally or not.
struct FrameScope {
    Interpreter& in;
    const Routine& r;
    Value* frame;
    Value* savedFrame;
    size_t savedChunk, savedTop;
    // The steps run in order: depth, native stack, cells, frame. A constructor that throws runs no
    // destructor, so each failure undoes by hand only the steps already taken.
    FrameScope(Interpreter& interp, const Routine& routine)
        : in(interp), r(routine), savedFrame(interp.m_frame), savedChunk(interp.m_chunk), savedTop(interp.m_top) {
        if (++in.m_depth > in.m_limits.depth) {
            --in.m_depth;
            in.fatal(QStringLiteral("Превышена допустимая глубина вызовов (%1): возможно, бесконечная рекурсия").arg(in.m_limits.depth));
        }
        const char probe = 0;
        // The check is skipped while m_stackBase is null, which holds before any runMain or call
        // has set it.
        if (in.m_stackBase && in.m_stackBase - &probe > kNativeStackBudget) {
            --in.m_depth;
            in.fatal(QStringLiteral("Превышена допустимая глубина вызовов: исчерпан стек"));
        }
        if (r.cells) {
            try {
                in.growCells(r.cells);
            } catch (...) {
                // growCells added r.cells before throwing, so the charge is taken back here.
                in.m_cells -= r.cells;
                --in.m_depth;
                throw;
            }
        }
        frame = in.pushFrame(r);
    }
    // Runs on normal return and on exceptions alike. It restores the caller's frame pointer, chunk
    // and top, then returns the cells and the depth.
    ~FrameScope() {
        in.popFrame(frame, r.frameSize);
        in.m_frame = savedFrame;
        in.m_chunk = savedChunk;
        in.m_top = savedTop;
        in.m_cells -= r.cells;
        --in.m_depth;
    }
};

// fill runs before m_frame switches, so argument expressions are evaluated in the caller's frame.
// The result lives in slot 0 and is moved out before ~FrameScope clears the frame.
template <class Fill>
Value Interpreter::invoke(const Routine& r, Fill&& fill) {
    FrameScope scope(*this, r);
    fill(scope.frame);
    m_frame = scope.frame;
    exec(r.body);
    if (r.result->kind == TypeKind::Void) return Value();
    return std::move(scope.frame[0]);
}

// Entry point from outside. It restarts the counters and sets the stack base the way runMain does,
// checks the argument count, converts each argument to its parameter type, and calls host routines
// directly.
Value Interpreter::call(const Routine& r, std::vector<Value> args) {
    m_steps = 0;
    m_chars = 0;
    const char probe = 0;
    m_stackBase = &probe;
    m_frame = nullptr;
    if (args.size() != r.params.size())
        throwRun(QStringLiteral("Функция «%1» ожидает %2 параметров, передано %3").arg(r.shown).arg(r.params.size()).arg(args.size()));
    for (size_t k = 0; k < args.size(); ++k) args[k] = convertValue(args[k], r.params[k].type);
    if (r.host) return convertValue(r.host(args), r.result);
    return invoke(r, [&](Value* frame) {
        const int first = r.firstParamSlot();
        for (size_t k = 0; k < args.size(); ++k) {
            Value& slot = frame[first + int(k)];
            // A var parameter refers to an entry of args, which belongs to this call and lives
            // until invoke returns.
            if (r.params[k].mode == ParamMode::Var) {
                slot.kind = ValueKind::Ref;
                slot.ref = &args[k];
            } else {
                slot = std::move(args[k]);
            }
        }
    });
}

// Host routines are diverted to callHost. The other parameters are set slot by slot, using the
// typed evaluator that matches each parameter's type.
Value Interpreter::callUser(const Expr* e) {
    const Routine& r = *e->routine;
    if (r.host) return callHost(e);
    return invoke(r, [&](Value* frame) {
        const int first = r.firstParamSlot();
        for (size_t k = 0; k < r.params.size(); ++k) {
            const Param& p = r.params[k];
            const Expr* arg = e->args[k].get();
            Value& slot = frame[first + int(k)];
            // slot.agg keeps alive the array or record that holds the target. Without it, a
            // reassignment of that container during the call would leave slot.ref dangling.
            if (p.mode == ParamMode::Var) {
                Keep keep;
                Value* target = lvalue(arg, &keep);
                slot.kind = ValueKind::Ref;
                slot.ref = target;
                slot.agg = std::move(keep);
                continue;
            }
            switch (p.type->kind) {
            case TypeKind::Integer: slot.setInt(intOf(arg)); break;
            case TypeKind::Double: slot.setDouble(floatOf(arg)); break;
            case TypeKind::Boolean: slot.setBool(evalBool(arg)); break;
            case TypeKind::String: slot.setString(evalStr(arg)); break;
            case TypeKind::Char: slot.setChar(evalChar(arg)); break;
            default: slot = convertValue(eval(arg), p.type); break;
            }
        }
    });
}

// Each argument, var or not, is evaluated as a value and converted in order before the host
// function runs.
Value Interpreter::callHost(const Expr* e) {
    const Routine& r = *e->routine;
    std::vector<Value> args;
    args.reserve(r.params.size());
    for (size_t k = 0; k < r.params.size(); ++k) args.push_back(convertValue(eval(e->args[k].get()), r.params[k].type));
    return convertValue(r.host(args), r.result);
}

// ---- expressions ----

Value* Interpreter::lvalue(const Expr* e, Keep* keep) {
    // keep receives the innermost container on the path, so the returned pointer stays valid while
    // keep is held.
    switch (e->op) {
    case Op::Local: return &m_frame[e->slot];
    case Op::Global: return &m_globals[size_t(e->slot)];
    case Op::RefLocal: {
        Value& r = m_frame[e->slot];
        if (keep) *keep = r.agg;
        return r.ref;
    }
    case Op::Index: {
        // The index is evaluated before the base address is taken, so a call inside the index
        // cannot replace the array after base is fixed. aux is subtracted from the index: with aux
        // 1, index 10 picks element 9. The error reports the index as written.
        const int64_t i = evalInt(e->b.get());
        Value* base = lvalue(e->a.get(), keep);
        const int64_t k = wrapSub(i, e->aux);
        if (!base->agg || k < 0 || k >= int64_t(base->agg->size()))
            fail(QStringLiteral("Индекс %1 вне границ массива").arg(i), e);
        if (keep) *keep = base->agg;
        return &(*base->agg)[size_t(k)];
    }
    case Op::Field: {
        Value* base = lvalue(e->a.get(), keep);
        if (keep) *keep = base->agg;
        // No bounds check: aux is the field's position.
        return &(*base->agg)[size_t(e->aux)];
    }
    default: fail(QStringLiteral("Внутренняя ошибка: ожидалась переменная"), e);
    }
}

// An element or field of a value that is not a variable (the result of a call, say).
Value Interpreter::element(const Expr* e) {
    // Variables are read in place. Only temporaries, such as call results, are evaluated here,
    // with the base held in a local while the element is copied out.
    if (e->lvalue) return *lvalue(e);
    if (e->op == Op::Field) {
        const Value base = eval(e->a.get());
        return (*base.agg)[size_t(e->aux)];
    }
    const int64_t i = evalInt(e->b.get());
    const Value base = eval(e->a.get());
    const int64_t k = wrapSub(i, e->aux);
    if (!base.agg || k < 0 || k >= int64_t(base.agg->size())) fail(QStringLiteral("Индекс %1 вне границ массива").arg(i), e);
    return (*base.agg)[size_t(k)];
}

Value Interpreter::eval(const Expr* e) {
    switch (e->op) {
    // Each case returns a Value copy, including constants and variables.
    case Op::Const: return e->constant;
    case Op::Local: return m_frame[e->slot];
    case Op::Global: return m_globals[size_t(e->slot)];
    case Op::RefLocal: return *m_frame[e->slot].ref;
    case Op::Index:
    case Op::Field: return element(e);
    case Op::StrIndex: return Value::character(evalChar(e));
    case Op::CallUser: return callUser(e);
    case Op::CallStd: return callStd(e);
    case Op::List: {
        Value v;
        v.kind = ValueKind::Aggregate;
        v.agg = std::make_shared<std::vector<Value>>();
        // List elements are evaluated left to right.
        for (const auto& x : e->args) v.agg->push_back(eval(x.get()));
        return v;
    }
    case Op::VarBinary: {
        Value a = eval(e->a.get());
        Value b = eval(e->b.get());
        Value r = variantBinary(e->opText, a, b);
        // Only a text result is counted against the string limits.
        if (r.kind == ValueKind::String) checkString(r.s);
        return r;
    }
    case Op::VarNeg: {
        const Value v = numeric(eval(e->a.get()));
        // An integer is negated through wrapSub; anything else is negated as a double.
        return v.kind == ValueKind::Integer ? Value::integer(wrapSub(0, v.i)) : Value::real(-v.d);
    }
    case Op::VarNot: {
        const Value v = eval(e->a.get());
        if (v.kind == ValueKind::Boolean) return Value::boolean(!v.b);
        // A non-boolean is complemented bitwise: not 0 gives -1.
        return Value::integer(~valueToInt(v));
    }
    default: break;
    }
    // The range tests rely on the Op enumerators from IntAdd to IntNot, FltAdd to FltNeg, and
    // BoolAnd to InList being contiguous.
    if (e->op >= Op::IntAdd && e->op <= Op::IntNot) return Value::integer(evalInt(e));
    if (e->op >= Op::FltAdd && e->op <= Op::FltNeg) return Value::real(evalFloat(e));
    if (e->op >= Op::BoolAnd && e->op <= Op::InList) return Value::boolean(evalBool(e));
    if (e->op == Op::StrConcat) return Value::string(evalStr(e));
    fail(QStringLiteral("Внутренняя ошибка: неизвестная операция"), e);
}

int64_t Interpreter::evalInt(const Expr* e) {
    switch (e->op) {
    case Op::Const: return asInt(e->constant);
    case Op::Local: return asInt(m_frame[e->slot]);
    case Op::Global: return asInt(m_globals[size_t(e->slot)]);
    case Op::RefLocal: return asInt(*m_frame[e->slot].ref);
    case Op::Index:
    // A variable element is read without copying it. Only a temporary goes through element.
    case Op::Field: return e->lvalue ? asInt(*lvalue(e)) : asInt(element(e));
    case Op::IntAdd: return wrapAdd(intOf(e->a.get()), intOf(e->b.get()));
    case Op::IntSub: return wrapSub(intOf(e->a.get()), intOf(e->b.get()));
    case Op::IntMul: return wrapMul(intOf(e->a.get()), intOf(e->b.get()));
    case Op::IntDiv:
    case Op::IntMod: {
        const int64_t a = intOf(e->a.get());
        const int64_t b = intOf(e->b.get());
        if (b == 0) fail(QStringLiteral("Деление на ноль"), e);
        // C++ truncates toward zero, so -7 div 2 gives -3 and -7 mod 2 gives -1; -1 as divisor is
        // handled as in variantBinary.
        if (b == -1) return e->op == Op::IntDiv ? wrapSub(0, a) : 0;
        return e->op == Op::IntDiv ? a / b : a % b;
    }
    case Op::IntAnd: return intOf(e->a.get()) & intOf(e->b.get());
    case Op::IntOr: return intOf(e->a.get()) | intOf(e->b.get());
    case Op::IntXor: return intOf(e->a.get()) ^ intOf(e->b.get());
    case Op::IntShl: {
        const int64_t a = intOf(e->a.get());
        return int64_t(uint64_t(a) << (intOf(e->b.get()) & 63));
    }
    case Op::IntShr: {
        const int64_t a = intOf(e->a.get());
        return int64_t(uint64_t(a) >> (intOf(e->b.get()) & 63));
    }
    case Op::IntNeg: return wrapSub(0, intOf(e->a.get()));
    case Op::IntNot: return ~intOf(e->a.get());
    // Yields the UTF-16 code of the indexed character.
    case Op::StrIndex: return evalChar(e);
    case Op::CallUser: return asInt(callUser(e));
    default: return valueToInt(eval(e));
    }
}

double Interpreter::evalFloat(const Expr* e) {
    switch (e->op) {
    case Op::Const: return asDouble(e->constant);
    case Op::Local: return asDouble(m_frame[e->slot]);
    case Op::Global: return asDouble(m_globals[size_t(e->slot)]);
    case Op::RefLocal: return asDouble(*m_frame[e->slot].ref);
    case Op::Index:
    case Op::Field: return e->lvalue ? asDouble(*lvalue(e)) : asDouble(element(e));
    case Op::FltAdd: return floatOf(e->a.get()) + floatOf(e->b.get());
    case Op::FltSub: return floatOf(e->a.get()) - floatOf(e->b.get());
    case Op::FltMul: return floatOf(e->a.get()) * floatOf(e->b.get());
    case Op::FltDiv: {
        const double a = floatOf(e->a.get());
        const double b = floatOf(e->b.get());
        // Division by zero fails rather than producing an infinity.
        if (b == 0) fail(QStringLiteral("Деление на ноль"), e);
        return a / b;
    }
    case Op::FltNeg: return -floatOf(e->a.get());
    case Op::CallUser: return asDouble(callUser(e));
    default:
        // Integer operations are computed as integers and then converted, so 7 div 2 in a float
        // context gives 3.0.
        if (e->op >= Op::IntAdd && e->op <= Op::IntNot) return double(evalInt(e));
        return valueToDouble(eval(e));
    }
}

bool Interpreter::evalBool(const Expr* e) {
    switch (e->op) {
    case Op::Const: return asBool(e->constant);
    case Op::Local: return asBool(m_frame[e->slot]);
    case Op::Global: return asBool(m_globals[size_t(e->slot)]);
    case Op::RefLocal: return asBool(*m_frame[e->slot].ref);
    case Op::Index:
    case Op::Field: return e->lvalue ? asBool(*lvalue(e)) : asBool(element(e));
    // C++ && and || skip the right operand once the left one decides, so calls inside the right
    // operand do not run.
    case Op::BoolAnd: return evalBool(e->a.get()) && evalBool(e->b.get());
    case Op::BoolOr: return evalBool(e->a.get()) || evalBool(e->b.get());
    case Op::BoolXor: return evalBool(e->a.get()) != evalBool(e->b.get());
    case Op::BoolNot: return !evalBool(e->a.get());
    case Op::IntCmp: {
        const int64_t a = intOf(e->a.get());
        return compare(a, intOf(e->b.get()), e->rel);
    }
    case Op::BoolCmp: {
        // Booleans compare as 0 and 1, so false < true.
        const int a = evalBool(e->a.get());
        return compare(a, int(evalBool(e->b.get())), e->rel);
    }
    case Op::FltCmp: {
        const double a = floatOf(e->a.get());
        return compare(a, floatOf(e->b.get()), e->rel);
    }
    case Op::StrCmp: {
        const QString a = evalStr(e->a.get());
        return compare(a.compare(evalStr(e->b.get())), 0, e->rel);
    }
    case Op::VarCmp: {
        const Value a = eval(e->a.get());
        return variantCompare(a, eval(e->b.get()), e->rel);
    }
    case Op::InList: return inList(e);
    default: return valueToBool(eval(e));
    }
}

// x is evaluated once. Items are tried in order, and evaluation stops at the first match, so later
// items are never evaluated. Ranges include both ends: 5 against [1..3, 5] fails the range, then
// matches 5.
bool Interpreter::inList(const Expr* e) {
    const Value x = eval(e->a.get());
    for (const auto& item : e->b->args) {
        if (item->op == Op::Range) {
            const Value low = eval(item->a.get());
            const Value high = eval(item->b.get());
            if (variantCompare(x, low, Rel::Ge) && variantCompare(x, high, Rel::Le)) return true;
        } else if (variantCompare(x, eval(item.get()), Rel::Eq)) {
            return true;
        }
    }
    return false;
}

QString Interpreter::evalStr(const Expr* e) {
    switch (e->op) {
    case Op::Const: return asString(e->constant);
    case Op::Local: return asString(m_frame[e->slot]);
    case Op::Global: return asString(m_globals[size_t(e->slot)]);
    case Op::RefLocal: return asString(*m_frame[e->slot].ref);
    case Op::StrConcat: {
        QString s = evalStr(e->a.get());
        s += evalStr(e->b.get());
        // Only the concatenated result is checked; its operands were checked where they were
        // built.
        checkString(s);
        return s;
    }
    default: return valueToString(eval(e));
    }
}

char16_t Interpreter::evalChar(const Expr* e) {
    if (e->op == Op::StrIndex) {
        // String indexes start at 1: for the text "abc", index 1 gives 'a' and index 4 fails.
        const int64_t i = evalInt(e->b.get());
        const QString s = evalStr(e->a.get());
        if (i < 1 || i > s.size()) fail(QStringLiteral("Индекс %1 вне границ строки длиной %2").arg(i).arg(s.size()), e);
        return s[qsizetype(i - 1)].unicode();
    }
    // Char-typed expressions are computed as their integer code.
    if (e->type->kind == TypeKind::Char) return char16_t(evalInt(e));
    return valueToChar(eval(e));
}

Value Interpreter::cast(const Expr* e) {
    const Value v = eval(e->args[0].get());
    switch (e->type->kind) {
    case TypeKind::Integer:
        if (v.kind == ValueKind::Boolean) return Value::integer(v.b ? 1 : 0);
        return Value::integer(valueToInt(v));
    case TypeKind::Boolean: return Value::boolean(v.kind == ValueKind::Boolean ? v.b : valueToInt(v) != 0);
    case TypeKind::Char: {
        if (v.kind == ValueKind::Char || v.kind == ValueKind::String) return Value::character(valueToChar(v));
        const int64_t code = valueToInt(v);
        if (code < 0 || code > 0xFFFF) fail(QStringLiteral("Код символа %1 вне допустимых пределов").arg(code), e);
        return Value::character(char16_t(code));
    }
    default: return convertValue(v, e->type);
    }
}

// ---- statements ----

Interpreter::Flow Interpreter::execList(const std::vector<std::unique_ptr<Stmt>>& list) {
    // The first Break, Continue or Exit ends the list and passes up to the enclosing loop or
    // routine.
    for (const auto& s : list) {
        const Flow f = exec(s.get());
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

// Each case evaluates the value before taking the target's address, so a call in the value cannot
// invalidate that pointer. Integer and Double locals skip lvalue.
void Interpreter::assign(const Stmt* s) {
    const Expr* t = s->target.get();
    const Expr* v = s->value.get();
    switch (s->storeKind) {
    case TypeKind::Integer: {
        const int64_t x = intOf(v);
        (t->op == Op::Local ? &m_frame[t->slot] : lvalue(t))->setInt(x);
        return;
    }
    case TypeKind::Double: {
        const double x = floatOf(v);
        (t->op == Op::Local ? &m_frame[t->slot] : lvalue(t))->setDouble(x);
        return;
    }
    case TypeKind::Boolean: {
        const bool x = evalBool(v);
        lvalue(t)->setBool(x);
        return;
    }
    case TypeKind::Char: {
        const char16_t x = evalChar(v);
        lvalue(t)->setChar(x);
        return;
    }
    case TypeKind::String: {
        // For an append, only the right operand v->b is evaluated. The text grows in place instead
        // of being rebuilt, and only the tail counts as newly built, while the full length is
        // checked against kMaxString.
        if (s->append) {
            const QString tail = evalStr(v->b.get());
            Value* p = lvalue(t);
            p->s += tail;
            countChars(p->s.size(), tail.size());
            return;
        }
        QString x = evalStr(v);
        lvalue(t)->setString(std::move(x));
        return;
    }
    default: {
        // Aggregates and other kinds are converted to the target's type before they are stored.
        Value x = convertValue(eval(v), t->type);
        *lvalue(t) = std::move(x);
        return;
    }
    }
}

Interpreter::Flow Interpreter::exec(const Stmt* s) {
    // One step is counted per statement executed, so a while loop costs at least one step per
    // test.
    countStep();
    try {
        switch (s->op) {
        case StmtOp::Empty: return Flow::Normal;
        case StmtOp::Block: return execList(s->body);
        case StmtOp::Assign: assign(s); return Flow::Normal;
        case StmtOp::AssignStrIndex: {
            const char16_t c = evalChar(s->value.get());
            const Expr* t = s->target.get();
            const int64_t i = evalInt(t->b.get());
            Value* p = lvalue(t->a.get());
            if (i < 1 || i > p->s.size())
                fail(QStringLiteral("Индекс %1 вне границ строки длиной %2").arg(i).arg(p->s.size()), t);
            p->s[qsizetype(i - 1)] = QChar(c);
            return Flow::Normal;
        }
        case StmtOp::Call: eval(s->value.get()); return Flow::Normal;
        case StmtOp::If:
            // The branch result passes through, so a Break or Exit inside it reaches the enclosing
            // loop or routine.
            if (evalBool(s->cond.get())) return exec(s->thenStmt.get());
            return s->elseStmt ? exec(s->elseStmt.get()) : Flow::Normal;
        case StmtOp::While:
            while (evalBool(s->cond.get())) {
                const Flow f = exec(s->loop.get());
                // Continue falls through to the next test of the condition.
                if (f == Flow::Break) break;
                if (f == Flow::Exit) return f;
            }
            return Flow::Normal;
        case StmtOp::Repeat:
            for (;;) {
                // The body runs through execList, which counts nothing for an empty body. This
                // extra count still lets a repeat loop with an empty body hit the step limit.
                countStep();
                const Flow f = execList(s->body);
                if (f == Flow::Break) break;
                if (f == Flow::Exit) return f;
                if (evalBool(s->cond.get())) break;
            }
            return Flow::Normal;
        case StmtOp::For: return execFor(s);
        case StmtOp::Case: return execCase(s);
        case StmtOp::Break: return Flow::Break;
        case StmtOp::Continue: return Flow::Continue;
        case StmtOp::Exit:
            // The optional value is stored through assign before the routine is left.
            if (s->value) assign(s);
            return Flow::Exit;
        case StmtOp::Try: return execTry(s);
        case StmtOp::Raise:
            if (s->value) throw RunError{evalStr(s->value.get()), s->line, s->column};
            // A bare raise re-throws the message being handled, and is allowed only inside an
            // except handler.
            if (!m_inHandler) throw RunError{QStringLiteral("Нет исключения, которое можно возбудить повторно"), s->line, s->column};
            throw RunError{m_exception, s->line, s->column};
        }
    } catch (RunError& err) {
        // Only errors without a position are stamped. The innermost statement stamps first, so
        // outer statements leave the position alone.
        if (!err.line) {
            err.line = s->line;
            err.column = s->column;
        }
        throw;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execFor(const Stmt* s) {
    // Both bounds are evaluated once, before the loop. Changing them in the body does not alter
    // the count.
    const int64_t from = evalInt(s->value.get());
    const int64_t to = evalInt(s->limit.get());
    Value* var = lvalue(s->target.get());
    const bool isChar = s->target->type->kind == TypeKind::Char;
    // An empty range, such as 5 to 1 counting up, skips the body entirely.
    if (s->down ? from < to : from > to) return Flow::Normal;
    // The counter is the local k, and the variable is set from it on each pass, so assignments to
    // the variable in the body do not steer the loop.
    for (int64_t k = from;; k = s->down ? k - 1 : k + 1) {
        if (isChar) var->setChar(char16_t(k));
        else var->setInt(k);
        const Flow f = exec(s->loop.get());
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
        // Stopping on k == to after the body, instead of testing past the bound, means to =
        // INT64_MAX never overflows k. For 1 to 3, the body runs with 1, 2 and 3.
        if (k == to) break;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execCase(const Stmt* s) {
    // Text selectors match a label's low text exactly.
    if (s->cond->type->kind == TypeKind::String) {
        const QString x = evalStr(s->cond.get());
        for (const CaseBranch& b : s->branches)
            for (const CaseLabel& l : b.labels)
                if (x == l.low.s) return exec(b.body.get());
    } else {
        // Other selectors compare as integers (booleans as 0 or 1) against each label's inclusive
        // low..high range. The first matching branch in order wins.
        const int64_t x = s->cond->type->kind == TypeKind::Boolean ? int64_t(evalBool(s->cond.get())) : evalInt(s->cond.get());
        for (const CaseBranch& b : s->branches)
            for (const CaseLabel& l : b.labels)
                if (x >= l.low.i && x <= l.high.i) return exec(b.body.get());
    }
    // When no label matches, the else statements in s->body run; an empty list leaves the flow
    // Normal.
    return execList(s->body);
}

Interpreter::Flow Interpreter::execTry(const Stmt* s) {
    // An except form: fatal errors pass through untouched. Others set m_exception for a bare
    // raise, and Restore puts back the outer handler state even if the handler throws, which keeps
    // nested try blocks consistent.
    if (!s->finally) {
        try {
            return execList(s->body);
        } catch (const RunError& err) {
            if (err.fatal) throw;
            const QString savedMessage = m_exception;
            const bool savedHandler = m_inHandler;
            m_exception = err.message;
            m_inHandler = true;
            struct Restore {
                Interpreter& in;
                QString message;
                bool handler;
                ~Restore() {
                    in.m_exception = message;
                    in.m_inHandler = handler;
                }
            } restore{*this, savedMessage, savedHandler};
            return execList(s->handler);
        }
    }
    // A finally form: the handler list is the finally part. It runs after an error, and the
    // original error is rethrown, but it does not run for fatal errors.
    Flow f;
    try {
        f = execList(s->body);
    } catch (const RunError& err) {
        if (err.fatal) throw;
        execList(s->handler);
        throw;
    }
    const Flow g = execList(s->handler);
    // A Break or Exit from the finally part overrides the body's flow. Otherwise the body's flow
    // is kept: a body that ends in Exit followed by a plain finally still exits.
    return g != Flow::Normal ? g : f;
}

} // namespace medorin::pgx

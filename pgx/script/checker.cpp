/*
 * Checks a parsed formula program and rewrites its syntax tree in place into the typed form the
 * interpreter walks. The constructor fills the global scope with built-in types, a few constants
 * and the host routines. check() then handles the global declarations, then each routine body,
 * then the main block. Names resolve to constants, global slots, frame slots or routines, and each
 * operator gets a typed Op. A node whose operands are all constant is evaluated by an Interpreter
 * over the same program and replaced by a Const. Every rejection is thrown through fail() as a
 * CompileError carrying a line and column.
 */
#include "checker.h"
#include "interpreter.h"

#include <cstring>

namespace medorin::pgx {
namespace {
// Compile-time limits: at most 1024 slots (Result, parameters and locals) in one routine frame,
// and at most 2^20 = 1048576 elements in one array and in all global variables together.
constexpr int kMaxFrame = 1024;
constexpr int64_t kMaxArray = 1 << 20;
constexpr int64_t kMaxGlobalCells = 1 << 20;

// These are the scalar kinds, Variant included; arrays, records, Void and the open list are not
// simple, so they can be neither operator operands nor Variant values.
bool isSimple(const ScriptType* t) {
    switch (t->kind) {
    case TypeKind::Integer:
    case TypeKind::Double:
    case TypeKind::String:
    case TypeKind::Char:
    case TypeKind::Boolean:
    case TypeKind::Variant: return true;
    default: return false;
    }
}
bool isStringLike(const ScriptType* t) { return t->kind == TypeKind::String || t->kind == TypeKind::Char; }
bool isVariant(const ScriptType* t) { return t->kind == TypeKind::Variant; }

// A value kind other than the five scalars is typed as Variant.
const ScriptType* typeOfValue(const Value& v) {
    switch (v.kind) {
    case ValueKind::Integer: return types::integer();
    case ValueKind::Double: return types::real();
    case ValueKind::Boolean: return types::boolean();
    case ValueKind::Char: return types::character();
    case ValueKind::String: return types::string();
    default: return types::variant();
    }
}

// Used by coerce for assignments, value arguments and initial values. Integer accepts only Integer
// or Variant, so 2.5 needs a cast to go into an Integer, while Double takes any number and String
// also takes Char. Arrays and records need sameType.
bool assignable(const ScriptType* target, const ScriptType* source) {
    if (!isSimple(source) && !source->isAggregate()) return false;
    switch (target->kind) {
    case TypeKind::Variant: return isSimple(source);
    case TypeKind::Integer: return source->kind == TypeKind::Integer || isVariant(source);
    case TypeKind::Double: return source->isNumeric() || isVariant(source);
    case TypeKind::String: return isStringLike(source) || isVariant(source);
    case TypeKind::Char: return source->kind == TypeKind::Char || isVariant(source);
    case TypeKind::Boolean: return source->kind == TypeKind::Boolean || isVariant(source);
    case TypeKind::Array:
    case TypeKind::Record: return sameType(target, source);
    default: return false;
    }
}

// binary only calls this with one of the six comparison operators, so the final fallthrough stands
// for ">=".
Rel relation(const QString& op) {
    if (op == u"=") return Rel::Eq;
    if (op == u"<>") return Rel::Ne;
    if (op == u"<") return Rel::Lt;
    if (op == u"<=") return Rel::Le;
    if (op == u">") return Rel::Gt;
    return Rel::Ge;
}

// Searches the whole subtree, including arguments; assignment uses the result to decide whether an
// in-place string append is allowed.
bool containsCall(const Expr& e) {
    if (e.op == Op::CallUser || e.op == Op::CallStd) return true;
    if (e.a && containsCall(*e.a)) return true;
    if (e.b && containsCall(*e.b)) return true;
    for (const auto& x : e.args)
        if (containsCall(*x)) return true;
    return false;
}

// Calls of the routines listed here are never folded, even when every argument is constant; any
// other standard routine with constant arguments is evaluated while checking.
bool pureStd(Std id) {
    switch (id) {
    case Std::SetLength:
    case Std::Delete:
    case Std::Insert:
    case Std::Inc:
    case Std::Dec:
    case Std::ExceptionMessage:
    case Std::Format:
    case Std::StringReplace:
    case Std::High:
    case Std::Low:
    case Std::Length: return false;
    default: return true;
    }
}
} // namespace

// m_folder is the interpreter fold() uses to evaluate constant nodes; it is built over the same
// program being checked.
Checker::Checker(CompiledProgram& program, const std::vector<Routine*>& hostRoutines)
    : m_program(program), m_folder(std::make_unique<Interpreter>(program)) {
    for (const BuiltinType& b : builtinTypes()) {
        Symbol s;
        s.kind = Symbol::Kind::Type;
        s.type = b.type;
        m_globals.insert(QString::fromLatin1(b.name), s);
    }
    auto constant = [&](const char* name, Value v) {
        Symbol s;
        s.kind = Symbol::Kind::Const;
        s.type = typeOfValue(v);
        s.value = v;
        m_globals.insert(QString::fromLatin1(name), s);
    };
    constant("true", Value::boolean(true));
    constant("false", Value::boolean(false));
    // maxint is 2^31 - 1. rfreplaceall and rfignorecase are plain Integers 1 and 2, suited to
    // StringReplace's bracketed list, whose items are coerced to Integer.
    constant("maxint", Value::integer(2147483647));
    constant("rfreplaceall", Value::integer(1));
    constant("rfignorecase", Value::integer(2));
    // Host routines are inserted directly, not through declare(), so a program that later declares
    // the same name fails with "already declared".
    for (Routine* r : hostRoutines) {
        Symbol s;
        s.kind = Symbol::Kind::Routine;
        s.routine = r;
        m_globals.insert(r->name, s);
    }
}

Checker::~Checker() = default;

void Checker::fail(const QString& message, int line, int column) const { throw CompileError{message, line, column}; }

// Inside a routine, its locals and parameters are searched first and so hide globals of the same
// name; outside a routine only globals are searched.
const Checker::Symbol* Checker::lookup(const QString& name) const {
    if (m_inRoutine) {
        auto it = m_locals.constFind(name);
        if (it != m_locals.constEnd()) return &*it;
    }
    auto it = m_globals.constFind(name);
    return it == m_globals.constEnd() ? nullptr : &*it;
}

// The duplicate check covers only the current scope, so a local may reuse a global's name, but no
// scope may take the name of a standard routine.
void Checker::declare(const QString& name, const QString& shown, Symbol symbol, int line, int column) {
    QHash<QString, Symbol>& scope = m_inRoutine ? m_locals : m_globals;
    if (scope.contains(name)) fail(QStringLiteral("Идентификатор «%1» уже объявлен").arg(shown), line, column);
    if (findStdRoutine(name)) fail(QStringLiteral("«%1» — имя стандартной функции").arg(shown), line, column);
    scope.insert(name, symbol);
}

// All global declarations come before any body, so a routine body can use globals and routines
// declared after it. A routine declared forward whose body never arrives still has a null body
// after the bodies are checked, and it is reported here.
void Checker::check() {
    ProgramSyntax& prog = m_program.syntax;
    declarations(prog.decls, true);
    for (const auto& [routine, syntax] : m_bodies) routineBody(routine, *syntax);
    for (const auto& r : m_program.routines)
        if (!r->body)
            fail(QStringLiteral("Нет тела у объявленной заранее подпрограммы «%1»").arg(r->shown), r->line, r->column);
    // Leaving routine mode makes lookup search globals only and makes "Exit" with a value invalid
    // in the main block.
    m_inRoutine = false;
    m_current = nullptr;
    m_program.main.name = QStringLiteral("(основной блок)");
    m_program.main.shown = m_program.main.name;
    m_program.main.result = types::voidType();
    m_program.main.body = prog.main.get();
    stmt(*prog.main);
}

// A global's slot indexes globalsInit, which keeps its starting value, and global cells add up
// across the whole program. A local's slot indexes m_localTypes, which routineBody turns into the
// frame; the 1025th slot is refused.
int Checker::addVariable(const ScriptType* type, Value init, bool global, int line, int column) {
    if (global) {
        m_globalCells += type->cells();
        if (m_globalCells > kMaxGlobalCells) fail(QStringLiteral("Слишком много данных в глобальных переменных"), line, column);
        m_program.globalsInit.push_back(std::move(init));
        return int(m_program.globalsInit.size()) - 1;
    }
    m_localTypes.push_back(type);
    if (m_localTypes.size() > size_t(kMaxFrame)) fail(QStringLiteral("Слишком много переменных в подпрограмме"), line, column);
    return int(m_localTypes.size()) - 1;
}

// In a Var declaration, every listed name gets its own slot, and its initial value is evaluated
// once per name.
void Checker::declarations(std::vector<Decl>& decls, bool global) {
    for (Decl& d : decls) {
        switch (d.kind) {
        case Decl::Kind::Const: {
            Symbol s;
            if (d.type) {
                // A typed constant is a variable with a starting value, as in Delphi.
                s.kind = Symbol::Kind::Var;
                s.type = resolveType(*d.type);
                // A typed constant is always stored as a global, even inside a routine, although
                // its name goes into the current scope.
                s.global = true;
                s.slot = addVariable(s.type, initialValue(s.type, *d.init), true, d.line, d.column);
            } else {
                s.kind = Symbol::Kind::Const;
                // An untyped constant must fold to a Const, and it takes the type of the folded
                // expression.
                s.value = constant(d.init->expr);
                s.type = d.init->expr->type;
            }
            declare(d.name, d.shown, s, d.line, d.column);
            break;
        }
        case Decl::Kind::Type: {
            Symbol s;
            s.kind = Symbol::Kind::Type;
            s.type = resolveType(*d.type);
            // A record, or an array that has no name yet, is copied into a new type carrying the
            // declared name, so messages show that name; m_program.types owns the copy.
            if (s.type->kind == TypeKind::Record || (s.type->kind == TypeKind::Array && s.type->name.isEmpty())) {
                auto named = std::make_unique<ScriptType>(*s.type);
                named->name = d.shown;
                s.type = named.get();
                m_program.types.push_back(std::move(named));
            }
            declare(d.name, d.shown, s, d.line, d.column);
            break;
        }
        case Decl::Kind::Var: {
            const ScriptType* t = resolveType(*d.type);
            for (const auto& [name, shown] : d.names) {
                Symbol s;
                s.kind = Symbol::Kind::Var;
                s.type = t;
                s.global = global;
                Value init = d.init ? initialValue(t, *d.init) : defaultValue(t);
                s.slot = addVariable(t, std::move(init), global, d.line, d.column);
                declare(name, shown, s, d.line, d.column);
            }
            break;
        }
        case Decl::Kind::Routine: routineHeading(*d.routine); break;
        }
    }
}

// Every type built here is owned by m_program.types, so the returned pointers live as long as the
// program.
const ScriptType* Checker::resolveType(TypeSyntax& syntax) {
    switch (syntax.kind) {
    case TypeSyntax::Kind::Named: {
        const Symbol* s = lookup(syntax.name);
        if (!s) fail(QStringLiteral("Неизвестный тип «%1»").arg(syntax.shown), syntax.line, syntax.column);
        if (s->kind != Symbol::Kind::Type)
            fail(QStringLiteral("«%1» не является типом").arg(syntax.shown), syntax.line, syntax.column);
        return s->type;
    }
    case TypeSyntax::Kind::Array: {
        const ScriptType* element = resolveType(*syntax.element);
        // An array without bounds is dynamic and indexed from 0.
        if (syntax.ranges.empty()) {
            auto t = std::make_unique<ScriptType>();
            t->kind = TypeKind::Array;
            t->dynamic = true;
            t->low = 0;
            t->element = element;
            m_program.types.push_back(std::move(t));
            return m_program.types.back().get();
        }
        // Ranges are resolved from last to first, each wrapping the type built so far. So
        // array[1..2, 0..9] of Integer becomes an array 1..2 whose elements are arrays 0..9 of
        // Integer.
        for (size_t k = syntax.ranges.size(); k-- > 0;) {
            auto& [lowExpr, highExpr] = syntax.ranges[k];
            const Value low = constant(lowExpr);
            const Value high = constant(highExpr);
            if (!lowExpr->type->isOrdinal() || lowExpr->type->kind != highExpr->type->kind)
                fail(QStringLiteral("Границы массива должны быть порядковыми значениями одного типа"), *lowExpr);
            auto t = std::make_unique<ScriptType>();
            t->kind = TypeKind::Array;
            // A Boolean bound counts as 0 or 1; Integer and Char bounds use the value's integer
            // field.
            t->low = low.kind == ValueKind::Boolean ? int64_t(low.b) : low.i;
            t->high = high.kind == ValueKind::Boolean ? int64_t(high.b) : high.i;
            if (t->high < t->low) fail(QStringLiteral("Верхняя граница массива меньше нижней"), *highExpr);
            // This test limits one dimension: 0..1048575 passes with 1048576 elements, while
            // 0..1048576 fails. The cells() test after it limits this level together with all
            // inner ones.
            if (t->high - t->low >= kMaxArray) fail(QStringLiteral("Слишком большой массив"), *highExpr);
            t->element = element;
            if (t->cells() > kMaxArray) fail(QStringLiteral("Слишком большой массив"), *highExpr);
            m_program.types.push_back(std::move(t));
            element = m_program.types.back().get();
        }
        return element;
    }
    case TypeSyntax::Kind::Record: {
        auto t = std::make_unique<ScriptType>();
        t->kind = TypeKind::Record;
        for (auto& f : syntax.fields) {
            if (t->fieldIndex(f.name) >= 0) fail(QStringLiteral("Поле «%1» уже объявлено").arg(f.shown), f.line, f.column);
            t->fields.push_back({f.name, f.shown, resolveType(*f.type)});
        }
        m_program.types.push_back(std::move(t));
        return m_program.types.back().get();
    }
    }
    return types::voidType();
}

// A single expression must fold to a constant that is assignable to the type; convertValue stores
// it in that type's form, and a conversion failure becomes a compile error at the expression.
// Otherwise the value is a parenthesized list, valid only for a fixed-bound array. It must have
// exactly high - low + 1 items, for example 3 for array[1..3]. Each item is checked against the
// element type, so nested lists fill arrays of arrays.
Value Checker::initialValue(const ScriptType* type, InitSyntax& init) {
    if (init.expr) {
        constant(init.expr);
        coerce(init.expr, type);
        try {
            return convertValue(init.expr->constant, type);
        } catch (const RunError& e) {
            fail(e.message, *init.expr);
        }
    }
    if (type->kind != TypeKind::Array || type->dynamic)
        fail(QStringLiteral("Список значений допустим только для массива с границами"), init.line, init.column);
    if (int64_t(init.items.size()) != type->high - type->low + 1)
        fail(QStringLiteral("Ожидалось %1 значений, задано %2").arg(type->high - type->low + 1).arg(init.items.size()),
             init.line, init.column);
    Value v = defaultValue(type);
    for (size_t k = 0; k < init.items.size(); ++k) (*v.agg)[k] = initialValue(type->element, init.items[k]);
    return v;
}

// A heading without "forward", whose name is a global routine still awaiting its body, completes
// that forward declaration. Parameter count, modes and types and the result must match; parameter
// names are not compared. Any other heading creates a new Routine in the current scope. A forward
// heading is remembered in m_forward; any other has its body queued in m_bodies for check().
void Checker::routineHeading(RoutineSyntax& syntax) {
    auto existing = m_globals.constFind(syntax.name);
    if (existing != m_globals.constEnd() && existing->kind == Symbol::Kind::Routine && !syntax.forward &&
        m_forward.contains(existing->routine)) {
        // The body of a routine declared earlier with "forward".
        Routine* r = existing->routine;
        m_forward.remove(r);
        bool same = r->params.size() == syntax.params.size();
        for (size_t k = 0; same && k < r->params.size(); ++k)
            same = r->params[k].mode == syntax.params[k].mode && sameType(r->params[k].type, resolveType(*syntax.params[k].type));
        // The result type is compared by pointer, while parameter types use sameType.
        if (!same || (syntax.result ? resolveType(*syntax.result) : types::voidType()) != r->result)
            fail(QStringLiteral("Заголовок «%1» не совпадает с объявлением forward").arg(syntax.shown), syntax.line, syntax.column);
        m_bodies.emplace_back(r, &syntax);
        return;
    }
    auto r = std::make_unique<Routine>();
    r->name = syntax.name;
    r->shown = syntax.shown;
    r->line = syntax.line;
    r->column = syntax.column;
    r->result = syntax.result ? resolveType(*syntax.result) : types::voidType();
    for (ParamSyntax& p : syntax.params) r->params.push_back({p.name, resolveType(*p.type), p.mode});
    Symbol s;
    s.kind = Symbol::Kind::Routine;
    s.routine = r.get();
    declare(syntax.name, syntax.shown, s, syntax.line, syntax.column);
    if (syntax.forward) m_forward.insert(r.get());
    else m_bodies.emplace_back(r.get(), &syntax);
    m_program.routinesByName.insert(r->name, r.get());
    m_program.routines.push_back(std::move(r));
}

// Frame layout: for a function, slot 0 is Result, then come the parameters in order, then the
// locals; this is why firstParamSlot is 1 for functions and 0 for procedures. For example, a
// function with parameters a and b and one local has Result 0, a 1, b 2, local 3 and frameSize 4.
void Checker::routineBody(Routine* r, RoutineSyntax& syntax) {
    m_inRoutine = true;
    m_current = r;
    m_currentSyntax = &syntax;
    m_locals.clear();
    m_localTypes.clear();
    if (r->result->kind != TypeKind::Void) {
        Symbol res;
        res.type = r->result;
        res.slot = addVariable(r->result, {}, false, syntax.line, syntax.column);
        m_locals.insert(QStringLiteral("result"), res);
    }
    for (size_t k = 0; k < r->params.size(); ++k) {
        const Param& p = r->params[k];
        Symbol s;
        s.type = p.type;
        // var parameters are read through RefLocal in name(). const parameters make every
        // expression built on them read-only.
        s.ref = p.mode == ParamMode::Var;
        s.readonly = p.mode == ParamMode::Const;
        s.slot = addVariable(p.type, {}, false, syntax.line, syntax.column);
        declare(p.name, syntax.params[k].shown, s, syntax.params[k].line, syntax.params[k].column);
    }
    declarations(syntax.locals, false);
    r->frameSize = int(m_localTypes.size());
    // frameTemplate holds each slot's default value, used to start a call. cells adds up only the
    // aggregate slots, for the memory budget.
    for (size_t k = 0; k < m_localTypes.size(); ++k) {
        r->frameTemplate.push_back(defaultValue(m_localTypes[k]));
        if (m_localTypes[k]->isAggregate()) r->hasAggregates = true;
        if (m_localTypes[k]->isAggregate()) r->cells += m_localTypes[k]->cells();
    }
    r->body = syntax.body.get();
    // Loop depth restarts at zero, so a Break in a routine never counts loops that enclose the
    // routine's caller.
    m_loops = 0;
    stmt(*syntax.body);
    m_inRoutine = false;
    m_current = nullptr;
    m_currentSyntax = nullptr;
}

// ---- expressions ----

void Checker::expr(std::unique_ptr<Expr>& e) {
    // Syntax-level nodes are dispatched and replaced here. Nodes with any other op are left as
    // they are, except Const, whose type is recomputed, so checking an already checked node again
    // does no harm.
    switch (e->op) {
    case Op::Const: e->type = typeOfValue(e->constant); return;
    case Op::Name: name(e); return;
    case Op::CallSyntax: call(e); return;
    case Op::IndexSyntax: index(e); return;
    case Op::FieldSyntax: field(e); return;
    case Op::Binary: binary(e); return;
    case Op::Unary: unary(e); return;
    case Op::List: list(*e); return;
    // A Range is valid only inside a bracketed list or a case label, and those handle it
    // themselves.
    case Op::Range: fail(QStringLiteral("Диапазон здесь недопустим"), *e);
    default: return; // already checked
    }
}

// A bare name becomes one of these: a Const copy of a constant's value; a Global, RefLocal or
// Local slot read for a variable; or a call with no arguments for a program, host or standard
// routine.
void Checker::name(std::unique_ptr<Expr>& e) {
    const Symbol* s = lookup(e->name);
    if (!s) {
        if (const StdRoutine* sr = findStdRoutine(e->name)) {
            callStd(e, *sr);
            return;
        }
        fail(QStringLiteral("Неизвестный идентификатор «%1»").arg(e->shown), *e);
    }
    switch (s->kind) {
    case Symbol::Kind::Const:
        e->op = Op::Const;
        e->constant = s->value;
        e->type = s->type;
        return;
    case Symbol::Kind::Var:
        e->op = s->global ? Op::Global : s->ref ? Op::RefLocal : Op::Local;
        e->slot = s->slot;
        e->type = s->type;
        e->lvalue = true;
        e->readonly = s->readonly;
        return;
    case Symbol::Kind::Routine:
        e->op = Op::CallUser;
        e->routine = s->routine;
        arguments(*e, *s->routine);
        e->type = s->routine->result;
        return;
    case Symbol::Kind::Type: fail(QStringLiteral("Тип «%1» нельзя использовать как значение").arg(e->shown), *e);
    }
}

// Name(args) is a call of a program or host routine or of a standard routine, or, when the name is
// a type, a cast.
void Checker::call(std::unique_ptr<Expr>& e) {
    Expr& callee = *e->a;
    if (callee.op != Op::Name) fail(QStringLiteral("Ожидалось имя процедуры или функции"), callee);
    const Symbol* s = lookup(callee.name);
    if (!s) {
        if (const StdRoutine* sr = findStdRoutine(callee.name)) {
            callStd(e, *sr);
            return;
        }
        fail(QStringLiteral("Неизвестный идентификатор «%1»").arg(callee.shown), callee);
    }
    if (s->kind == Symbol::Kind::Type) {
        cast(e, s->type);
        return;
    }
    if (s->kind != Symbol::Kind::Routine)
        fail(QStringLiteral("«%1» не является процедурой или функцией").arg(callee.shown), callee);
    e->op = Op::CallUser;
    e->routine = s->routine;
    e->name = callee.name;
    e->shown = callee.shown;
    arguments(*e, *s->routine);
    e->type = s->routine->result;
}

// A var argument must be an assignable variable of exactly the parameter's type, because the
// routine writes through it. Value and const arguments only need to be assignable to the parameter
// type, and they are coerced to it.
void Checker::arguments(Expr& call, const Routine& routine) {
    if (call.args.size() != routine.params.size())
        fail(QStringLiteral("Неверное число параметров при вызове «%1»: ожидалось %2, передано %3")
                 .arg(routine.shown)
                 .arg(routine.params.size())
                 .arg(call.args.size()),
             call);
    for (size_t k = 0; k < call.args.size(); ++k) {
        const Param& p = routine.params[k];
        expr(call.args[k]);
        if (p.mode == ParamMode::Var) {
            requireAssignable(*call.args[k]);
            if (!sameType(call.args[k]->type, p.type))
                fail(QStringLiteral("Параметр var «%1» требует переменную типа «%2», передан «%3»")
                         .arg(p.name, p.type->displayName(), call.args[k]->type->displayName()),
                     *call.args[k]);
        } else {
            coerce(call.args[k], p.type);
        }
    }
}

// routine.params holds one type code per parameter, so its length is the largest argument count
// allowed and minArgs the smallest. For example, with three codes and minArgs 2, calls with 2 or 3
// arguments pass. aux keeps the routine id for the interpreter.
void Checker::callStd(std::unique_ptr<Expr>& e, const StdRoutine& routine) {
    const Expr& at = e->op == Op::CallSyntax ? *e->a : *e;
    const QString shown = QString::fromLatin1(routine.name);
    const int maxArgs = int(std::strlen(routine.params));
    const int count = int(e->args.size());
    if (count < routine.minArgs || count > maxArgs)
        fail(QStringLiteral("Неверное число параметров при вызове «%1»").arg(shown), at);
    e->op = Op::CallStd;
    e->aux = int64_t(routine.id);
    e->shown = shown;
    auto mismatch = [&](const Expr& arg, const char* wanted) {
        fail(QStringLiteral("«%1»: неподходящий параметр типа «%2», ожидался %3")
                 .arg(shown, arg.type->displayName(), QString::fromUtf8(wanted)),
             arg);
    };
    for (int k = 0; k < count; ++k) {
        auto& arg = e->args[k];
        const char code = routine.params[k];
        // An 'A' parameter takes a bracketed list, checked item by item; for StringReplace each
        // item becomes an Integer.
        if (code == 'A') {
            if (arg->op != Op::List) fail(QStringLiteral("«%1»: ожидался список в квадратных скобках").arg(shown), *arg);
            list(*arg);
            for (auto& item : arg->args) {
                if (item->op == Op::Range) fail(QStringLiteral("Диапазон здесь недопустим"), *item);
                if (!isSimple(item->type)) mismatch(*item, "простой тип");
                if (routine.id == Std::StringReplace) coerce(item, types::integer());
            }
            continue;
        }
        expr(arg);
        const ScriptType* t = arg->type;
        // Scalar letters coerce the argument. 'n' needs a number or Variant, 'o' an ordinal or
        // Variant, and 'v' any simple value. 'S', 'O' and 'D' need an assignable variable: a
        // string; an integer or char; or a string or dynamic array. 'L' takes strings, arrays or
        // Variant, and 'X' any array.
        switch (code) {
        case 'i': coerce(arg, types::integer()); break;
        case 'f': coerce(arg, types::real()); break;
        case 's': coerce(arg, types::string()); break;
        case 'c': coerce(arg, types::character()); break;
        case 'b': coerce(arg, types::boolean()); break;
        case 'n':
            if (!t->isNumeric() && !isVariant(t)) mismatch(*arg, "число");
            break;
        case 'o':
            if (!t->isOrdinal() && !isVariant(t)) mismatch(*arg, "порядковый тип");
            break;
        case 'v':
            requireValue(*arg);
            if (!isSimple(t)) mismatch(*arg, "простой тип");
            break;
        case 'S':
            requireAssignable(*arg);
            if (t->kind != TypeKind::String) mismatch(*arg, "строковая переменная");
            break;
        case 'O':
            requireAssignable(*arg);
            if (t->kind != TypeKind::Integer && t->kind != TypeKind::Char) mismatch(*arg, "целая или символьная переменная");
            break;
        case 'D':
            requireAssignable(*arg);
            if (t->kind != TypeKind::String && !(t->kind == TypeKind::Array && t->dynamic))
                mismatch(*arg, "строка или динамический массив");
            break;
        case 'L':
            if (!isStringLike(t) && t->kind != TypeKind::Array && !isVariant(t)) mismatch(*arg, "строка или массив");
            break;
        case 'X':
            if (t->kind != TypeKind::Array) mismatch(*arg, "массив");
            break;
        }
    }
    // A scalar letter fixes the result type, and '0' copies the first argument's type. 'P' gives
    // Integer for two Integers, Variant when either argument is Variant, and Double otherwise. Any
    // other code makes the call a procedure (Void).
    switch (routine.result) {
    case 'i': e->type = types::integer(); break;
    case 'f': e->type = types::real(); break;
    case 's': e->type = types::string(); break;
    case 'c': e->type = types::character(); break;
    case 'b': e->type = types::boolean(); break;
    case '0': e->type = e->args[0]->type; break;
    case 'P': {
        const ScriptType* a = e->args[0]->type;
        const ScriptType* b = e->args[1]->type;
        e->type = a->kind == TypeKind::Integer && b->kind == TypeKind::Integer ? types::integer()
                  : isVariant(a) || isVariant(b)                               ? types::variant()
                                                                               : types::real();
        break;
    }
    default: e->type = types::voidType(); break;
    }
    // The bounds of an array with fixed bounds are known now.
    if ((routine.id == Std::High || routine.id == Std::Low) && !e->args[0]->type->dynamic) {
        // For array[3..7], High becomes the constant 7 and Low the constant 3, replacing the call
        // node outright.
        const ScriptType* t = e->args[0]->type;
        auto c = std::make_unique<Expr>();
        c->op = Op::Const;
        c->line = e->line;
        c->column = e->column;
        c->constant = Value::integer(routine.id == Std::High ? t->high : t->low);
        c->type = types::integer();
        e = std::move(c);
        return;
    }
    // The remaining calls fold only when they are pure and all their arguments are constant.
    if (pureStd(routine.id)) fold(e);
}

// Allowed casts are: a Variant to any simple type; to Integer or Boolean from any ordinal; to Char
// from Integer or Char; to Double from any number; to String from String or Char; to Variant from
// simple types only. Any other cast needs the same type on both sides. The node becomes CallStd
// with aux -1 and folds when its argument is constant.
void Checker::cast(std::unique_ptr<Expr>& e, const ScriptType* target) {
    if (e->args.size() != 1) fail(QStringLiteral("Приведение типа требует одного значения"), *e);
    expr(e->args[0]);
    const ScriptType* from = e->args[0]->type;
    bool ok = isVariant(from) && isSimple(target);
    switch (target->kind) {
    case TypeKind::Integer:
    case TypeKind::Boolean: ok = ok || from->isOrdinal(); break;
    case TypeKind::Char: ok = ok || from->kind == TypeKind::Integer || from->kind == TypeKind::Char; break;
    case TypeKind::Double: ok = ok || from->isNumeric(); break;
    case TypeKind::String: ok = ok || isStringLike(from); break;
    case TypeKind::Variant: ok = isSimple(from); break;
    default: ok = ok || sameType(from, target); break;
    }
    if (!ok) fail(QStringLiteral("Недопустимое приведение «%1» к «%2»").arg(from->displayName(), target->displayName()), *e);
    e->op = Op::CallStd;
    e->aux = -1; // a cast: the interpreter converts to e->type
    e->type = target;
    fold(e);
}

// a[i, j] is unfolded into one node per index, Index(Index(a, i), j). Each step is typed by the
// base built so far, which also covers arrays of arrays and a character of an array's string
// element. aux keeps the array's low bound, 0 for a dynamic array. A string index is coerced to
// Integer and yields a Char.
void Checker::index(std::unique_ptr<Expr>& e) {
    expr(e->a);
    requireValue(*e->a);
    std::unique_ptr<Expr> base = std::move(e->a);
    std::vector<std::unique_ptr<Expr>> indices = std::move(e->args);
    const int line = e->line, column = e->column;
    for (auto& idx : indices) {
        expr(idx);
        auto node = std::make_unique<Expr>();
        node->line = line;
        node->column = column;
        const ScriptType* bt = base->type;
        if (bt->kind == TypeKind::Array) {
            if (!idx->type->isOrdinal() && !isVariant(idx->type))
                fail(QStringLiteral("Индекс массива должен быть порядковым значением"), *idx);
            node->op = Op::Index;
            node->aux = bt->dynamic ? 0 : bt->low;
            node->type = bt->element;
        } else if (bt->kind == TypeKind::String) {
            coerce(idx, types::integer());
            node->op = Op::StrIndex;
            node->type = types::character();
        } else {
            fail(QStringLiteral("Значение типа «%1» нельзя индексировать").arg(bt->displayName()), *idx);
        }
        // Each node inherits from its base whether it is a variable and whether it is read-only,
        // and it is one level taller than its deeper child.
        node->lvalue = base->lvalue;
        node->readonly = base->readonly;
        node->height = std::max(base->height, idx->height) + 1;
        node->a = std::move(base);
        node->b = std::move(idx);
        base = std::move(node);
    }
    e = std::move(base);
}

// A field keeps its base's variable and read-only flags, so a field of a const parameter cannot be
// assigned.
void Checker::field(std::unique_ptr<Expr>& e) {
    expr(e->a);
    const ScriptType* t = e->a->type;
    if (t->kind != TypeKind::Record) fail(QStringLiteral("Значение типа «%1» не является записью").arg(t->displayName()), *e);
    const int k = t->fieldIndex(e->name);
    if (k < 0) fail(QStringLiteral("В записи нет поля «%1»").arg(e->shown), *e);
    e->op = Op::Field;
    e->aux = k;
    e->type = t->fields[size_t(k)].type;
    e->lvalue = e->a->lvalue;
    e->readonly = e->a->readonly;
}

// Items are checked but not coerced, and a range takes the type of its low end. The open-list type
// is rejected by requireValue, so a list is valid only after "in", as an 'A' argument, or when
// coerced to a dynamic array.
void Checker::list(Expr& e) {
    for (auto& item : e.args) {
        if (item->op == Op::Range) {
            expr(item->a);
            expr(item->b);
            requireValue(*item->a);
            requireValue(*item->b);
            item->type = item->a->type;
        } else {
            expr(item);
            requireValue(*item);
        }
    }
    e.type = types::openList();
}

// For "in", the right side must be a bracketed list, and the left side must be an ordinal, a
// string or a Variant.
void Checker::binary(std::unique_ptr<Expr>& e) {
    const QString& op = e->opText;
    expr(e->a);
    requireValue(*e->a);
    const ScriptType* L = e->a->type;
    if (op == u"in") {
        if (e->b->op != Op::List) fail(QStringLiteral("После «in» ожидался список в квадратных скобках"), *e->b);
        list(*e->b);
        if (!L->isOrdinal() && !isStringLike(L) && !isVariant(L))
            fail(QStringLiteral("«in» требует порядковое значение или строку"), *e->a);
        for (auto& item : e->b->args) {
            // Each single item, and both ends of each range, must suit the left operand: a Variant
            // on either side, two numbers, two strings or chars, or the same kind. So a Char
            // tested against ['a', 'bc'] passes.
            for (Expr* x : {item->op == Op::Range ? item->a.get() : item.get(), item->op == Op::Range ? item->b.get() : nullptr}) {
                if (!x) continue;
                const ScriptType* t = x->type;
                const bool fits = isVariant(L) || isVariant(t) || (L->isNumeric() && t->isNumeric()) ||
                                  (isStringLike(L) && isStringLike(t)) || L->kind == t->kind;
                if (!fits) fail(QStringLiteral("Несовместимые типы: «%1» и «%2»").arg(L->displayName(), t->displayName()), *x);
            }
        }
        e->op = Op::InList;
        e->type = types::boolean();
        return;
    }
    expr(e->b);
    requireValue(*e->b);
    const ScriptType* R = e->b->type;
    auto mismatch = [&]() {
        fail(QStringLiteral("Оператор «%1» неприменим к типам «%2» и «%3»").arg(op, L->displayName(), R->displayName()), *e);
    };
    // Every other operator takes only simple operands, so arrays and records can be neither
    // compared nor combined.
    if (!isSimple(L) || !isSimple(R)) mismatch();
    const bool variant = isVariant(L) || isVariant(R);
    const bool ints = L->kind == TypeKind::Integer && R->kind == TypeKind::Integer;
    const bool nums = L->isNumeric() && R->isNumeric();
    const bool bools = L->kind == TypeKind::Boolean && R->kind == TypeKind::Boolean;
    if (op == u"=" || op == u"<>" || op == u"<" || op == u">" || op == u"<=" || op == u">=") {
        e->rel = relation(op);
        e->type = types::boolean();
        // A Variant on either side is compared at run time. Two Integers compare as integers, and
        // other pairs of numbers compare as doubles. Two Chars compare by code, and a Char against
        // a String compares as text.
        if (variant) e->op = Op::VarCmp;
        else if (nums) e->op = ints ? Op::IntCmp : Op::FltCmp;
        else if (L->kind == TypeKind::Char && R->kind == TypeKind::Char) e->op = Op::IntCmp;
        else if (isStringLike(L) && isStringLike(R)) e->op = Op::StrCmp;
        else if (bools) e->op = Op::BoolCmp;
        else mismatch();
        fold(e);
        return;
    }
    // Any other operator with a Variant operand is left to run time, with a Variant result.
    if (variant) {
        e->op = Op::VarBinary;
        e->type = types::variant();
        fold(e);
        return;
    }
    // "+" on two chars or strings concatenates, so 'a' + 'b' is a String.
    if (op == u"+") {
        if (nums) e->op = ints ? Op::IntAdd : Op::FltAdd;
        else if (isStringLike(L) && isStringLike(R)) e->op = Op::StrConcat;
        else mismatch();
    } else if (op == u"-" || op == u"*") {
        if (!nums) mismatch();
        e->op = op == u"-" ? (ints ? Op::IntSub : Op::FltSub) : (ints ? Op::IntMul : Op::FltMul);
    } else if (op == u"/") {
        if (!nums) mismatch();
        e->op = Op::FltDiv;
    } else if (op == u"div" || op == u"mod" || op == u"shl" || op == u"shr") {
        if (!ints) mismatch();
        e->op = op == u"div" ? Op::IntDiv : op == u"mod" ? Op::IntMod : op == u"shl" ? Op::IntShl : Op::IntShr;
    } else if (op == u"and" || op == u"or" || op == u"xor") {
        if (bools) e->op = op == u"and" ? Op::BoolAnd : op == u"or" ? Op::BoolOr : Op::BoolXor;
        else if (ints) e->op = op == u"and" ? Op::IntAnd : op == u"or" ? Op::IntOr : Op::IntXor;
        else mismatch();
    } else {
        mismatch();
    }
    switch (e->op) {
    case Op::StrConcat: e->type = types::string(); break;
    case Op::FltAdd:
    case Op::FltSub:
    case Op::FltMul:
    case Op::FltDiv: e->type = types::real(); break;
    case Op::BoolAnd:
    case Op::BoolOr:
    case Op::BoolXor: e->type = types::boolean(); break;
    default: e->type = types::integer(); break;
    }
    fold(e);
}

// "not" is logical on a Boolean, bitwise on an Integer and left to run time on a Variant. Unary
// minus needs a number or a Variant, and unary plus removes its own node, leaving just the
// operand. The result has the operand's type.
void Checker::unary(std::unique_ptr<Expr>& e) {
    expr(e->a);
    requireValue(*e->a);
    const ScriptType* t = e->a->type;
    const QString& op = e->opText;
    if (op == u"not") {
        if (t->kind == TypeKind::Boolean) e->op = Op::BoolNot;
        else if (t->kind == TypeKind::Integer) e->op = Op::IntNot;
        else if (isVariant(t)) e->op = Op::VarNot;
        else fail(QStringLiteral("«not» неприменим к типу «%1»").arg(t->displayName()), *e);
    } else {
        if (!t->isNumeric() && !isVariant(t))
            fail(QStringLiteral("Оператор «%1» неприменим к типу «%2»").arg(op, t->displayName()), *e);
        if (op == u"+") {
            e = std::move(e->a);
            return;
        }
        e->op = t->kind == TypeKind::Integer ? Op::IntNeg : t->kind == TypeKind::Double ? Op::FltNeg : Op::VarNeg;
    }
    e->type = t;
    fold(e);
}

// A node folds only when every child is a Const; a missing child counts as constant. The
// interpreter evaluates the node, which is then replaced by a Const of the same type. A RunError
// during evaluation becomes a compile error at the node, so a constant expression that would fail
// when run stops compilation instead.
void Checker::fold(std::unique_ptr<Expr>& e) {
    auto isConst = [](const std::unique_ptr<Expr>& x) { return !x || x->op == Op::Const; };
    if (!isConst(e->a) || !isConst(e->b)) return;
    for (const auto& x : e->args)
        if (!isConst(x)) return;
    Value v;
    try {
        v = m_folder->evalConstant(*e);
    } catch (const RunError& err) {
        fail(err.message, *e);
    }
    auto c = std::make_unique<Expr>();
    c->op = Op::Const;
    c->line = e->line;
    c->column = e->column;
    c->type = e->type;
    c->constant = std::move(v);
    e = std::move(c);
}

Value Checker::constant(std::unique_ptr<Expr>& e) {
    expr(e);
    if (e->op != Op::Const) fail(QStringLiteral("Ожидалось постоянное выражение"), *e);
    return e->constant;
}

// Void comes from a procedure call, and OpenList from a bare bracketed list.
void Checker::requireValue(const Expr& e) const {
    if (e.type->kind == TypeKind::Void) fail(QStringLiteral("Процедура не возвращает значения"), e);
    if (e.type->kind == TypeKind::OpenList) fail(QStringLiteral("Список в квадратных скобках здесь недопустим"), e);
}

// A string character (StrIndex) is not a variable in its own right, so it cannot be a var
// argument; assigning to one is handled separately in assignment.
void Checker::requireAssignable(const Expr& e) const {
    if (!e.lvalue || e.op == Op::StrIndex) fail(QStringLiteral("Ожидалась переменная"), e);
    if (e.readonly) fail(QStringLiteral("Параметр const нельзя изменять"), e);
}

void Checker::coerce(std::unique_ptr<Expr>& e, const ScriptType* target) {
    // A list in brackets given for an open (dynamic) array, Sum([1, 2.5, 3]): its elements become
    // the array's, each in the element type; the list is built into the array when it runs.
    if (e->op == Op::List && target->kind == TypeKind::Array && target->dynamic) {
        for (auto& x : e->args) coerce(x, target->element);
        e->type = target;
        return;
    }
    // Non-constant values keep their own type; only constants are rewritten below. For example, 3
    // given for a Double becomes 3.0, and 'a' given for a String becomes a one-character String.
    requireValue(*e);
    if (!assignable(target, e->type))
        fail(QStringLiteral("Несовместимые типы: «%1» и «%2»").arg(target->displayName(), e->type->displayName()), *e);
    // Constants are stored in the target's form, so that reading them needs no conversion.
    if (e->op == Op::Const && target->kind == TypeKind::Double && e->constant.kind == ValueKind::Integer) {
        e->constant = Value::real(double(e->constant.i));
        e->type = types::real();
    } else if (e->op == Op::Const && target->kind == TypeKind::String && e->constant.kind == ValueKind::Char) {
        e->constant = Value::string(QString(QChar(char16_t(e->constant.i))));
        e->type = types::string();
    }
}

// ---- statements ----

void Checker::statements(std::vector<std::unique_ptr<Stmt>>& list) {
    for (auto& s : list) stmt(*s);
}

// Conditions are coerced to Boolean, and m_loops counts the loop depth that Break and Continue
// require.
void Checker::stmt(Stmt& s) {
    switch (s.op) {
    case StmtOp::Empty: return;
    case StmtOp::Block: statements(s.body); return;
    case StmtOp::Assign: assignment(s); return;
    case StmtOp::Call: callStatement(s); return;
    case StmtOp::If:
        expr(s.cond);
        coerce(s.cond, types::boolean());
        stmt(*s.thenStmt);
        if (s.elseStmt) stmt(*s.elseStmt);
        return;
    case StmtOp::While:
        expr(s.cond);
        coerce(s.cond, types::boolean());
        ++m_loops;
        stmt(*s.loop);
        --m_loops;
        return;
    // The body of repeat counts as inside the loop, but its until-condition does not.
    case StmtOp::Repeat:
        ++m_loops;
        statements(s.body);
        --m_loops;
        expr(s.cond);
        coerce(s.cond, types::boolean());
        return;
    case StmtOp::For: forLoop(s); return;
    case StmtOp::Case: caseStatement(s); return;
    case StmtOp::Break:
    case StmtOp::Continue:
        if (!m_loops) fail(QStringLiteral("«%1» вне цикла").arg(s.op == StmtOp::Break ? "Break" : "Continue"), s.line, s.column);
        return;
    case StmtOp::Exit:
        // The value goes into the function's Result through a Local target left at slot 0, which
        // is where routineBody puts Result.
        if (s.value) {
            if (!m_current || m_current->result->kind == TypeKind::Void)
                fail(QStringLiteral("Exit со значением допустим только в функции"), s.line, s.column);
            expr(s.value);
            coerce(s.value, m_current->result);
            s.storeKind = m_current->result->kind;
            s.target = std::make_unique<Expr>();
            s.target->op = Op::Local; // Result
            s.target->type = m_current->result;
            s.target->lvalue = true;
        }
        return;
    case StmtOp::Try: {
        // The loop depth is restored after both parts, while a Break inside either part still sees
        // the loops that enclose the try.
        const int loops = m_loops;
        statements(s.body);
        statements(s.handler);
        m_loops = loops;
        return;
    }
    case StmtOp::Raise:
        if (s.value) {
            expr(s.value);
            coerce(s.value, types::string());
        }
        return;
    default: return;
    }
}

// Assigning to the current function's own name writes Result in slot 0 instead of calling the
// function.
void Checker::assignment(Stmt& s) {
    Expr& t = *s.target;
    if (t.op == Op::Name && m_current && m_current->result->kind != TypeKind::Void && t.name == m_current->name) {
        t.op = Op::Local; // assigning to the function's name sets its result
        t.slot = 0;
        t.type = m_current->result;
        t.lvalue = true;
    } else {
        expr(s.target);
    }
    expr(s.value);
    // In s[i] := c, the string itself must be an assignable variable and the value becomes a Char;
    // the statement then becomes AssignStrIndex.
    if (s.target->op == Op::StrIndex) {
        requireAssignable(*s.target->a);
        coerce(s.value, types::character());
        s.op = StmtOp::AssignStrIndex;
        return;
    }
    requireAssignable(*s.target);
    coerce(s.value, s.target->type);
    s.storeKind = s.target->type->kind;
    const Expr& v = *s.value;
    // append is set for s := s + x when s is the same plain local or global string on both sides.
    // Calls in x are excluded because a called routine could read or change s while it is being
    // appended in place. So s := s + 'x' qualifies, and s := s + F() does not.
    s.append = s.storeKind == TypeKind::String && v.op == Op::StrConcat && (t.op == Op::Local || t.op == Op::Global) &&
               v.a->op == t.op && v.a->slot == t.slot && !containsCall(*v.b);
}

// The statement's expression must end up as a call, so a bare variable or constant used as a
// statement is refused.
void Checker::callStatement(Stmt& s) {
    expr(s.value);
    if (s.value->op != Op::CallUser && s.value->op != Op::CallStd)
        fail(QStringLiteral("Ожидался вызов процедуры или присваивание"), *s.value);
}

// The loop variable must be a plain local or global of Integer or Char type; a var parameter, a
// const parameter or an array element is refused. The start and limit values are coerced to its
// type.
void Checker::forLoop(Stmt& s) {
    expr(s.target);
    const Expr& v = *s.target;
    if (v.op != Op::Local && v.op != Op::Global) fail(QStringLiteral("Переменная цикла должна быть простой переменной"), v);
    if (v.readonly) fail(QStringLiteral("Параметр const нельзя изменять"), v);
    if (v.type->kind != TypeKind::Integer && v.type->kind != TypeKind::Char)
        fail(QStringLiteral("Переменная цикла должна быть целой или символьной"), v);
    expr(s.value);
    coerce(s.value, v.type);
    expr(s.limit);
    coerce(s.limit, v.type);
    ++m_loops;
    stmt(*s.loop);
    --m_loops;
}

void Checker::caseStatement(Stmt& s) {
    expr(s.cond);
    requireValue(*s.cond);
    const ScriptType* sel = s.cond->type;
    const bool textual = sel->kind == TypeKind::String;
    if (!sel->isOrdinal() && !textual) fail(QStringLiteral("Выбор «case» должен быть порядковым значением или строкой"), *s.cond);
    auto label = [&](std::unique_ptr<Expr>& x) -> Value {
        const Value v = constant(x);
        if (textual) {
            if (!isStringLike(x->type)) fail(QStringLiteral("Метка должна быть строкой"), *x);
            return Value::string(valueToString(v));
        }
        if (x->type->kind != sel->kind) fail(QStringLiteral("Метка должна быть типа «%1»").arg(sel->displayName()), *x);
        return Value::integer(v.kind == ValueKind::Boolean ? int64_t(v.b) : v.i);
    };
    for (CaseBranch& b : s.branches) {
        for (CaseLabel& l : b.labels) {
            if (l.expr->op == Op::Range) {
                if (textual) fail(QStringLiteral("Диапазон строк в «case» недопустим"), *l.expr);
                l.low = label(l.expr->a);
                l.high = label(l.expr->b);
            } else {
                l.low = label(l.expr);
                l.high = l.low;
            }
        }
        stmt(*b.body);
    }
    statements(s.body);
}

} // namespace medorin::pgx

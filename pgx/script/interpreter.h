#pragma once
// Runs a checked program: typed evaluation of the nodes the checker prepared, frames on a chunked
// stack (addresses stay put, so var parameters can point into them), and the limits that stop a
// runaway formula: steps, call depth, native stack, memory.
#include "compiledprogram.h"
#include "stdroutines.h"

namespace medorin::pgx {

struct Limits {
    int64_t steps = 200'000'000;
    int depth = 1000;
};

class Interpreter {
public:
    explicit Interpreter(const CompiledProgram& program);
    ~Interpreter();
    void setLimits(const Limits& limits) { m_limits = limits; }

    // Globals back to their starting values; the step count back to zero.
    void reset();
    void runMain();                                       // throws RunError
    Value call(const Routine& routine, std::vector<Value> args); // throws RunError
    Value evalConstant(Expr& e) { return eval(&e); }

private:
    enum class Flow { Normal, Break, Continue, Exit };
    using Keep = std::shared_ptr<std::vector<Value>>;

    Value eval(const Expr* e);
    // Leaves (variables, constants) read without a call; everything else through evalInt/evalFloat.
    int64_t intOf(const Expr* x) {
        if (x->op == Op::Local) {
            const Value& v = m_frame[x->slot];
            if (v.kind == ValueKind::Integer) return v.i;
        } else if (x->op == Op::Const && x->constant.kind == ValueKind::Integer) {
            return x->constant.i;
        }
        return evalInt(x);
    }
    double floatOf(const Expr* x) {
        if (x->op == Op::Local) {
            const Value& v = m_frame[x->slot];
            if (v.kind == ValueKind::Double) return v.d;
            if (v.kind == ValueKind::Integer) return double(v.i);
        } else if (x->op == Op::Const) {
            if (x->constant.kind == ValueKind::Double) return x->constant.d;
            if (x->constant.kind == ValueKind::Integer) return double(x->constant.i);
        }
        return evalFloat(x);
    }
    int64_t evalInt(const Expr* e);
    double evalFloat(const Expr* e);
    bool evalBool(const Expr* e);
    QString evalStr(const Expr* e);
    char16_t evalChar(const Expr* e);
    Value* lvalue(const Expr* e, Keep* keep = nullptr);
    Value element(const Expr* e);
    Value callUser(const Expr* e);
    Value callHost(const Expr* e);
    Value callStd(const Expr* e);
    Value cast(const Expr* e);
    bool inList(const Expr* e);

    Flow exec(const Stmt* s);
    Flow execList(const std::vector<std::unique_ptr<Stmt>>& list);
    Flow execFor(const Stmt* s);
    Flow execCase(const Stmt* s);
    Flow execTry(const Stmt* s);
    void assign(const Stmt* s);

    // Runs a routine of the program with a frame that `fill` sets the parameters of.
    template <class Fill>
    Value invoke(const Routine& r, Fill&& fill);
    Value* pushFrame(const Routine& r);
    void popFrame(Value* frame, int size);
    void checkString(const QString& s);
    void countChars(qsizetype total, qsizetype added);
    int64_t liveChars() const; // long texts reachable from globals and frames
    void countStep() {
        if (++m_steps > m_limits.steps) fatal(QStringLiteral("Превышено допустимое число шагов выполнения (%1): возможно, бесконечный цикл").arg(m_limits.steps));
    }
    [[noreturn]] void fatal(const QString& message) const;
    [[noreturn]] void fail(const QString& message, const Expr* at) const;
    void growCells(int64_t n);

    const CompiledProgram& m_program;
    Limits m_limits;
    std::vector<Value> m_globals;
    Value* m_frame = nullptr;
    struct Chunk {
        std::unique_ptr<Value[]> data;
    };
    std::vector<Chunk> m_chunks;
    size_t m_chunk = 0;
    size_t m_top = 0;
    int64_t m_steps = 0;
    int m_depth = 0;
    int64_t m_cells = 0;
    int64_t m_chars = 0;
    const char* m_stackBase = nullptr;
    QString m_exception; // message of the error being handled by "except"
    bool m_inHandler = false;

    friend struct FrameScope;
};

} // namespace medorin::pgx

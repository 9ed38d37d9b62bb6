/*
 * Declares the checking pass, which works against a CompiledProgram held by reference and records
 * names in two hash tables, one for globals and one for locals. Expression handlers take their
 * node as a unique_ptr reference, so each may put a different node in its place.
 */
#pragma once
// Resolves names, checks types as a Delphi compiler would, picks the typed operation of every node
// and folds constant expressions. Throws CompileError at the first fault.
#include "compiledprogram.h"
#include "parser.h"
#include "stdroutines.h"

#include <QSet>

namespace medorin::pgx {

class Interpreter;

class Checker {
public:
    // The program is held by reference, so it must outlive the Checker.
    Checker(CompiledProgram& program, const std::vector<Routine*>& hostRoutines);
    // The destructor is declared here and defined elsewhere because m_folder owns an Interpreter,
    // which is only forward-declared in this header and must be a complete type where the
    // destructor is defined.
    ~Checker();
    void check();

private:
    // A single record type serves constants, types, variables and routines alike; a
    // default-constructed Symbol is a Var.
    struct Symbol {
        enum class Kind { Const, Type, Var, Routine } kind = Kind::Var;
        const ScriptType* type = nullptr;
        Value value;
        int slot = 0;
        bool global = false;
        bool ref = false;
        bool readonly = false;
        Routine* routine = nullptr;
    };

    // Marked noreturn, so callers can treat any code after a fail call as unreachable.
    [[noreturn]] void fail(const QString& message, int line, int column) const;
    [[noreturn]] void fail(const QString& message, const Expr& at) const { fail(message, at.line, at.column); }
    const Symbol* lookup(const QString& name) const;
    void declare(const QString& name, const QString& shown, Symbol symbol, int line, int column);

    void declarations(std::vector<Decl>& decls, bool global);
    void routineHeading(RoutineSyntax& syntax);
    void routineBody(Routine* r, RoutineSyntax& syntax);
    const ScriptType* resolveType(TypeSyntax& syntax);
    Value initialValue(const ScriptType* type, InitSyntax& init);
    int addVariable(const ScriptType* type, Value init, bool global, int line, int column);

    // Taking the owning pointer by reference lets the callee replace the node in its parent.
    void expr(std::unique_ptr<Expr>& e);
    void name(std::unique_ptr<Expr>& e);
    void call(std::unique_ptr<Expr>& e);
    void callStd(std::unique_ptr<Expr>& e, const StdRoutine& routine);
    void cast(std::unique_ptr<Expr>& e, const ScriptType* target);
    void arguments(Expr& call, const Routine& routine);
    void index(std::unique_ptr<Expr>& e);
    void field(std::unique_ptr<Expr>& e);
    void binary(std::unique_ptr<Expr>& e);
    void unary(std::unique_ptr<Expr>& e);
    void list(Expr& e);
    void fold(std::unique_ptr<Expr>& e);
    Value constant(std::unique_ptr<Expr>& e);

    void coerce(std::unique_ptr<Expr>& e, const ScriptType* target);
    void requireValue(const Expr& e) const;
    void requireAssignable(const Expr& e) const;

    void stmt(Stmt& s);
    void statements(std::vector<std::unique_ptr<Stmt>>& list);
    void assignment(Stmt& s);
    void callStatement(Stmt& s);
    void forLoop(Stmt& s);
    void caseStatement(Stmt& s);

    CompiledProgram& m_program;
    // Globals and locals live in separate tables.
    QHash<QString, Symbol> m_globals;
    QHash<QString, Symbol> m_locals;
    bool m_inRoutine = false;
    Routine* m_current = nullptr;
    RoutineSyntax* m_currentSyntax = nullptr;
    std::vector<const ScriptType*> m_localTypes;
    int m_loops = 0;
    int64_t m_globalCells = 0;
    std::unique_ptr<Interpreter> m_folder;
    std::vector<std::pair<Routine*, RoutineSyntax*>> m_bodies;
    QSet<Routine*> m_forward;
};

} // namespace medorin::pgx

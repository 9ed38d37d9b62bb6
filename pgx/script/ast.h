#pragma once
// Syntax tree of a formula program. The parser builds it with syntax-level operations; the checker
// then resolves names to slots, picks the typed operation of every node and folds constants, so
// that the interpreter walks nodes whose work is fixed before the run.
#include "scripttype.h"
#include "scriptvalue.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace medorin::pgx {

enum class Op : uint8_t {
    // written by the parser, replaced by the checker
    Name, CallSyntax, Binary, Unary, IndexSyntax, FieldSyntax, Range,
    // values of any type (Interpreter::eval)
    Const, Local, Global, RefLocal, Index, StrIndex, Field, CallUser, CallStd, List,
    VarBinary, VarNeg, VarNot,
    // Integer results (evalInt)
    IntAdd, IntSub, IntMul, IntDiv, IntMod, IntAnd, IntOr, IntXor, IntShl, IntShr, IntNeg, IntNot,
    // Double results (evalFloat)
    FltAdd, FltSub, FltMul, FltDiv, FltNeg,
    // Boolean results (evalBool)
    BoolAnd, BoolOr, BoolXor, BoolNot, IntCmp, BoolCmp, FltCmp, StrCmp, VarCmp, InList,
    // String results (evalStr)
    StrConcat,
};

enum class Rel : uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

struct Routine;

struct Expr {
    Op op = Op::Const;
    const ScriptType* type = nullptr;
    int line = 0;
    int column = 0;
    Rel rel = Rel::Eq;
    QString opText; // Binary/Unary/VarBinary: the operator as lower-case text
    std::unique_ptr<Expr> a, b;
    std::vector<std::unique_ptr<Expr>> args;
    Value constant;
    QString name;  // Name/FieldSyntax: lower case
    QString shown; // as written
    int slot = 0;
    int64_t aux = 0; // Index: low bound; Field: field index; CallStd: routine id
    bool lvalue = false; // Index/Field whose base is a variable (read in place)
    bool readonly = false; // a const parameter or part of one
    int height = 1;      // of the subtree; bounded so that walking it cannot exhaust the stack
    Routine* routine = nullptr;
};

enum class StmtOp : uint8_t {
    Empty, Assign, AssignStrIndex, Call, If, While, Repeat, For, Case, Block, Break, Continue, Exit, Try, Raise,
};

struct CaseLabel {
    std::unique_ptr<Expr> expr; // a constant or a Range
    Value low, high;            // after checking
};

struct Stmt;
struct CaseBranch {
    std::vector<CaseLabel> labels;
    std::unique_ptr<Stmt> body;
};

struct Stmt {
    StmtOp op = StmtOp::Empty;
    int line = 0;
    int column = 0;
    std::unique_ptr<Expr> target, value, cond, limit;
    bool down = false;     // for ... downto
    bool finally = false;  // try ... finally (otherwise except)
    std::vector<std::unique_ptr<Stmt>> body;    // Block, Repeat, Try body, Case else
    std::vector<std::unique_ptr<Stmt>> handler; // Try: except or finally part
    std::unique_ptr<Stmt> thenStmt, elseStmt, loop;
    std::vector<CaseBranch> branches;
    bool hasElse = false;
    TypeKind storeKind = TypeKind::Void; // Assign: the target's type kind
    bool append = false; // s := s + x without calls in x: appended in place
};

// Syntax of a type as written.
struct TypeSyntax {
    enum class Kind { Named, Array, Record };
    Kind kind = Kind::Named;
    QString name, shown;
    int line = 0, column = 0;
    std::vector<std::pair<std::unique_ptr<Expr>, std::unique_ptr<Expr>>> ranges; // empty: dynamic
    std::shared_ptr<TypeSyntax> element;
    struct Field {
        QString name, shown;
        int line, column;
        std::shared_ptr<TypeSyntax> type;
    };
    std::vector<Field> fields;
};

// Initial value of a typed constant or variable: an expression or a (list, of, values).
struct InitSyntax {
    std::unique_ptr<Expr> expr;
    std::vector<InitSyntax> items;
    int line = 0, column = 0;
};

enum class ParamMode : uint8_t { Value, Var, Const };

struct ParamSyntax {
    QString name, shown;
    int line = 0, column = 0;
    ParamMode mode = ParamMode::Value;
    std::shared_ptr<TypeSyntax> type;
};

struct Decl;
struct RoutineSyntax {
    QString name, shown;
    int line = 0, column = 0;
    bool isFunction = false;
    bool forward = false;
    std::vector<ParamSyntax> params;
    std::shared_ptr<TypeSyntax> result;
    std::vector<Decl> locals;
    std::unique_ptr<Stmt> body;
};

struct Decl {
    enum class Kind { Const, Type, Var, Routine };
    Kind kind = Kind::Var;
    QString name, shown; // Const, Type
    std::vector<std::pair<QString, QString>> names; // Var: (lower, shown)
    int line = 0, column = 0;
    std::shared_ptr<TypeSyntax> type;
    std::unique_ptr<InitSyntax> init;
    std::unique_ptr<RoutineSyntax> routine;
};

struct ProgramSyntax {
    std::vector<Decl> decls;
    std::unique_ptr<Stmt> main;
};

// A host function: receives the arguments converted to its declared parameter types.
using HostCallback = std::function<Value(std::vector<Value>&)>;

struct Param {
    QString name;
    const ScriptType* type;
    ParamMode mode;
};

// A routine ready to run: the program's own, a host function, or the main block.
struct Routine {
    QString name, shown;
    int line = 0, column = 0;
    std::vector<Param> params;
    const ScriptType* result = nullptr; // Void for procedures
    int frameSize = 0;                  // Result (functions), parameters, locals
    std::vector<Value> frameTemplate;
    bool hasAggregates = false;
    int64_t cells = 0; // elements of the arrays and records in the frame (memory budget)
    Stmt* body = nullptr;
    HostCallback host;
    int firstParamSlot() const { return result->kind == TypeKind::Void ? 0 : 1; }
};

} // namespace medorin::pgx

#pragma once
// Recursive-descent parser of the formula language (a Delphi subset as Pascal Script accepts it).
// Stops at the first error with its position and what was expected.
#include "ast.h"
#include "lexer.h"

namespace medorin::pgx {

struct CompileError {
    QString message;
    int line = 0;
    int column = 0;
};

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}
    ProgramSyntax parseProgram();
    // "function Name(params): Type;" of a host function.
    std::unique_ptr<RoutineSyntax> parseDeclaration();

private:
    const Token& tok() const { return m_tokens[m_pos]; }
    const Token& peekToken(size_t ahead = 1) const {
        return m_tokens[std::min(m_pos + ahead, m_tokens.size() - 1)];
    }
    bool isWord(const char* w) const { return tok().kind == TokenKind::Word && tok().text == QLatin1String(w); }
    bool isSymbol(const char* s) const { return tok().kind == TokenKind::Symbol && tok().text == QLatin1String(s); }
    bool acceptWord(const char* w);
    bool acceptSymbol(const char* s);
    void expectWord(const char* w);
    void expectSymbol(const char* s);
    Token expectIdentifier();
    [[noreturn]] void expected(const QString& what) const;
    [[noreturn]] void fail(const QString& message, const Token& at) const;
    void next() {
        if (m_pos + 1 < m_tokens.size()) ++m_pos;
    }
    bool isReserved(const QString& word) const;

    void parseDeclarations(std::vector<Decl>& out, bool topLevel);
    void parseConstSection(std::vector<Decl>& out);
    void parseTypeSection(std::vector<Decl>& out);
    void parseVarSection(std::vector<Decl>& out, bool topLevel);
    std::unique_ptr<RoutineSyntax> parseRoutineHeading();
    std::unique_ptr<RoutineSyntax> parseRoutine();
    std::shared_ptr<TypeSyntax> parseType();
    InitSyntax parseInit();

    std::unique_ptr<Stmt> parseStatement();
    std::unique_ptr<Stmt> parseCompound();
    void parseStatementList(std::vector<std::unique_ptr<Stmt>>& out, std::initializer_list<const char*> enders);
    std::unique_ptr<Stmt> parseCase();
    std::unique_ptr<Stmt> parseTry();
    std::unique_ptr<Stmt> parseRaise();

    std::unique_ptr<Expr> parseExpression();
    std::unique_ptr<Expr> parseSimple();
    std::unique_ptr<Expr> parseTerm();
    std::unique_ptr<Expr> parseFactor();
    std::unique_ptr<Expr> parseDesignator();
    std::unique_ptr<Expr> parseList();
    std::unique_ptr<Expr> makeExpr(Op op, const Token& at);
    std::unique_ptr<Expr> finish(std::unique_ptr<Expr> e);

    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser);
        ~DepthGuard() { --p.m_depth; }
    };

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;
};

} // namespace medorin::pgx

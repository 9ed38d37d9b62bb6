#include "parser.h"

namespace medorin::pgx {
namespace {
constexpr int kMaxNesting = 500;
constexpr int kMaxHeight = 500;

QString describe(const Token& t) {
    switch (t.kind) {
    case TokenKind::End: return QStringLiteral("конец текста");
    case TokenKind::String: return QStringLiteral("строка %1").arg(t.shown.left(40));
    default: return QStringLiteral("«%1»").arg(t.shown.left(40));
    }
}
} // namespace

Parser::DepthGuard::DepthGuard(Parser& parser) : p(parser) {
    if (++p.m_depth > kMaxNesting) p.fail(QStringLiteral("Слишком глубокая вложенность"), p.tok());
}

void Parser::fail(const QString& message, const Token& at) const { throw CompileError{message, at.line, at.column}; }

void Parser::expected(const QString& what) const {
    fail(QStringLiteral("Ожидалось %1, найдено %2").arg(what, describe(tok())), tok());
}

bool Parser::acceptWord(const char* w) {
    if (!isWord(w)) return false;
    next();
    return true;
}

bool Parser::acceptSymbol(const char* s) {
    if (!isSymbol(s)) return false;
    next();
    return true;
}

void Parser::expectWord(const char* w) {
    if (!acceptWord(w)) expected(QStringLiteral("«%1»").arg(QLatin1String(w)));
}

void Parser::expectSymbol(const char* s) {
    if (!acceptSymbol(s)) expected(QStringLiteral("«%1»").arg(QLatin1String(s)));
}

bool Parser::isReserved(const QString& w) const {
    static const QStringList reserved = {
        QStringLiteral("and"),      QStringLiteral("array"),     QStringLiteral("begin"),  QStringLiteral("case"),
        QStringLiteral("const"),    QStringLiteral("div"),       QStringLiteral("do"),     QStringLiteral("downto"),
        QStringLiteral("else"),     QStringLiteral("end"),       QStringLiteral("except"), QStringLiteral("finally"),
        QStringLiteral("for"),      QStringLiteral("function"),  QStringLiteral("goto"),   QStringLiteral("if"),
        QStringLiteral("in"),       QStringLiteral("label"),     QStringLiteral("mod"),    QStringLiteral("nil"),
        QStringLiteral("not"),      QStringLiteral("of"),        QStringLiteral("or"),     QStringLiteral("procedure"),
        QStringLiteral("program"),  QStringLiteral("raise"),     QStringLiteral("record"), QStringLiteral("repeat"),
        QStringLiteral("shl"),      QStringLiteral("shr"),       QStringLiteral("then"),   QStringLiteral("to"),
        QStringLiteral("try"),      QStringLiteral("type"),      QStringLiteral("until"),  QStringLiteral("uses"),
        QStringLiteral("var"),      QStringLiteral("while"),     QStringLiteral("with"),   QStringLiteral("xor"),
    };
    return reserved.contains(w);
}

Token Parser::expectIdentifier() {
    if (tok().kind != TokenKind::Word || isReserved(tok().text)) expected(QStringLiteral("идентификатор"));
    Token t = tok();
    next();
    return t;
}

std::unique_ptr<Expr> Parser::makeExpr(Op op, const Token& at) {
    auto e = std::make_unique<Expr>();
    e->op = op;
    e->line = at.line;
    e->column = at.column;
    return e;
}

std::unique_ptr<Expr> Parser::finish(std::unique_ptr<Expr> e) {
    int h = 0;
    if (e->a) h = std::max(h, e->a->height);
    if (e->b) h = std::max(h, e->b->height);
    for (const auto& x : e->args) h = std::max(h, x->height);
    e->height = h + 1;
    if (e->height > kMaxHeight) throw CompileError{QStringLiteral("Слишком сложное выражение"), e->line, e->column};
    return e;
}

ProgramSyntax Parser::parseProgram() {
    ProgramSyntax prog;
    if (acceptWord("program")) {
        expectIdentifier();
        expectSymbol(";");
    }
    if (acceptWord("uses")) {
        do expectIdentifier();
        while (acceptSymbol(","));
        expectSymbol(";");
    }
    parseDeclarations(prog.decls, true);
    if (!isWord("begin")) expected(QStringLiteral("«begin» основного блока программы"));
    prog.main = parseCompound();
    expectSymbol(".");
    return prog;
}

std::unique_ptr<RoutineSyntax> Parser::parseDeclaration() {
    if (!isWord("function") && !isWord("procedure")) expected(QStringLiteral("«function» или «procedure»"));
    auto r = parseRoutineHeading();
    if (tok().kind != TokenKind::End) expected(QStringLiteral("конец объявления"));
    return r;
}

void Parser::parseDeclarations(std::vector<Decl>& out, bool topLevel) {
    for (;;) {
        if (acceptWord("const")) parseConstSection(out);
        else if (acceptWord("type")) parseTypeSection(out);
        else if (acceptWord("var")) parseVarSection(out, topLevel);
        else if (isWord("function") || isWord("procedure")) {
            if (!topLevel) fail(QStringLiteral("Вложенные процедуры и функции не поддерживаются"), tok());
            Decl d;
            d.kind = Decl::Kind::Routine;
            d.line = tok().line;
            d.column = tok().column;
            d.routine = parseRoutine();
            out.push_back(std::move(d));
        } else if (isWord("label") || isWord("goto") || isWord("with")) {
            fail(QStringLiteral("«%1» не поддерживается").arg(tok().shown), tok());
        } else {
            return;
        }
    }
}

void Parser::parseConstSection(std::vector<Decl>& out) {
    do {
        const Token name = expectIdentifier();
        Decl d;
        d.kind = Decl::Kind::Const;
        d.name = name.text;
        d.shown = name.shown;
        d.line = name.line;
        d.column = name.column;
        if (acceptSymbol(":")) d.type = parseType();
        expectSymbol("=");
        d.init = std::make_unique<InitSyntax>(d.type ? parseInit() : InitSyntax{parseExpression(), {}, name.line, name.column});
        expectSymbol(";");
        out.push_back(std::move(d));
    } while (tok().kind == TokenKind::Word && !isReserved(tok().text));
}

void Parser::parseTypeSection(std::vector<Decl>& out) {
    do {
        const Token name = expectIdentifier();
        Decl d;
        d.kind = Decl::Kind::Type;
        d.name = name.text;
        d.shown = name.shown;
        d.line = name.line;
        d.column = name.column;
        expectSymbol("=");
        d.type = parseType();
        expectSymbol(";");
        out.push_back(std::move(d));
    } while (tok().kind == TokenKind::Word && !isReserved(tok().text));
}

void Parser::parseVarSection(std::vector<Decl>& out, bool topLevel) {
    do {
        Decl d;
        d.kind = Decl::Kind::Var;
        d.line = tok().line;
        d.column = tok().column;
        do {
            const Token name = expectIdentifier();
            d.names.emplace_back(name.text, name.shown);
        } while (acceptSymbol(","));
        expectSymbol(":");
        d.type = parseType();
        if (isSymbol("=")) {
            if (!topLevel || d.names.size() != 1)
                fail(QStringLiteral("Начальное значение можно задать только одной глобальной переменной"), tok());
            next();
            d.init = std::make_unique<InitSyntax>(parseInit());
        }
        expectSymbol(";");
        out.push_back(std::move(d));
    } while (tok().kind == TokenKind::Word && !isReserved(tok().text));
}

InitSyntax Parser::parseInit() {
    DepthGuard guard(*this);
    InitSyntax init;
    init.line = tok().line;
    init.column = tok().column;
    if (acceptSymbol("(")) {
        do init.items.push_back(parseInit());
        while (acceptSymbol(","));
        expectSymbol(")");
        if (init.items.size() == 1 && init.items[0].expr) return std::move(init.items[0]);
        return init;
    }
    init.expr = parseExpression();
    return init;
}

std::shared_ptr<TypeSyntax> Parser::parseType() {
    DepthGuard guard(*this);
    auto t = std::make_shared<TypeSyntax>();
    t->line = tok().line;
    t->column = tok().column;
    if (acceptWord("array")) {
        t->kind = TypeSyntax::Kind::Array;
        if (acceptSymbol("[")) {
            do {
                auto low = parseExpression();
                expectSymbol("..");
                auto high = parseExpression();
                t->ranges.emplace_back(std::move(low), std::move(high));
            } while (acceptSymbol(","));
            expectSymbol("]");
        }
        expectWord("of");
        if (isWord("const")) fail(QStringLiteral("«array of const» допускается только в стандартных функциях"), tok());
        t->element = parseType();
        return t;
    }
    if (acceptWord("record")) {
        t->kind = TypeSyntax::Kind::Record;
        while (!isWord("end")) {
            std::vector<Token> names;
            do names.push_back(expectIdentifier());
            while (acceptSymbol(","));
            expectSymbol(":");
            auto ft = parseType();
            for (const Token& n : names) t->fields.push_back({n.text, n.shown, n.line, n.column, ft});
            if (!acceptSymbol(";")) break;
        }
        expectWord("end");
        return t;
    }
    if (isSymbol("(")) fail(QStringLiteral("Перечислимые типы не поддерживаются; используйте константы"), tok());
    if (tok().kind != TokenKind::Word || (isReserved(tok().text)))
        expected(QStringLiteral("тип"));
    t->name = tok().text;
    t->shown = tok().shown;
    next();
    if (t->name == u"string" && acceptSymbol("[")) {
        parseExpression();
        expectSymbol("]");
    }
    return t;
}

std::unique_ptr<RoutineSyntax> Parser::parseRoutineHeading() {
    auto r = std::make_unique<RoutineSyntax>();
    r->isFunction = isWord("function");
    next();
    const Token name = expectIdentifier();
    r->name = name.text;
    r->shown = name.shown;
    r->line = name.line;
    r->column = name.column;
    if (acceptSymbol("(")) {
        if (!isSymbol(")")) {
            do {
                ParamMode mode = ParamMode::Value;
                if (acceptWord("var") || acceptWord("out")) mode = ParamMode::Var;
                else if (acceptWord("const")) mode = ParamMode::Const;
                std::vector<Token> names;
                do names.push_back(expectIdentifier());
                while (acceptSymbol(","));
                expectSymbol(":");
                auto type = parseType();
                for (const Token& n : names) r->params.push_back({n.text, n.shown, n.line, n.column, mode, type});
            } while (acceptSymbol(";"));
        }
        expectSymbol(")");
    }
    if (r->isFunction) {
        expectSymbol(":");
        r->result = parseType();
    }
    expectSymbol(";");
    return r;
}

std::unique_ptr<RoutineSyntax> Parser::parseRoutine() {
    auto r = parseRoutineHeading();
    if (acceptWord("forward")) {
        expectSymbol(";");
        r->forward = true;
        return r;
    }
    parseDeclarations(r->locals, false);
    if (!isWord("begin")) expected(QStringLiteral("«begin»"));
    r->body = parseCompound();
    expectSymbol(";");
    return r;
}

std::unique_ptr<Stmt> Parser::parseCompound() {
    auto s = std::make_unique<Stmt>();
    s->op = StmtOp::Block;
    s->line = tok().line;
    s->column = tok().column;
    expectWord("begin");
    parseStatementList(s->body, {"end"});
    expectWord("end");
    return s;
}

void Parser::parseStatementList(std::vector<std::unique_ptr<Stmt>>& out, std::initializer_list<const char*> enders) {
    for (;;) {
        out.push_back(parseStatement());
        if (acceptSymbol(";")) continue;
        for (const char* e : enders)
            if (isWord(e)) return;
        expected(QStringLiteral("«;» или «%1»").arg(QLatin1String(*enders.begin())));
    }
}

std::unique_ptr<Stmt> Parser::parseStatement() {
    DepthGuard guard(*this);
    auto s = std::make_unique<Stmt>();
    s->line = tok().line;
    s->column = tok().column;
    if (isWord("begin")) return parseCompound();
    if (acceptWord("if")) {
        s->op = StmtOp::If;
        s->cond = parseExpression();
        expectWord("then");
        s->thenStmt = parseStatement();
        if (acceptWord("else")) s->elseStmt = parseStatement();
        return s;
    }
    if (acceptWord("while")) {
        s->op = StmtOp::While;
        s->cond = parseExpression();
        expectWord("do");
        s->loop = parseStatement();
        return s;
    }
    if (acceptWord("repeat")) {
        s->op = StmtOp::Repeat;
        parseStatementList(s->body, {"until"});
        expectWord("until");
        s->cond = parseExpression();
        return s;
    }
    if (acceptWord("for")) {
        s->op = StmtOp::For;
        const Token var = expectIdentifier();
        s->target = makeExpr(Op::Name, var);
        s->target->name = var.text;
        s->target->shown = var.shown;
        expectSymbol(":=");
        s->value = parseExpression();
        if (acceptWord("downto")) s->down = true;
        else expectWord("to");
        s->limit = parseExpression();
        expectWord("do");
        s->loop = parseStatement();
        return s;
    }
    if (isWord("case")) return parseCase();
    if (isWord("try")) return parseTry();
    if (isWord("raise")) return parseRaise();
    if (isWord("with") || isWord("goto")) fail(QStringLiteral("«%1» не поддерживается").arg(tok().shown), tok());
    if ((isWord("break") || isWord("continue")) && !(peekToken().kind == TokenKind::Symbol && peekToken().text == u":=")) {
        s->op = isWord("break") ? StmtOp::Break : StmtOp::Continue;
        next();
        return s;
    }
    if (isWord("exit") && !(peekToken().kind == TokenKind::Symbol && peekToken().text == u":=")) {
        s->op = StmtOp::Exit;
        next();
        if (acceptSymbol("(")) {
            if (!isSymbol(")")) s->value = parseExpression();
            expectSymbol(")");
        }
        return s;
    }
    if (tok().kind == TokenKind::Word && !isReserved(tok().text)) {
        auto target = parseDesignator();
        if (acceptSymbol(":=")) {
            s->op = StmtOp::Assign;
            s->target = std::move(target);
            s->value = parseExpression();
        } else if (isSymbol("=")) {
            expected(QStringLiteral("«:=»"));
        } else {
            s->op = StmtOp::Call;
            s->value = std::move(target);
        }
        return s;
    }
    s->op = StmtOp::Empty; // an empty statement before ";", "end", "else", "until"
    if (!(isSymbol(";") || isWord("end") || isWord("else") || isWord("until") || isWord("except") ||
          isWord("finally")))
        expected(QStringLiteral("оператор"));
    return s;
}

std::unique_ptr<Stmt> Parser::parseCase() {
    auto s = std::make_unique<Stmt>();
    s->op = StmtOp::Case;
    s->line = tok().line;
    s->column = tok().column;
    expectWord("case");
    s->cond = parseExpression();
    expectWord("of");
    while (!isWord("else") && !isWord("end")) {
        CaseBranch branch;
        do {
            CaseLabel label;
            const Token at = tok();
            auto low = parseExpression();
            if (acceptSymbol("..")) {
                auto range = makeExpr(Op::Range, at);
                range->a = std::move(low);
                range->b = parseExpression();
                label.expr = finish(std::move(range));
            } else {
                label.expr = std::move(low);
            }
            branch.labels.push_back(std::move(label));
        } while (acceptSymbol(","));
        expectSymbol(":");
        branch.body = parseStatement();
        s->branches.push_back(std::move(branch));
        if (!acceptSymbol(";")) break;
    }
    if (acceptWord("else")) {
        s->hasElse = true;
        parseStatementList(s->body, {"end"});
    }
    expectWord("end");
    return s;
}

std::unique_ptr<Stmt> Parser::parseTry() {
    auto s = std::make_unique<Stmt>();
    s->op = StmtOp::Try;
    s->line = tok().line;
    s->column = tok().column;
    expectWord("try");
    parseStatementList(s->body, {"except", "finally"});
    if (acceptWord("finally")) s->finally = true;
    else expectWord("except");
    if (isWord("on")) fail(QStringLiteral("«on … do» не поддерживается; используйте ExceptionMessage"), tok());
    parseStatementList(s->handler, {"end"});
    expectWord("end");
    return s;
}

std::unique_ptr<Stmt> Parser::parseRaise() {
    auto s = std::make_unique<Stmt>();
    s->op = StmtOp::Raise;
    s->line = tok().line;
    s->column = tok().column;
    expectWord("raise");
    if (isSymbol(";") || isWord("end") || isWord("else") || isWord("until")) return s;
    auto e = parseExpression();
    // "raise Exception.Create(text)" is the usual form; the text is what counts.
    if (e->op == Op::CallSyntax && e->a->op == Op::FieldSyntax && e->a->name == u"create" &&
        e->a->a->op == Op::Name && e->args.size() == 1)
        s->value = std::move(e->args[0]);
    else
        s->value = std::move(e);
    return s;
}

std::unique_ptr<Expr> Parser::parseExpression() {
    DepthGuard guard(*this);
    auto left = parseSimple();
    static const char* const rels[] = {"=", "<>", "<", ">", "<=", ">="};
    for (const char* r : rels) {
        if (isSymbol(r)) {
            auto e = makeExpr(Op::Binary, tok());
            e->opText = tok().text;
            next();
            e->a = std::move(left);
            e->b = parseSimple();
            return finish(std::move(e));
        }
    }
    if (isWord("in")) {
        auto e = makeExpr(Op::Binary, tok());
        e->opText = QStringLiteral("in");
        next();
        e->a = std::move(left);
        e->b = parseSimple();
        return e;
    }
    return left;
}

std::unique_ptr<Expr> Parser::parseSimple() {
    auto left = parseTerm();
    for (;;) {
        if (!(isSymbol("+") || isSymbol("-") || isWord("or") || isWord("xor"))) return left;
        auto e = makeExpr(Op::Binary, tok());
        e->opText = tok().text;
        next();
        e->a = std::move(left);
        e->b = parseTerm();
        left = finish(std::move(e));
    }
}

std::unique_ptr<Expr> Parser::parseTerm() {
    auto left = parseFactor();
    for (;;) {
        if (!(isSymbol("*") || isSymbol("/") || isWord("div") || isWord("mod") || isWord("and") || isWord("shl") ||
              isWord("shr")))
            return left;
        auto e = makeExpr(Op::Binary, tok());
        e->opText = tok().text;
        next();
        e->a = std::move(left);
        e->b = parseFactor();
        left = finish(std::move(e));
    }
}

std::unique_ptr<Expr> Parser::parseFactor() {
    DepthGuard guard(*this);
    const Token t = tok();
    switch (t.kind) {
    case TokenKind::Integer: {
        auto e = makeExpr(Op::Const, t);
        e->constant = Value::integer(t.integer);
        next();
        return e;
    }
    case TokenKind::Real: {
        auto e = makeExpr(Op::Const, t);
        e->constant = Value::real(t.real);
        next();
        return e;
    }
    case TokenKind::String: {
        auto e = makeExpr(Op::Const, t);
        e->constant = t.text.size() == 1 ? Value::character(t.text[0].unicode()) : Value::string(t.text);
        next();
        return e;
    }
    case TokenKind::Symbol:
        if (t.text == u"(") {
            next();
            auto e = parseExpression();
            expectSymbol(")");
            return e;
        }
        if (t.text == u"[") return parseList();
        if (t.text == u"-" || t.text == u"+") {
            auto e = makeExpr(Op::Unary, t);
            e->opText = t.text;
            next();
            e->a = parseFactor();
            return finish(std::move(e));
        }
        break;
    case TokenKind::Word:
        if (t.text == u"not") {
            auto e = makeExpr(Op::Unary, t);
            e->opText = t.text;
            next();
            e->a = parseFactor();
            return finish(std::move(e));
        }
        if (!isReserved(t.text)) return parseDesignator();
        break;
    case TokenKind::End: break;
    }
    expected(QStringLiteral("выражение"));
}

std::unique_ptr<Expr> Parser::parseList() {
    auto e = makeExpr(Op::List, tok());
    expectSymbol("[");
    if (!isSymbol("]")) {
        do {
            const Token at = tok();
            auto item = parseExpression();
            if (acceptSymbol("..")) {
                auto range = makeExpr(Op::Range, at);
                range->a = std::move(item);
                range->b = parseExpression();
                item = finish(std::move(range));
            }
            e->args.push_back(std::move(item));
        } while (acceptSymbol(","));
    }
    expectSymbol("]");
    return finish(std::move(e));
}

std::unique_ptr<Expr> Parser::parseDesignator() {
    const Token name = expectIdentifier();
    auto e = makeExpr(Op::Name, name);
    e->name = name.text;
    e->shown = name.shown;
    for (;;) {
        DepthGuard guard(*this);
        const Token at = tok();
        if (acceptSymbol("[")) {
            auto idx = makeExpr(Op::IndexSyntax, at);
            idx->a = std::move(e);
            do idx->args.push_back(parseExpression());
            while (acceptSymbol(","));
            expectSymbol("]");
            e = finish(std::move(idx));
        } else if (acceptSymbol(".")) {
            const Token field = expectIdentifier();
            auto f = makeExpr(Op::FieldSyntax, field);
            f->name = field.text;
            f->shown = field.shown;
            f->a = std::move(e);
            e = finish(std::move(f));
        } else if (acceptSymbol("(")) {
            auto call = makeExpr(Op::CallSyntax, at);
            call->line = e->line;
            call->column = e->column;
            call->a = std::move(e);
            if (!isSymbol(")")) {
                do call->args.push_back(parseExpression());
                while (acceptSymbol(","));
            }
            expectSymbol(")");
            e = finish(std::move(call));
        } else {
            return e;
        }
    }
}

} // namespace medorin::pgx

#pragma once
// Splits formula text into tokens: case-insensitive words, numbers, strings ('it''s'#13#10),
// symbols; skips { }, (* *), // comments and {$ } directives.
#include <QString>
#include <vector>

namespace medorin::pgx {

enum class TokenKind { Word, Integer, Real, String, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    QString text;  // words in lower case, symbols as written, strings decoded
    QString shown; // as written in the source (for messages)
    int64_t integer = 0;
    double real = 0;
    int line = 1;
    int column = 1;
};

struct LexError {
    QString message;
    int line;
    int column;
};

class Lexer {
public:
    explicit Lexer(const QString& source) : m_src(source) {}
    // The whole text as tokens ending with End; throws LexError.
    std::vector<Token> tokenize();

private:
    QChar peek(qsizetype ahead = 0) const { return m_pos + ahead < m_src.size() ? m_src[m_pos + ahead] : QChar(); }
    void advance();
    void skipBlanksAndComments();
    Token number();
    Token stringLiteral();
    [[noreturn]] void fail(const QString& message, int line, int column) const;

    const QString& m_src;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_column = 1;
};

} // namespace medorin::pgx

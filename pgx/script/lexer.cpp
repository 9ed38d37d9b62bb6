/*
 * Turns formula source text into a token list in one forward pass, recording line and column for
 * each token and each error. tokenize drives the loop: it skips blanks and comments, then
 * dispatches on the current character to the word, number, string or symbol reader. Every reader
 * consumes characters only through advance, so positions stay correct. Errors are thrown as
 * LexError carrying the position where the offending construct began. The list ends with an End
 * token at the final position.
 */
#include "lexer.h"

#include <cmath>

namespace medorin::pgx {

void Lexer::fail(const QString& message, int line, int column) const { throw LexError{message, line, column}; }

// At the end of text this does nothing. A newline moves to column 1 of the next line; any other
// character moves one column right.
void Lexer::advance() {
    if (m_pos >= m_src.size()) return;
    if (m_src[m_pos] == u'\n') {
        ++m_line;
        m_column = 1;
    } else {
        ++m_column;
    }
    ++m_pos;
}

void Lexer::skipBlanksAndComments() {
    for (;;) {
        const QChar c = peek();
        // peek returns a null QChar past the end, so the position is checked too; a real U+0000
        // inside the text is not taken for the end.
        if (c.isNull() && m_pos >= m_src.size()) return;
        // The byte-order mark U+FEFF is skipped like whitespace.
        if (c.isSpace() || c == QChar(0xFEFF)) {
            advance();
        } else if (c == u'/' && peek(1) == u'/') {
            while (m_pos < m_src.size() && peek() != u'\n') advance();
        } else if (c == u'{') {
            // The start is saved so an unterminated comment is reported where it opened. Brace
            // directives such as {$ } are consumed the same way as comments.
            const int line = m_line, column = m_column;
            while (m_pos < m_src.size() && peek() != u'}') advance();
            if (m_pos >= m_src.size()) fail(QStringLiteral("Незакрытый комментарий { }"), line, column);
            advance();
        } else if (c == u'(' && peek(1) == u'*') {
            const int line = m_line, column = m_column;
            advance();
            advance();
            while (m_pos < m_src.size() && !(peek() == u'*' && peek(1) == u')')) advance();
            if (m_pos >= m_src.size()) fail(QStringLiteral("Незакрытый комментарий (* *)"), line, column);
            advance();
            advance();
        } else {
            return;
        }
    }
}

Token Lexer::number() {
    Token t;
    t.line = m_line;
    t.column = m_column;
    const qsizetype start = m_pos;
    // A $ prefix reads hex digits, and more than 16 of them is an error. The unsigned total is
    // reinterpreted as signed, so $FFFFFFFFFFFFFFFF gives -1.
    if (peek() == u'$') {
        advance();
        uint64_t acc = 0;
        int digits = 0;
        for (;;) {
            const QChar c = peek().toLower();
            int d = -1;
            if (c >= u'0' && c <= u'9') d = c.unicode() - '0';
            else if (c >= u'a' && c <= u'f') d = c.unicode() - 'a' + 10;
            if (d < 0) break;
            if (++digits > 16) fail(QStringLiteral("Слишком большое число"), t.line, t.column);
            acc = acc * 16 + uint64_t(d);
            advance();
        }
        if (!digits) fail(QStringLiteral("Ожидались шестнадцатеричные цифры после $"), t.line, t.column);
        t.kind = TokenKind::Integer;
        t.integer = int64_t(acc);
        t.shown = m_src.mid(start, m_pos - start);
        t.text = t.shown;
        return t;
    }
    auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    while (isDigit(peek())) advance();
    bool real = false;
    // A point makes a real only when a digit follows, so '1..5' lexes as 1, '..', 5.
    if (peek() == u'.' && isDigit(peek(1))) {
        real = true;
        advance();
        while (isDigit(peek())) advance();
    }
    // An exponent needs at least one digit, optionally after a sign. '2e' stays the integer 2
    // followed by the word 'e'.
    if ((peek() == u'e' || peek() == u'E') &&
        (isDigit(peek(1)) || ((peek(1) == u'+' || peek(1) == u'-') && isDigit(peek(2))))) {
        real = true;
        advance();
        if (peek() == u'+' || peek() == u'-') advance();
        while (isDigit(peek())) advance();
    }
    t.shown = m_src.mid(start, m_pos - start);
    t.text = t.shown;
    if (real) {
        t.kind = TokenKind::Real;
        t.real = t.shown.toDouble();
        if (!std::isfinite(t.real)) fail(QStringLiteral("Слишком большое число"), t.line, t.column);
    } else {
        t.kind = TokenKind::Integer;
        bool ok = false;
        t.integer = t.shown.toLongLong(&ok);
        // A decimal integer that does not fit int64 fails toLongLong and becomes a Real token
        // instead.
        if (!ok) {
            // Too long for an integer: Delphi reads it as a real constant.
            t.kind = TokenKind::Real;
            t.real = t.shown.toDouble();
        }
    }
    return t;
}

Token Lexer::stringLiteral() {
    Token t;
    t.kind = TokenKind::String;
    t.line = m_line;
    t.column = m_column;
    const qsizetype start = m_pos;
    // Quoted parts and #codes that follow each other join into one string. For example,
    // 'it''s'#13#10 decodes to it's plus CR LF. A doubled quote inside quotes stands for one
    // quote.
    for (;;) {
        if (peek() == u'\'') {
            const int line = m_line, column = m_column;
            advance();
            for (;;) {
                // A quoted part may not run past a line break or the end of text; the error points
                // at its opening quote.
                if (m_pos >= m_src.size() || peek() == u'\n')
                    fail(QStringLiteral("Незакрытая строка"), line, column);
                if (peek() == u'\'') {
                    if (peek(1) == u'\'') {
                        t.text += u'\'';
                        advance();
                        advance();
                        continue;
                    }
                    advance();
                    break;
                }
                t.text += peek();
                advance();
            }
        } else if (peek() == u'#') {
            const int line = m_line, column = m_column;
            advance();
            uint32_t code = 0;
            int digits = 0;
            const bool hex = peek() == u'$';
            if (hex) advance();
            for (;;) {
                const QChar c = peek().toLower();
                int d = -1;
                if (c >= u'0' && c <= u'9') d = c.unicode() - '0';
                else if (hex && c >= u'a' && c <= u'f') d = c.unicode() - 'a' + 10;
                if (d < 0) break;
                code = code * (hex ? 16 : 10) + uint32_t(d);
                // Checked after each digit, so the code cannot overflow before the error. #$41 and
                // #65 give the same character.
                if (code > 0xFFFF) fail(QStringLiteral("Код символа больше 65535"), line, column);
                ++digits;
                advance();
            }
            if (!digits) fail(QStringLiteral("Ожидался код символа после #"), line, column);
            t.text += QChar(char16_t(code));
        } else {
            break;
        }
    }
    // shown keeps the literal as written, quotes and codes included, while text holds the decoded
    // characters.
    t.shown = m_src.mid(start, m_pos - start);
    return t;
}

std::vector<Token> Lexer::tokenize() {
    std::vector<Token> out;
    for (;;) {
        skipBlanksAndComments();
        // The End token keeps the default kind End and the position just past the last character.
        if (m_pos >= m_src.size()) {
            Token end;
            end.line = m_line;
            end.column = m_column;
            end.shown = QStringLiteral("конец текста");
            out.push_back(end);
            return out;
        }
        const QChar c = peek();
        if (c.isLetter() || c == u'_') {
            Token t;
            t.kind = TokenKind::Word;
            t.line = m_line;
            t.column = m_column;
            const qsizetype start = m_pos;
            while (peek().isLetterOrNumber() || peek() == u'_') advance();
            t.shown = m_src.mid(start, m_pos - start);
            // Words are matched through text in lower case; shown keeps the original spelling for
            // messages.
            t.text = t.shown.toLower();
            out.push_back(std::move(t));
        } else if ((c >= u'0' && c <= u'9') || c == u'$') {
            out.push_back(number());
        } else if (c == u'\'' || c == u'#') {
            out.push_back(stringLiteral());
        } else {
            Token t;
            t.kind = TokenKind::Symbol;
            t.line = m_line;
            t.column = m_column;
            static const char* const twoChar[] = {":=", "<=", ">=", "<>", "..", "+=", "-=", "*=", "/="};
            // Two-character symbols are tried first so ':=' is not read as ':' then '='. Near the
            // end, mid returns one character, which matches none of them.
            QString two = m_src.mid(m_pos, 2);
            bool matched = false;
            for (const char* s : twoChar)
                if (two == QLatin1String(s)) matched = true;
            if (matched) {
                t.text = two;
                advance();
                advance();
            } else if (QStringLiteral("+-*/=<>()[],;:.^@").contains(c)) {
                t.text = c;
                advance();
            } else {
                fail(QStringLiteral("Недопустимый символ «%1»").arg(c), m_line, m_column);
            }
            t.shown = t.text;
            out.push_back(std::move(t));
        }
    }
}

} // namespace medorin::pgx

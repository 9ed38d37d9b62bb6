/*
 * Implements the forward-only scanner. next() walks the buffer once by byte offset. It skips
 * processing instructions and comments, rejects DOCTYPE, and returns start tags, end tags and text
 * as views into the caller's buffer, which must outlive the scanner and every view it hands out. A
 * self-closing tag comes back as Start and then, on the following call, as End with the same name.
 * Entities are decoded only on demand, through text() or decodeXmlText. Every parse failure throws
 * through fail(), carrying the byte offset reached.
 */
#include "office/xmlscan.h"

#include "core/error.h"

namespace medorin::office {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Any byte that is not whitespace or a markup delimiter counts as a name byte, so UTF-8 names pass
// through unchecked.
bool isNameChar(char c) {
    return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}
std::string_view localName(std::string_view n) {
    const size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Takes a code point that decodeXmlText has already limited to 1..0x10FFFF without surrogates; for
// example, U+0438 (1080) gives the bytes 0xD0 0xB8.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

XmlScanner::XmlScanner(std::string_view data, QString damagedMessage)
    : m_data(data), m_damaged(std::move(damagedMessage)) {}

void XmlScanner::fail(const char* why) const {
    throw Error(ErrorCode::FileFormat, m_damaged,
                QStringLiteral("XML: %1 (байт %2)").arg(QString::fromLatin1(why)).arg(m_pos));
}

// On success, m_pos lands just past the terminator; an unterminated construct fails instead of
// running to the end.
void XmlScanner::skipPast(std::string_view end) {
    const size_t at = m_data.find(end, m_pos);
    if (at == std::string_view::npos) fail("незакрытая конструкция");
    m_pos = at + end.size();
}

std::string_view XmlScanner::readName() {
    const size_t start = m_pos;
    while (m_pos < m_data.size() && isNameChar(m_data[m_pos])) ++m_pos;
    if (m_pos == start) fail("ожидалось имя");
    return m_data.substr(start, m_pos - start);
}

// Linear search. With prefixes stripped, "r:id" and "id" compare equal, and the first one in the
// tag wins. A missing attribute gives a default view with null data, which hasAttribute relies on,
// while a present empty value has non-null data.
std::string_view XmlScanner::attribute(std::string_view name) const {
    for (const auto& [n, v] : m_attributes)
        if (n == name) return v;
    return {};
}

XmlScanner::Token XmlScanner::next() {
    // This is the second half of a self-closing tag: m_name still holds the name from the Start,
    // and only the attributes are dropped.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_attributes.clear();
        return Token::End;
    }
    for (;;) {
        if (m_pos >= m_data.size()) return Token::Eof;
        // Text runs up to the next '<' or the end of the buffer, whitespace included, and stays
        // undecoded until text() is called.
        if (m_data[m_pos] != '<') {
            const size_t lt = m_data.find('<', m_pos);
            const size_t end = lt == std::string_view::npos ? m_data.size() : lt;
            m_text = m_data.substr(m_pos, end - m_pos);
            m_cdata = false;
            m_pos = end;
            return Token::Text;
        }
        const std::string_view rest = m_data.substr(m_pos);
        if (rest.starts_with("<?")) {
            skipPast("?>");
            continue;
        }
        if (rest.starts_with("<!--")) {
            skipPast("-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            // 9 is the length of "<![CDATA[", and after skipPast m_pos is past "]]>", hence the -
            // 3. For "<![CDATA[ab]]>" at offset 0, start is 9, m_pos becomes 14 and the text is
            // the 2 bytes "ab".
            const size_t start = m_pos + 9;
            m_pos = start;
            skipPast("]]>");
            m_text = m_data.substr(start, m_pos - 3 - start);
            m_cdata = true;
            return Token::Text;
        }
        if (rest.starts_with("<!")) {
            // A document type declaration could define entities; workbooks never carry one.
            fail("объявление DOCTYPE не допускается");
        }
        // In an end tag, whitespace may come before '>' but attributes may not; the name is not
        // checked against the open element.
        if (rest.starts_with("</")) {
            m_pos += 2;
            m_name = localName(readName());
            while (m_pos < m_data.size() && isSpace(m_data[m_pos])) ++m_pos;
            if (m_pos >= m_data.size() || m_data[m_pos] != '>') fail("ожидался '>'");
            ++m_pos;
            m_attributes.clear();
            return Token::End;
        }
        // In a start tag, attributes are collected until '>' or '/>'; their values stay raw, with
        // entities undecoded.
        ++m_pos;
        m_name = localName(readName());
        m_attributes.clear();
        for (;;) {
            while (m_pos < m_data.size() && isSpace(m_data[m_pos])) ++m_pos;
            if (m_pos >= m_data.size()) fail("незакрытый тег");
            const char c = m_data[m_pos];
            if (c == '>') {
                ++m_pos;
                return Token::Start;
            }
            // The End for '/>' is deferred to the next call through m_pendingEnd.
            if (c == '/') {
                if (m_pos + 1 >= m_data.size() || m_data[m_pos + 1] != '>') fail("ожидался '/>'");
                m_pos += 2;
                m_pendingEnd = true;
                return Token::Start;
            }
            const std::string_view attr = localName(readName());
            while (m_pos < m_data.size() && isSpace(m_data[m_pos])) ++m_pos;
            if (m_pos >= m_data.size() || m_data[m_pos] != '=') fail("ожидался '='");
            ++m_pos;
            while (m_pos < m_data.size() && isSpace(m_data[m_pos])) ++m_pos;
            if (m_pos >= m_data.size() || (m_data[m_pos] != '"' && m_data[m_pos] != '\'')) fail("ожидалась кавычка");
            const char quote = m_data[m_pos++];
            // The value ends at the next matching quote, so the other quote kind and '>' may
            // appear inside it.
            const size_t close = m_data.find(quote, m_pos);
            if (close == std::string_view::npos) fail("незакрытое значение");
            m_attributes.emplace_back(attr, m_data.substr(m_pos, close - m_pos));
            m_pos = close + 1;
        }
    }
}

// CDATA is taken literally as UTF-8; ordinary text goes through entity decoding, which throws with
// this scanner's message.
QString XmlScanner::text() const { return m_cdata ? QString::fromUtf8(m_text.data(), qsizetype(m_text.size())) : decodeXmlText(m_text, *this); }

QString decodeXmlText(std::string_view raw, const XmlScanner& owner) {
    if (raw.find('&') == std::string_view::npos) return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    std::string out;
    out.reserve(raw.size());
    size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        const size_t semi = raw.find(';', i);
        // A reference may have at most 11 characters between '&' and ';', and a missing ';' fails
        // as well.
        if (semi == std::string_view::npos || semi - i > 12) owner.fail("неверная ссылка на символ");
        const std::string_view ent = raw.substr(i + 1, semi - i - 1);
        if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "amp") out += '&';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (ent.size() > 1 && ent[0] == '#') {
            // Numeric references can be decimal or hex with x or X: "&#65;" and "&#x41;" both give
            // 'A'. The size > 1 test guarantees that ent[1] exists, so "&#;" falls to the
            // unknown-entity branch.
            const bool hex = ent[1] == 'x' || ent[1] == 'X';
            const std::string_view digits = ent.substr(hex ? 2 : 1);
            if (digits.empty()) owner.fail("неверная ссылка на символ");
            char32_t cp = 0;
            for (char d : digits) {
                int v;
                if (d >= '0' && d <= '9') v = d - '0';
                else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
                else owner.fail("неверная ссылка на символ");
                cp = cp * (hex ? 16 : 10) + char32_t(v);
                // The limit is checked after every digit, so the value stays small enough for
                // char32_t however many digits follow.
                if (cp > 0x10FFFF) owner.fail("неверная ссылка на символ");
            }
            // NUL and UTF-16 surrogate values are rejected.
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) owner.fail("неверная ссылка на символ");
            appendUtf8(out, cp);
        } else {
            owner.fail("неизвестная сущность");
        }
        i = semi + 1;
    }
    return QString::fromStdString(out);
}

// Each _xHHHH_ with four hex digits becomes that UTF-16 unit, so "a_x0009_b" gives "a", a tab,
// then "b". Otherwise the '_' is copied and scanning moves on by one character.
QString decodeOoxmlEscapes(const QString& text) {
    if (!text.contains(QStringLiteral("_x"))) return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 7;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

} // namespace medorin::office

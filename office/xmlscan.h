#pragma once
// A forward-only XML scanner for the large parts of a workbook (sheet data, shared strings):
// no tree is built, names and attribute values are views into the buffer. Malformed input is
// Error(FileFormat) with the message given at construction, never a read past the buffer.
#include <QString>

#include <string_view>
#include <vector>

namespace medorin::office {

class XmlScanner {
public:
    enum class Token { Start, End, Text, Eof };

    XmlScanner(std::string_view data, QString damagedMessage);

    Token next();
    // Local name (prefix stripped) of the element of the last Start/End.
    std::string_view name() const { return m_name; }
    // Raw attribute value by local name; empty view (nullptr data) when absent.
    std::string_view attribute(std::string_view localName) const;
    bool hasAttribute(std::string_view localName) const { return attribute(localName).data() != nullptr; }
    // Decoded text of the last Text token (character data or CDATA).
    QString text() const;
    std::string_view rawText() const { return m_text; }
    bool textIsCdata() const { return m_cdata; }

    [[noreturn]] void fail(const char* why) const;
    const QString& damagedMessage() const { return m_damaged; }

private:
    void skipPast(std::string_view end);
    std::string_view readName();

    std::string_view m_data;
    size_t m_pos = 0;
    QString m_damaged;
    std::string_view m_name;
    std::string_view m_text;
    bool m_cdata = false;
    bool m_pendingEnd = false; // <a/> gives Start then End
    std::vector<std::pair<std::string_view, std::string_view>> m_attributes;
};

// Entity references decoded, UTF-8 to QString; throws through the scanner's message.
QString decodeXmlText(std::string_view raw, const XmlScanner& owner);
// OOXML escapes control characters in strings as _xHHHH_.
QString decodeOoxmlEscapes(const QString& text);

} // namespace medorin::office

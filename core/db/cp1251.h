#pragma once
// The database speaks cp1251; the program speaks Unicode. Conversion is table-driven and
// never lossy in silence: a character cp1251 cannot hold raises ErrorCode::Encoding naming it.
#include <QByteArray>
#include <QString>

namespace medorin::cp1251 {

QByteArray encode(QStringView text);            // throws Error(Encoding) on an unmappable character
QString decode(const char* data, qsizetype size);
inline QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }
bool canEncode(QChar ch);
bool canEncode(QStringView text); // every character of it
// The text with every character cp1251 lacks replaced by "?": for free text from outside that
// is stored as it comes (messages, addresses) and must never fail on one sign.
QString replaceUnencodable(const QString& text);
// Replaces characters outside cp1251 by close Latin ones where a clear one exists (ö → o),
// for loading outside reference data; anything else still throws on encode.
QString foldToCp1251(const QString& text);

} // namespace medorin::cp1251

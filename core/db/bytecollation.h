#pragma once
// A one-byte-per-letter collation of the server (cp1251_general_ci and its kind) as weights read
// from the server itself, so that the program can compare, group and search cp1251 texts in
// memory exactly as the server's statements do: equal weights are equal letters (case, Ё and Е
// as the collation has it), ORDER BY and "=" pad the shorter text with blanks, LIKE and
// LOCATE() compare letter by letter without padding.
//
//   auto c = ByteCollation::ofColumn(db, "mkb_list", "ILLNAME");   // nothing: use SQL
//   if (c && c->mapped(name).contains(c->mapped(typed))) ...
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

namespace medorin {

class Db;

class ByteCollation {
public:
    // The collation of a column of the current database; nothing when it is not a cp1251
    // collation weighing each byte as one byte.
    static std::optional<ByteCollation> ofColumn(Db& db, const char* table, const char* column);
    // A named cp1251 collation ("" is the character set's default, as a table declared with
    // DEFAULT CHARSET=cp1251 and no collation gets it).
    static std::optional<ByteCollation> named(Db& db, const QString& collation);

    unsigned char weight(char byte) const { return m_weight[static_cast<unsigned char>(byte)]; }
    // Every byte replaced by its weight: LIKE and LOCATE() become plain byte comparisons.
    QByteArray mapped(QByteArrayView text) const;
    // The server's "<", "=", ">" of two texts under the collation (PAD SPACE).
    int compare(QByteArrayView a, QByteArrayView b) const;
    // Weighs as the empty text does under "=" (only blanks, or nothing).
    bool equalsEmpty(QByteArrayView text) const { return compare(text, {}) == 0; }

private:
    std::array<unsigned char, 256> m_weight{};
};

} // namespace medorin

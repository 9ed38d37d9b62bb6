#pragma once
// The ICD-10 classifier (`mkb_list`, 15 000 rows) held in memory for the pickers' searches as
// the user types: each search is a pass over the rows in this process instead of a statement
// whose rows are read and converted again. Matching follows the column's own collation, by its
// weights read from the server (case, Ё/Е), and the rows come in the table's stored order, as a
// statement without ORDER BY gives them over a full scan. The table is read again when its live
// checksum changes; without one (or with a collation of another kind) ready() is false and the
// callers use their statements.
//
//   IcdIndex icd(db);
//   if (icd.ready()) for (int row : icd.nameContaining(typed)) show(icd.row(row));
#include "db/bytecollation.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace medorin {

class Db;

struct IcdIndexRow {
    QString code, name, mkb1, mkb2; // MKB, ILLNAME, MKB_1, MKB_2 ("" for NULL)
};

class IcdIndex {
public:
    explicit IcdIndex(Db& db) : m_db(db) {}
    // Reads the table when it is new or changed; false when the searches must be left to SQL.
    bool ready();
    const IcdIndexRow& row(int at) const { return m_rows[size_t(at)]; }
    int size() const { return int(m_rows.size()); }

    // Row numbers in stored order; nothing when the text holds a character cp1251 lacks (the
    // statement would refuse it).
    // ILLNAME holding the text: LOCATE(text, ILLNAME) > 0, or ILLNAME LIKE '%text%'.
    std::optional<std::vector<int>> nameContaining(const QString& text) const;
    // ILLNAME LIKE 'text%'.
    std::optional<std::vector<int>> nameBeginning(const QString& text) const;
    // MKB LIKE 'text%', in the order of the key on MKB as the server reads that range.
    std::optional<std::vector<int>> codeBeginning(const QString& text) const;
    // LEFT(MKB, CHAR_LENGTH(text)) = text (the comparison pads with blanks).
    std::optional<std::vector<int>> codeLeftEquals(const QString& text) const;

private:
    struct Keys {
        QByteArray name, code; // weights of ILLNAME and MKB
        QByteArray codeRaw;    // MKB as stored
        bool nameNull = false, codeNull = false;
    };
    std::optional<QByteArray> mappedText(const QString& text, bool forName) const;

    Db& m_db;
    std::vector<IcdIndexRow> m_rows;
    std::vector<Keys> m_keys;
    ByteCollation m_name, m_code; // of ILLNAME and MKB
    QString m_checksum;
    bool m_loaded = false;
};

} // namespace medorin

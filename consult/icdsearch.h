#pragma once
// The ICD-10 picker's query over `mkb_list`: at first the first 20 rows; a search by disease name
// (containing the text, or beginning with it) or by code (beginning with the text) replaces it and
// stays until the next search, also between openings of the picker. No order, no row limit.
// The searches run over the classifier held in memory (core/icdindex.h), which gives the rows the
// statements give; the statements serve when it cannot be held.
#include <QList>
#include <QString>
#include <memory>

namespace medorin {
class Db;
class IcdIndex;
}

namespace medorin::consult {

struct IcdRow {
    QString code; // MKB
    QString name; // ILLNAME
    QString mkb1, mkb2;
};

class IcdQuery {
public:
    // The name field changed: names holding the text, or beginning with it.
    void searchName(const QString& text, bool atBeginning);
    // The code field changed: codes beginning with the text.
    void searchCode(const QString& text);
    QList<IcdRow> run(Db& db) const;
    // The same through the statements alone (tests and benchmarks compare the two).
    QList<IcdRow> runByStatement(Db& db) const;

private:
    enum class Kind { First20, Name, Code };
    Kind m_kind = Kind::First20;
    QString m_text;
    bool m_atBeginning = false;
    mutable std::shared_ptr<IcdIndex> m_index;
    mutable Db* m_indexDb = nullptr;
};

} // namespace medorin::consult

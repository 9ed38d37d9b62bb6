#pragma once
// Section III of Form 71 ("Сведения о качестве проводимой фармакотерапии") from the statistics rows
// of `ready494`: per line of the form (`mkb_494`/`mkb_short494`), the sums of the counters of the
// rows dated within the period (both ends included) whose category, the part of the code before its
// first ".", belongs to the line. Rows of every user in the database count. The short format lists
// only lines with rows in the period; the full format lists every line, with no sums (empty) where
// there are none. Rows whose category belongs to no line count nowhere.
#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace medorin {
class Db;
}

namespace medorin::consult {

struct Form71Row {
    int numb = 0;
    QString mkbAll;  // "Код по МКБ-10"
    QString text;    // "Наименование отдельных болезней"
    QString mkb494;  // one category of the line
    // kf, pk, p0, s0, p1, s1, p2, s2; empty when the line has no rows in the period
    std::array<std::optional<qint64>, 8> sums;
};

// The rows in ascending line number.
QList<Form71Row> form71(Db& db, const QDate& from, const QDate& to, bool shortFormat);

// "numb;mkb_all;text_;kf;pk;p0;s0;p1;s1;p2;s2", empty sums empty.
QString form71Line(const Form71Row& row);

// The Word document of the result: landscape, margins 40 pt, Times New Roman 10, the title, and a
// table of rows + 5 rows (a numbered heading row repeated on every page, the merged head, then one
// row per result row in its order), written to path (Error(Io) when it cannot be). step() is called
// after each data row.
void writeForm71Document(const QList<Form71Row>& rows, const QString& path, const std::function<void()>& step = {});

} // namespace medorin::consult

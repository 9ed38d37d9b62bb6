#include "abcanalysis.h"
#include "abcsettings.h"
#include "spellingtable.h"

#include "db/cp1251.h"
#include "db/db.h"
#include "db/pipeload.h"
#include "db/rawstatement.h"
#include "db/sqltext.h"
#include "db/workingtable.h"
#include "error.h"
#include "textformat.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace medorin::abcven {

namespace {

// The same definitions as the delivered schema: the analysis recreates what is missing. The money
// columns hold sums up to 10^18 with four decimals.
const QString kItemsTable = QStringLiteral(
    "`abc_vrem` ("
    "`name` VARCHAR(250) NOT NULL, `torg` VARCHAR(250) NOT NULL, `formVip` VARCHAR(250) NOT NULL, "
    "`summa` DECIMAL(22,4) NOT NULL, `ven` VARCHAR(1) NULL, `abc` VARCHAR(1) NULL, "
    "`Depatment` VARCHAR(250) NULL, `otkuda` VARCHAR(250) NULL"
    ") ENGINE=MyISAM DEFAULT CHARSET=cp1251");
const QString kRankedTable = QStringLiteral(
    "`abc_vrem2` ("
    "`id` int(11) NOT NULL AUTO_INCREMENT, `name` varchar(250) NOT NULL, `torg` VARCHAR(250) NOT NULL, "
    "`formVip` VARCHAR(250) NOT NULL, `summa` decimal(22,4) NOT NULL, `ven` varchar(1) DEFAULT NULL, "
    "`abc` varchar(1) DEFAULT NULL, `Depatment` VARCHAR(250) NULL, `otkuda` VARCHAR(250) NULL, "
    "PRIMARY KEY (`id`)"
    ") ENGINE=MyISAM AUTO_INCREMENT=1 DEFAULT CHARSET=cp1251");

QString whereClause(const AnalysisFilter& f) {
    QStringList parts;
    if (f.usePeriod) parts << bindSql(QStringLiteral("`Date_` >= ? AND `Date_` <= ?"), {f.from, f.to});
    if (f.useDepartment) parts << bindSql(QStringLiteral("`Depatment` = ?"), {f.department});
    if (f.useSource) parts << bindSql(QStringLiteral("`otkuda` = ?"), {f.source});
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

const QString kInsertItems = QStringLiteral(
    "INSERT INTO `abc_vrem` (`name`, `torg`, `formVip`, `summa`, `ven`, `abc`, `Depatment`, `otkuda`) ");

// Money and the ungrouped columns, which come from one line of the group. VEN and ABC are cut
// to the one character the working table holds. The money is summed in decimals: a sum of
// floating-point products near 10^15 would lose its kopecks.
const QString kLineColumns = QStringLiteral(
    "IFNULL(SUM(CAST(`Quantity` AS DECIMAL(22,4)) * CAST(`Price_one` AS DECIMAL(22,4))), 0) AS s, LEFT(`VEN`, 1) AS v, LEFT(`ABC`, 1) AS a, "
    "`Depatment` AS d, `otkuda` AS o");

// NULL names join the empty ones so that an item shown with an empty name is one item. A trade
// name or form that the variant does not group by is left empty: no ranking procedure returns it
// (and it would be one arbitrary line's), while carrying it costs a third of the grouping time.
// The names themselves stay the key: grouping on a 64-bit CRC of their collation weights was no
// faster (folding each line costs what the key comparisons save) and could merge two drugs, and
// fetching the lines to aggregate here costs more than the server's grouping.
QString itemStatement(Variant variant, const QString& where) {
    const QString mnn = QStringLiteral("IFNULL(`Name_MNN`, '') AS n");
    const QString torg = variant == Variant::Mnn ? QStringLiteral("'' AS t") : QStringLiteral("IFNULL(`Name_torg`, '') AS t");
    // As VARCHAR: a TEXT column would push the grouping to a temporary table on disk.
    const QString form = variant != Variant::Form ? QStringLiteral("'' AS f")
                                                  : QStringLiteral("IFNULL(CAST(`Lek_forma` AS CHAR(250)), '') AS f");
    const QString group = variant == Variant::Mnn    ? QStringLiteral("n")
                          : variant == Variant::Torg ? QStringLiteral("n, t")
                                                     : QStringLiteral("n, t, f");
    return kInsertItems + QStringLiteral("SELECT ") + mnn + QStringLiteral(", ") + torg + QStringLiteral(", ") + form +
           QStringLiteral(", ") + kLineColumns + QStringLiteral(" FROM `abc_ven`") + where + QStringLiteral(" GROUP BY ") +
           group + QStringLiteral(" ORDER BY s DESC");
}

QString atxStatement(int prefix, const QString& dataKey2, const QString& where) {
    // Lines are grouped before the classifier is joined: the join then runs once per group, and a
    // code listed twice in the classifier cannot count its lines twice.
    QString classifier;
    if (prefix == 7) {
        classifier = QStringLiteral("SELECT `c`, MIN(`name`) AS `name` FROM `atx_c` GROUP BY `c`");
    } else {
        classifier = bindSql(QStringLiteral("SELECT TRIM(CAST(DECODE(`c`, ?) AS CHAR CHARACTER SET cp1251)) AS `c`, "
                                            "MIN(TRIM(CAST(DECODE(`name`, ?) AS CHAR CHARACTER SET cp1251))) AS `name` "
                                            "FROM `atx_c7_2` GROUP BY 1"),
                             {dataKey2, dataKey2});
    }
    return kInsertItems +
           QStringLiteral("SELECT g.n, IFNULL(k.`name`, ''), '', g.s, g.v, g.a, g.d, g.o FROM "
                          "(SELECT IFNULL(LEFT(TRIM(`Dopolnit`), ") +
           QString::number(prefix) + QStringLiteral("), '') AS n, ") + kLineColumns + QStringLiteral(" FROM `abc_ven`") +
           where + QStringLiteral(" GROUP BY n) g LEFT JOIN (") + classifier +
           QStringLiteral(") k ON k.`c` = g.n ORDER BY g.s DESC");
}

const QRegularExpression& decimalPattern() {
    static const QRegularExpression re(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return re;
}

// A value the server gave as a decimal goes back in as that text, which the column reads exactly.
SqlValue decimalValue(const QString& text) {
    if (!decimalPattern().match(text).hasMatch())
        throw Error(ErrorCode::Database, QStringLiteral("Процедура ранжирования вернула не число"), text);
    return text;
}

SqlValue nullableValue(const Row& row, int column, const QString& text) {
    return row.isNull(column) ? SqlValue(nullptr) : SqlValue(text);
}

// Column positions in the rows of abc1 / abc2 / abc3.
struct ProcedureColumns {
    int torg = -1, formVip = -1, summa, ven, depatment, otkuda, flagA, flagC;
};

ProcedureColumns procedureColumns(Variant variant) {
    switch (variant) {
    case Variant::Mnn: return {-1, -1, 1, 2, 4, 5, 7, 8};
    case Variant::Form: return {1, 2, 3, 4, 6, 7, 9, 10};
    case Variant::Torg:
    case Variant::Atx: break;
    }
    return {1, -1, 2, 3, 5, 6, 8, 9};
}

// Ranks are written out (1, 2, 3 … in the procedure's order, as an auto-increment from an
// emptied table would give them) so that the rows returned are the stored rows.
std::vector<ResultRow> storeRanked(Db& db, Variant variant, const ResultSet& ranked, int rowsPerInsert) {
    const ProcedureColumns c = procedureColumns(variant);
    const QString head = QStringLiteral(
        "INSERT INTO `abc_vrem2` (`id`, `name`, `torg`, `formVip`, `summa`, `ven`, `abc`, `Depatment`, `otkuda`) "
        "VALUES ");
    std::vector<ResultRow> rows;
    rows.reserve(size_t(ranked.size()));
    QString sql;
    int inBatch = 0;
    for (const Row& r : ranked) {
        if (r.size() <= c.flagC)
            throw Error(ErrorCode::Database, QStringLiteral("Процедура ранжирования вернула неполную строку"),
                        rankingProcedure(variant));
        ResultRow row{qint64(rows.size() + 1),
                      r.text(0),
                      c.torg < 0 ? QString() : r.text(c.torg),
                      c.formVip < 0 ? QString() : r.text(c.formVip),
                      r.text(c.summa),
                      r.text(c.ven),
                      classFromFlags(r.text(c.flagA), r.text(c.flagC)),
                      r.text(c.depatment),
                      r.text(c.otkuda)};
        sql += inBatch == 0 ? head : QStringLiteral(",");
        sql += bindSql(QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {row.id, row.name, row.torg, row.formVip, decimalValue(row.summa), nullableValue(r, c.ven, row.ven),
                        row.abc, nullableValue(r, c.depatment, row.depatment), nullableValue(r, c.otkuda, row.otkuda)});
        rows.push_back(std::move(row));
        if (++inBatch >= rowsPerInsert) {
            db.exec(sql);
            sql.clear();
            inBatch = 0;
        }
    }
    if (inBatch > 0) db.exec(sql);
    return rows;
}

// ---- The analysis in one pass over the lines ----------------------------------------------
// The server's grouping of 10^6 lines into a temporary table costs several scans; here the lines
// are read once, over the binary protocol (turning 2·10^6 doubles into text and decimals cost
// the server more than the grouping), and summed in this process. Each line's money is what the
// SQL path sums: the product of Quantity and Price_one, each as CAST(… AS DECIMAL(22,4)) makes it,
// added up exactly in 128-bit integers of 10^-8 and rounded half away from zero to the four
// decimals of the working tables.
// Names are grouped and ordered by the weights of the columns' collation, read from the server,
// so that what the server would take for one item (case, trailing blanks) stays one item. What
// this cannot reproduce (a collation that is not one byte per letter, money beyond the working
// tables' range) returns nothing, and the analysis takes the SQL path.

using Money = __int128;          // exact sums; 10^-8 while summing lines, 10^-4 once rounded
constexpr int kMaxName = 250;    // the working tables' VARCHAR(250)
const Money kTableLimit = Money(1000000000000000000LL) * 10000; // DECIMAL(22,4): |x| < 10^18

struct Collation {
    std::array<unsigned char, 256> weight{};
};

// The weight of every byte under the collation shared by the grouped columns of abc_ven, or
// nothing when they differ or the collation does not weigh one byte as one byte.
std::optional<Collation> lineCollation(Db& db) {
    const ResultSet names = db.query(QStringLiteral(
        "SELECT DISTINCT COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_NAME = 'abc_ven' AND COLUMN_NAME IN ('Name_MNN', 'Name_torg', 'Lek_forma', 'Dopolnit')"));
    if (names.size() != 1) return std::nullopt;
    const QString name = names[0].text(0);
    if (!QRegularExpression(QStringLiteral("^cp1251_[a-z0-9_]+$")).match(name).hasMatch()) return std::nullopt;
    QString all;
    for (int b = 0; b < 256; ++b) all += QStringLiteral("%1").arg(b, 2, 16, QChar(u'0'));
    // The collation's name is checked above and is no user's text.
    const QByteArray hex = db.scalar(QStringLiteral("SELECT HEX(WEIGHT_STRING(_cp1251 X'") + all +
                                     QStringLiteral("' COLLATE ") + name + QStringLiteral("))"))
                               .toLatin1();
    const QByteArray weights = QByteArray::fromHex(hex);
    if (weights.size() != 256) return std::nullopt;
    Collation c;
    for (int b = 0; b < 256; ++b) c.weight[size_t(b)] = static_cast<unsigned char>(weights[b]);
    return c;
}

// The weights of a cell, trailing blanks dropped (the collation pads with blanks).
void appendWeights(std::string& out, const Collation& c, const char* p, size_t n) {
    while (n > 0 && p[n - 1] == ' ') --n;
    for (size_t i = 0; i < n; ++i) out += char(c.weight[static_cast<unsigned char>(p[i])]);
}

// Compares two weight strings as the collation compares its texts: the shorter one padded with
// blanks.
int compareWeights(const std::string& a, const std::string& b, unsigned char blank) {
    const size_t common = std::min(a.size(), b.size());
    if (const int c = std::memcmp(a.data(), b.data(), common)) return c;
    const std::string& longer = a.size() > b.size() ? a : b;
    for (size_t i = common; i < longer.size(); ++i) {
        const unsigned char w = static_cast<unsigned char>(longer[i]);
        if (w != blank) return (w < blank) == (&longer == &a) ? -1 : 1;
    }
    return 0;
}

// Most money has at most four decimals and is well inside 15 significant digits: then the nearest
// double to r / 10^4 being x means r / 10^4 is x's shortest text (two different decimals of 15
// digits never read as the same double), whichever way r was found. |r| < 10^15 < 2^50.
bool fourDecimalsAtMost(double x, long long& units) {
    if (!(std::abs(x) < 1e11)) return false;
    units = static_cast<long long>(x * 10000.0 + (x < 0 ? -0.5 : 0.5));
    return double(units) / 10000.0 == x;
}

// A stored DOUBLE as the server's CAST(x AS DECIMAL(22,4)) gives it, in units of 10^-4: the
// shortest decimal text that reads back as x, rounded half away from zero on its fifth decimal.
// Nothing for |x| >= 10^18, which the cast would clip.
std::optional<Money> castToFourDecimals(double x) {
    if (long long units; fourDecimalsAtMost(x, units)) return Money(units);
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
    if (ec != std::errc()) return std::nullopt;
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative) ++p;
    std::string digits;
    int point = -1, exponent = 0;
    for (; p < end; ++p) {
        if (*p == '.') point = int(digits.size());
        else if (*p == 'e' || *p == 'E') {
            exponent = std::atoi(p + 1);
            break;
        } else digits += *p;
    }
    // value = 0.digits × 10^whole
    const int whole = (point < 0 ? int(digits.size()) : point) + exponent;
    if (whole > 18) return std::nullopt;
    const int kept = whole + 4; // digits of value × 10^4 before its point
    Money v = 0;
    for (int i = 0; i < kept; ++i) v = v * 10 + (i < int(digits.size()) ? digits[size_t(i)] - '0' : 0);
    if (kept >= 0 && kept < int(digits.size()) && digits[size_t(kept)] >= '5') ++v;
    return negative ? -v : v;
}

Money roundToFour(Money units8) {
    Money q = units8 / 10000;
    const Money r = units8 % 10000;
    if (r >= 5000) ++q;
    else if (r <= -5000) --q;
    return q;
}

std::string moneyDigits(Money units4) {
    const bool negative = units4 < 0;
    Money v = negative ? -units4 : units4;
    char buf[64];
    int pos = 63;
    buf[pos] = 0;
    for (int digits = 0; digits < 5 || v > 0; ++digits) {
        if (digits == 4) buf[--pos] = '.';
        buf[--pos] = char('0' + int(v % 10));
        v /= 10;
    }
    if (negative) buf[--pos] = '-';
    return std::string(buf + pos);
}

using Cell = std::optional<std::string>;

struct Item {
    std::string name, torg, form;      // as the first line of the item spells them
    std::string wName, wTorg, wForm;   // their weights
    Money sum = 0;                     // 10^-8, then 10^-4
    Cell ven, lineAbc, department, source; // from the item's first line
    double line = 0;                   // that line's `Auto`, when they are read after the sums
};

QString textOf(const std::string& s) { return cp1251::decode(s.data(), qsizetype(s.size())); }

// The ATX classifier by the weights of its codes: the group name of a code prefix.
std::unordered_map<std::string, std::string> classifierNames(Db& db, const Collation& c, int prefix, const QString& dataKey2) {
    const QString sql =
        prefix == 7 ? QStringLiteral("SELECT `c`, MIN(`name`) FROM `atx_c` GROUP BY `c`")
                    : bindSql(QStringLiteral("SELECT TRIM(CAST(DECODE(`c`, ?) AS CHAR CHARACTER SET cp1251)) AS `c`, "
                                             "MIN(TRIM(CAST(DECODE(`name`, ?) AS CHAR CHARACTER SET cp1251))) "
                                             "FROM `atx_c7_2` GROUP BY 1"),
                              {dataKey2, dataKey2});
    std::unordered_map<std::string, std::string> names;
    std::string key;
    db.stream(sql, [&](const char* const* cells, const unsigned long* lengths, unsigned) {
        if (!cells[0]) return; // NULL joins nothing
        key.clear();
        appendWeights(key, c, cells[0], lengths[0]);
        names.emplace(key, cells[1] ? std::string(cells[1], lengths[1]) : std::string());
    });
    return names;
}

// LEFT(TRIM(x), n) of a cell as the server gives it, NULL as empty; nothing when the cell was cut
// before the prefix could be told.
std::optional<std::pair<const char*, size_t>> trimmedPrefix(const Db::Cell& c, size_t n) {
    if (c.null) return std::pair<const char*, size_t>(nullptr, 0);
    size_t from = 0, to = c.length;
    while (from < to && c.text[from] == ' ') ++from;
    if (c.cut) {
        // The trailing blanks dropped by TRIM lie beyond the cut: the prefix is known only when
        // it ends inside what came and something other than a blank follows it there.
        if (from + n >= to || std::all_of(c.text + from + n, c.text + to, [](char ch) { return ch == ' '; }))
            return std::nullopt;
        return std::pair(c.text + from, n);
    }
    while (to > from && c.text[to - 1] == ' ') --to;
    return std::pair(c.text + from, std::min(n, to - from));
}

// The lines of the request's variant, read once; nothing when the sums leave the working tables'
// range or the collation cannot be followed here.
std::optional<std::vector<Item>> aggregateLines(Db& db, const QString& dataKey2, const AnalysisRequest& request) {
    const std::optional<Collation> collation = lineCollation(db);
    if (!collation) return std::nullopt;
    const Collation& coll = *collation;
    const Variant variant = request.variant;
    const int prefix = variant == Variant::Atx ? atxPrefixLength(request.atxLevel) : 0;
    // Key columns first: name, then torg and form as the variant groups by them. Every column comes
    // as stored, cut here: a function on it costs the server more per line than the transfer.
    const int keys = variant == Variant::Torg ? 2 : variant == Variant::Form ? 3 : 1;
    const QString keyColumn = prefix ? QStringLiteral("`Dopolnit`") : QStringLiteral("`Name_MNN`");
    QString columns = keyColumn;
    if (keys >= 2) columns += QStringLiteral(", `Name_torg`");
    if (keys >= 3) columns += QStringLiteral(", `Lek_forma`");
    // The columns an item takes from its first line cost the transfer of four cells on every line.
    // INN and ATX items are few (thousands at most): their first lines are read afterwards by
    // their keys, and the lines bring only `Auto`.
    const bool afterwards = keys == 1;
    const QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(", `Quantity`, `Price_one`, ") +
                        (afterwards ? QStringLiteral("`Auto`") : QStringLiteral("`VEN`, `ABC`, `Depatment`, `otkuda`")) +
                        QStringLiteral(" FROM `abc_ven`") + whereClause(request.filter);
    const unsigned long maxText = prefix ? 65535 : kMaxName;

    std::vector<Item> items;
    SpellingTable bySpelling(keys); // also sums the lines of each spelling
    std::unordered_map<std::string, std::uint32_t> byWeight; // the key cells as the collation sees them
    std::string weights;
    bool fits = true;
    // VEN and ABC keep the one letter of the working columns.
    const auto cellOf = [](const Db::Cell& c, unsigned long limit) {
        return c.null ? Cell() : Cell(std::string(c.text, std::min(c.length, limit)));
    };
    // Text cells come cut to the working column's 250 characters, as the server groups them; an
    // ATX code whole (a TEXT column's most), as its prefix is taken after the blanks around it.
    const auto keyOf = [&](const Db::Cell* line, Db::Cell& atxKey) -> const Db::Cell* {
        if (!prefix) return line;
        const auto code = trimmedPrefix(line[0], size_t(prefix));
        if (!code) return nullptr;
        atxKey.null = false;
        atxKey.text = code->first;
        atxKey.length = static_cast<unsigned long>(code->second);
        return &atxKey;
    };
    const auto takeFirstLine = [&](Item& item, const Db::Cell* meta) {
        item.ven = cellOf(meta[0], 1);
        item.lineAbc = cellOf(meta[1], 1);
        item.department = cellOf(meta[2], kMaxName);
        item.source = cellOf(meta[3], kMaxName);
    };
    db.streamBinary(sql, maxText, [&](const Db::Cell* line, unsigned) {
        if (!fits) return;
        Db::Cell atxKey;
        const Db::Cell* cells = keyOf(line, atxKey);
        if (!cells) {
            fits = false;
            return;
        }
        const std::uint64_t hash = SpellingTable::hashOf(cells, keys);
        std::uint32_t entry = 0;
        if (bySpelling.find(cells, hash, &entry) == SpellingTable::kNone) {
            Item item;
            std::string* parts[3] = {&item.name, &item.torg, &item.form};
            std::string* partWeights[3] = {&item.wName, &item.wTorg, &item.wForm};
            weights.clear();
            for (int k = 0; k < keys; ++k) {
                if (!cells[k].null) parts[k]->assign(cells[k].text, cells[k].length);
                appendWeights(*partWeights[k], coll, parts[k]->data(), parts[k]->size());
                const quint32 n = quint32(partWeights[k]->size());
                weights.append(reinterpret_cast<const char*>(&n), sizeof n);
                weights += *partWeights[k];
            }
            auto group = byWeight.find(weights);
            if (group == byWeight.end()) {
                if (afterwards) item.line = line[keys + 2].number;
                else takeFirstLine(item, line + keys + 2);
                group = byWeight.emplace(weights, std::uint32_t(items.size())).first;
                items.push_back(std::move(item));
            }
            if (!bySpelling.insert(cells, hash, group->second, &entry)) {
                fits = false;
                return;
            }
        }
        const Db::Cell &quantity = line[keys], &price = line[keys + 1];
        if (quantity.null || price.null) return; // no money, as NULL in a SUM
        Money product;
        long long q4, p4;
        if (fourDecimalsAtMost(quantity.number, q4) && fourDecimalsAtMost(price.number, p4)) {
            product = Money(q4) * p4; // below 2^100: no overflow
        } else {
            const std::optional<Money> q = castToFourDecimals(quantity.number), p = castToFourDecimals(price.number);
            if (!q || !p || __builtin_mul_overflow(*q, *p, &product)) {
                fits = false;
                return;
            }
        }
        if (!bySpelling.add(entry, product)) fits = false;
    });
    if (!fits) return std::nullopt;
    // The spellings the collation takes for one item add up to its sum.
    bySpelling.forEach([&](std::uint32_t item, Money sum) {
        if (__builtin_add_overflow(items[item].sum, sum, &items[item].sum)) fits = false;
    });
    if (!fits) return std::nullopt;
    if (afterwards) {
        // A line changed or deleted since (another workstation at work) no longer speaks for its
        // item: the analysis is then left to the server.
        std::unordered_map<double, Item*> byLine;
        for (Item& item : items) byLine.emplace(item.line, &item);
        constexpr size_t kChunk = 1000;
        size_t matched = 0;
        for (size_t first = 0; first < items.size(); first += kChunk) {
            QList<SqlValue> lines;
            QString marks;
            for (size_t n = first; n < std::min(items.size(), first + kChunk); ++n) {
                lines << qint64(items[n].line);
                marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
            }
            db.streamBinary(bindSql(QStringLiteral("SELECT `Auto`, ") + keyColumn +
                                        QStringLiteral(", `VEN`, `ABC`, `Depatment`, `otkuda` FROM `abc_ven` WHERE `Auto` IN (") +
                                        marks + u')',
                                    lines),
                            maxText, [&](const Db::Cell* line, unsigned) {
                                const auto found = byLine.find(line[0].number);
                                if (found == byLine.end()) return;
                                Item& item = *found->second;
                                Db::Cell atxKey;
                                const Db::Cell* key = keyOf(line + 1, atxKey);
                                const unsigned long length = !key || key->null ? 0 : key->length;
                                if (!key || length != item.name.size() ||
                                    (length && std::memcmp(key->text, item.name.data(), length) != 0))
                                    return;
                                takeFirstLine(item, line + 2);
                                ++matched;
                            });
        }
        if (matched != items.size()) return std::nullopt;
    }
    for (Item& item : items) {
        item.sum = roundToFour(item.sum);
        if (item.sum >= kTableLimit || item.sum <= -kTableLimit) return std::nullopt;
    }
    if (prefix) {
        const auto names = classifierNames(db, coll, prefix, dataKey2);
        for (Item& item : items) {
            const auto n = names.find(item.wName);
            item.torg = n == names.end() ? std::string() : n->second.substr(0, kMaxName);
            item.wTorg.clear();
            appendWeights(item.wTorg, coll, item.torg.data(), item.torg.size());
        }
    }
    // Rank order: money, largest first, then the names as the collation orders them.
    // Positions are sorted, not the items: moving 10^5 items of six strings costs more than the
    // comparisons.
    const unsigned char blank = coll.weight[' '];
    std::vector<std::uint32_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
    std::sort(order.begin(), order.end(), [&items, blank](std::uint32_t x, std::uint32_t y) {
        const Item &a = items[x], &b = items[y];
        if (a.sum != b.sum) return a.sum > b.sum;
        if (const int c = compareWeights(a.wName, b.wName, blank)) return c < 0;
        if (const int c = compareWeights(a.wTorg, b.wTorg, blank)) return c < 0;
        return compareWeights(a.wForm, b.wForm, blank) < 0;
    });
    std::vector<Item> ranked;
    ranked.reserve(items.size());
    for (const std::uint32_t i : order) ranked.push_back(std::move(items[i]));
    items = std::move(ranked);
    return items;
}

// The rows of a working table written by one statement prepared for `rows` rows of `columns`
// values: the values go over the binary protocol, not through the server's parser.
QString boundInsert(const QString& head, int columns, size_t rows) {
    QString row = QStringLiteral("(?");
    for (int c = 1; c < columns; ++c) row += QStringLiteral(", ?");
    row += u')';
    QString sql = head + row;
    for (size_t r = 1; r < rows; ++r) sql += u',' + row;
    return sql;
}

BoundValue bound(const std::string& s) { return {s.data(), static_cast<unsigned long>(s.size())}; }
BoundValue bound(const Cell& c) { return c ? bound(*c) : BoundValue{}; }

// Writes the ranked items into abc_vrem and abc_vrem2 (emptied before) and returns the rows as
// stored. The classes follow the ranking procedures' rule to the letter: A while the money above
// the item is under 85 % of the total, B while under 95 %, C from there; none where only the first
// holds (a negative total), as classFromFlags says of those flags.
// The embedded server loads them from a file of its own folder (a third of what bound rows cost
// it); a MariaDB server gets bound multi-row INSERTs.
std::vector<ResultRow> storeItems(Db& db, const std::vector<Item>& items) {
    constexpr size_t kChunk = 1000;
    Money total = 0;
    for (const Item& i : items) total += i.sum;
    std::vector<ResultRow> rows;
    rows.reserve(items.size());
    const QString itemsHead = kInsertItems + QStringLiteral("VALUES ");
    const QString rankedHead = QStringLiteral(
        "INSERT INTO `abc_vrem2` (`id`, `name`, `torg`, `formVip`, `summa`, `ven`, `abc`, `Depatment`, `otkuda`) "
        "VALUES ");
    // The lines' ABC column is not written by the program: without it an item of abc_vrem is its
    // row of abc_vrem2 less rank and class, copied by the server instead of sent a second time.
    const bool copyItems = std::none_of(items.begin(), items.end(), [](const Item& i) { return i.lineAbc.has_value(); });
    // Each item once as rank, name, torg, form, money, VEN, class, department, source, the ABC
    // letter of its first line: abc_vrem2 takes the first nine, abc_vrem all but rank and class.
    std::unique_ptr<FileLoad> file = PipeLoad::available(db) ? std::make_unique<FileLoad>(10) : nullptr;
    std::unique_ptr<BoundStatement> fullItems, fullRanked; // made once for the chunks of kChunk rows
    static const std::string classes[] = {"A", "B", "C", ""};
    std::vector<std::string> ids, sums;
    std::vector<BoundValue> itemValues, rankedValues;
    Money above = 0;
    for (size_t first = 0; first < items.size(); first += kChunk) {
        const size_t count = std::min(kChunk, items.size() - first);
        ids.clear();
        sums.clear();
        itemValues.clear();
        rankedValues.clear();
        for (size_t n = first; n < first + count; ++n) {
            ids.push_back(std::to_string(n + 1));
            sums.push_back(moneyDigits(items[n].sum));
        }
        for (size_t n = first; n < first + count; ++n) {
            const Item& i = items[n];
            const std::string& sum = sums[n - first];
            const bool a = above * 100 < total * 85, b = above * 100 < total * 95;
            above += i.sum;
            const std::string& abc = classes[a ? (b ? 0 : 3) : b ? 1 : 2];
            const std::initializer_list<BoundValue> item = {bound(ids[n - first]), bound(i.name), bound(i.torg),
                                                            bound(i.form), bound(sum), bound(i.ven), bound(abc),
                                                            bound(i.department), bound(i.source), bound(i.lineAbc)};
            if (file) {
                for (const BoundValue& v : item) {
                    if (v.data) file->addEncoded(QByteArrayView(v.data, qsizetype(v.length)));
                    else file->addNull();
                }
                file->endRow();
            } else {
                const BoundValue* v = item.begin();
                rankedValues.insert(rankedValues.end(), v, v + 9);
                if (!copyItems)
                    itemValues.insert(itemValues.end(), {v[1], v[2], v[3], v[4], v[5], v[9], v[7], v[8]});
            }
            rows.push_back({qint64(n + 1), textOf(i.name), textOf(i.torg), textOf(i.form), QString::fromLatin1(sum),
                            i.ven ? textOf(*i.ven) : QString(), QString::fromLatin1(abc),
                            i.department ? textOf(*i.department) : QString(), i.source ? textOf(*i.source) : QString()});
        }
        if (file) continue;
        if (count == kChunk) {
            if (!fullRanked) {
                fullRanked = std::make_unique<BoundStatement>(db, boundInsert(rankedHead, 9, kChunk));
                if (!copyItems) fullItems = std::make_unique<BoundStatement>(db, boundInsert(itemsHead, 8, kChunk));
            }
            fullRanked->run(rankedValues);
            if (!copyItems) fullItems->run(itemValues);
        } else {
            BoundStatement(db, boundInsert(rankedHead, 9, count)).run(rankedValues);
            if (!copyItems) BoundStatement(db, boundInsert(itemsHead, 8, count)).run(itemValues);
        }
    }
    if (file && !items.empty()) {
        file->loadInto(db, QStringLiteral("`abc_vrem2`"),
                       {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("torg"), QStringLiteral("formVip"),
                        QStringLiteral("summa"), QStringLiteral("ven"), QStringLiteral("abc"), QStringLiteral("Depatment"),
                        QStringLiteral("otkuda"), QString()});
        if (!copyItems)
            file->loadInto(db, QStringLiteral("`abc_vrem`"),
                           {QString(), QStringLiteral("name"), QStringLiteral("torg"), QStringLiteral("formVip"),
                            QStringLiteral("summa"), QStringLiteral("ven"), QString(), QStringLiteral("Depatment"),
                            QStringLiteral("otkuda"), QStringLiteral("abc")});
    }
    // In the order the table is read: the ranking procedures order abc_vrem by all its key
    // columns themselves, and sorting it by id here cost a sort and a read by position a row.
    if (copyItems)
        db.exec(kInsertItems + QStringLiteral("SELECT `name`, `torg`, `formVip`, `summa`, `ven`, NULL, `Depatment`, `otkuda` "
                                              "FROM `abc_vrem2`"));
    return rows;
}

} // namespace

QStringList atxLevelTitles() {
    return {QStringLiteral("1-й уровень (анатомический орган или система органов)"),
            QStringLiteral("2-й уровень (основные терапевтические /фармакологические группы)"),
            QStringLiteral("3-й уровень (терапевтические/фармакологические группы)"),
            QStringLiteral("4-й уровень (терапевтические/фармакологические/основные химические группы)"),
            QStringLiteral("5-й уровень (химическая структура)")};
}

int atxPrefixLength(int level) {
    static constexpr int lengths[] = {1, 3, 4, 5, 7};
    return level >= 1 && level <= 5 ? lengths[level - 1] : 0;
}

QString rankingProcedure(Variant variant) {
    switch (variant) {
    case Variant::Mnn: return QStringLiteral("abc1");
    case Variant::Form: return QStringLiteral("abc3");
    case Variant::Torg:
    case Variant::Atx: break;
    }
    return QStringLiteral("abc2");
}

QString classFromFlags(const QString& abc1, const QString& abc1_1) {
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    if (abc1 == a && abc1_1 == b) return QStringLiteral("A");
    if (abc1 == b && abc1_1 == b) return QStringLiteral("B");
    if (abc1 == b && abc1_1 == c) return QStringLiteral("C");
    return {};
}

QStringList departmentChoices(Db& db) { return departmentNames(db) << kNoDepartment; }

QStringList sourceChoices(Db& db) { return sourceNames(db); }

namespace {

void checkRequest(const AnalysisRequest& request) {
    if (request.variant == Variant::Atx && atxPrefixLength(request.atxLevel) == 0)
        throw Error(ErrorCode::BadInput, kChooseAtxLevel);
    if (request.filter.usePeriod && (!request.filter.from.isValid() || !request.filter.to.isValid()))
        throw Error(ErrorCode::BadInput, QStringLiteral("Укажите обе даты периода"));
}

// The working tables made when missing and emptied.
void emptyWorkingTables(Db& db) {
    // Grouping 10^6 lines needs a temporary table larger than the server's 16 MB default (kept in
    // memory it groups about twice as fast), and ranking 10^5 items a sort buffer larger than 2 MB.
    db.exec(workingTableStatement(db, kItemsTable));
    db.exec(workingTableStatement(db, kRankedTable));
    db.exec(QStringLiteral("TRUNCATE TABLE `abc_vrem`"));
    db.exec(QStringLiteral("TRUNCATE TABLE `abc_vrem2`"));
    db.exec(QStringLiteral("SET SESSION tmp_table_size = 134217728, max_heap_table_size = 134217728, "
                           "sort_buffer_size = 33554432"));
}

} // namespace

void fillItems(Db& db, const QString& dataKey2, const AnalysisRequest& request) {
    checkRequest(request);
    emptyWorkingTables(db);
    const QString where = whereClause(request.filter);
    db.exec(request.variant == Variant::Atx ? atxStatement(atxPrefixLength(request.atxLevel), dataKey2, where)
                                            : itemStatement(request.variant, where));
}

std::vector<ResultRow> rankItems(Db& db, Variant variant, int rowsPerInsert) {
    const ResultSet ranked = db.query(QStringLiteral("call ") + rankingProcedure(variant) + u';');
    return storeRanked(db, variant, ranked, std::max(1, rowsPerInsert));
}

std::vector<ResultRow> runAnalysisInServer(Db& db, const QString& dataKey2, const AnalysisRequest& request) {
    fillItems(db, dataKey2, request);
    // A result of 10^5 items takes ~100 statements, each far below the packet limit.
    return rankItems(db, request.variant, 1000);
}

std::optional<std::vector<ResultRow>> runAnalysisOnePass(Db& db, const QString& dataKey2, const AnalysisRequest& request) {
    checkRequest(request);
    const std::optional<std::vector<Item>> items = aggregateLines(db, dataKey2, request);
    if (!items) return std::nullopt;
    emptyWorkingTables(db);
    return storeItems(db, *items);
}

std::vector<ResultRow> runAnalysis(Db& db, const QString& dataKey2, const AnalysisRequest& request) {
    if (std::optional<std::vector<ResultRow>> rows = runAnalysisOnePass(db, dataKey2, request)) return std::move(*rows);
    return runAnalysisInServer(db, dataKey2, request);
}

std::vector<ResultRow> readResult(Db& db) {
    const ResultSet rs = db.query(QStringLiteral(
        "SELECT `id`, `name`, `torg`, `formVip`, `summa`, `ven`, `abc`, `Depatment`, `otkuda` FROM `abc_vrem2` "
        "ORDER BY `id`"));
    std::vector<ResultRow> rows;
    rows.reserve(size_t(rs.size()));
    for (const Row& r : rs)
        rows.push_back({r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4), r.text(5), r.text(6), r.text(7),
                        r.text(8)});
    return rows;
}

QString moneyText(double value) {
    const QString fixed = formatFixed(std::abs(value), 2);
    const QChar sep = decimalSeparator();
    const qsizetype point = fixed.indexOf(sep);
    QString whole = point < 0 ? fixed : fixed.left(point);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QChar(0x00A0));
    QString out = (value < 0 && fixed != formatFixed(0, 2) ? QStringLiteral("-") : QString()) + whole;
    if (point >= 0) out += fixed.mid(point);
    return out + QStringLiteral(" \u20BD");
}

QString decimalTwoPlaces(const QString& decimal) {
    QString text = decimal.trimmed();
    const bool negative = text.startsWith(u'-');
    if (negative) text.remove(0, 1);
    // Compiled once: a report or a listing formats every row's money through here.
    static const QRegularExpression number(QStringLiteral("^[0-9]*(\\.[0-9]*)?$"));
    static const QRegularExpression nonZero(QStringLiteral("[1-9]"));
    if (!number.match(text).hasMatch() || text.isEmpty() ||
        text == QStringLiteral("."))
        throw Error(ErrorCode::BadInput, QStringLiteral("Не число"), decimal);
    qsizetype point = text.indexOf(u'.');
    QString whole = point < 0 ? text : text.left(point);
    QString frac = point < 0 ? QString() : text.mid(point + 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    const bool up = frac.size() > 2 && frac.at(2) >= u'5';
    frac = (frac + QStringLiteral("00")).left(2);
    QString digits = whole + frac;
    if (up) {
        qsizetype i = digits.size() - 1;
        while (i >= 0 && digits.at(i) == u'9') digits[i--] = u'0';
        if (i < 0) digits.prepend(u'1');
        else digits[i] = QChar(digits.at(i).unicode() + 1);
    }
    QString out = digits.left(digits.size() - 2) + u'.' + digits.right(2);
    const bool zero = !out.contains(nonZero);
    return (negative && !zero ? QStringLiteral("-") : QString()) + out;
}

} // namespace medorin::abcven

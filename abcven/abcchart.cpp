#include "abcven/abcchart.h"

namespace medorin::abcven {

namespace {
int index(const QString& value, const char* letters) {
    const QString v = value.trimmed().toUpper();
    for (int i = 0; i < 3; ++i)
        if (v == QLatin1Char(letters[i])) return i;
    return -1;
}
} // namespace

std::vector<ParetoPoint> paretoPoints(const std::vector<ResultRow>& rows) {
    double total = 0;
    for (const ResultRow& r : rows) total += r.summaValue();
    std::vector<ParetoPoint> out;
    out.reserve(rows.size());
    double running = 0;
    for (const ResultRow& r : rows) {
        running += r.summaValue();
        QStringList parts{r.name};
        if (!r.torg.isEmpty()) parts << r.torg;
        if (!r.formVip.isEmpty()) parts << r.formVip;
        out.push_back({parts.join(QStringLiteral(", ")), r.summaValue(), total > 0 ? running * 100 / total : 0,
                       index(r.abc, "ABC")});
    }
    return out;
}

CrossMoney crossMoney(const std::vector<ResultRow>& rows) {
    CrossMoney m;
    m.counts = crossCounts(rows);
    for (const ResultRow& r : rows) {
        const int a = index(r.abc, "ABC"), v = index(r.ven, "VEN");
        if (a < 0 || v < 0) continue;
        m.money[size_t(a)][size_t(v)] += r.summaValue();
        m.total += r.summaValue();
    }
    return m;
}

} // namespace medorin::abcven

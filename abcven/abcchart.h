#pragma once
// What the analysis charts show of a result: the Pareto curve (items by money, the cumulative
// share of the total) and the ABC × VEN matrix (counts and money share per cell).
#include "abcven/abcreport.h"

#include <array>
#include <vector>

namespace medorin::abcven {

struct ParetoPoint {
    QString label;     // the item's name (with trade name / form when the tab has them)
    double money = 0;
    double cumulative = 0; // % of the total up to and including this item
    int abcClass = -1;     // 0 A, 1 B, 2 C, -1 other
};
std::vector<ParetoPoint> paretoPoints(const std::vector<ResultRow>& rows);

struct CrossMoney {
    CrossCounts counts;
    std::array<std::array<double, 3>, 3> money{}; // class × category
    double total = 0;                             // money of the counted rows
    double share(int abc, int ven) const { return total > 0 ? money[size_t(abc)][size_t(ven)] * 100 / total : 0; }
};
CrossMoney crossMoney(const std::vector<ResultRow>& rows);

} // namespace medorin::abcven

#include "reference/creatinineclearance.h"
#include "db/db.h"
#include "textformat.h"

#include <cmath>

namespace medorin {

std::optional<double> creatinineClearance(const QString& weight, const QString& age, const QString& creatinine,
                                          Sex sex) {
    const auto w = parseTypedNumber(weight);
    const auto a = parseTypedNumber(age);
    const auto cr = parseTypedNumber(creatinine);
    if (!w || !a || !cr || *cr == 0) return std::nullopt;
    double value = 88.0 * (140.0 - *a) * *w / (72.0 * *cr);
    if (sex == Sex::Female) value *= 0.85;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<QString> creatinineClearanceText(Db& db, const QString& weight, const QString& age,
                                               const QString& creatinine, Sex sex) {
    const auto value = creatinineClearance(weight, age, creatinine, sex);
    if (!value) return std::nullopt;
    const QString rounded = db.scalar(QStringLiteral("SELECT ROUND(?*100)/100"), {*value});
    bool ok = false;
    const double r = rounded.toDouble(&ok);
    if (!ok) return std::nullopt;
    return formatNumber(r) + QStringLiteral(" мл/мин");
}

} // namespace medorin

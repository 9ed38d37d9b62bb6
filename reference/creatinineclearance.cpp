#include "reference/creatinineclearance.h"
#include "db/db.h"
#include "textformat.h"

#include <cmath>

namespace medorin {

namespace {

using L = CreatinineClearanceLimits;

QString outside(const QString& what, double min, double max, const QString& unit) {
    return QStringLiteral("%1 должен быть от %2 до %3 %4")
        .arg(what, formatNumber(min), formatNumber(max), unit);
}

} // namespace

QString creatinineClearanceRefusal(const QString& weight, const QString& age, const QString& creatinine) {
    const auto w = parseTypedNumber(weight);
    const auto a = parseTypedNumber(age);
    const auto cr = parseTypedNumber(creatinine);
    if (!w || !a || !cr) return {};
    if (!(*a >= L::minAge && *a <= L::maxAge)) return outside(QStringLiteral("Возраст"), L::minAge, L::maxAge, QStringLiteral("лет"));
    if (!(*w >= L::minWeight && *w <= L::maxWeight))
        return outside(QStringLiteral("Вес"), L::minWeight, L::maxWeight, QStringLiteral("кг"));
    if (!(*cr >= L::minCreatinine && *cr <= L::maxCreatinine))
        return outside(QStringLiteral("Креатинин плазмы"), L::minCreatinine, L::maxCreatinine, QStringLiteral("мкмоль/л"));
    return {};
}

std::optional<double> creatinineClearance(const QString& weight, const QString& age, const QString& creatinine,
                                          Sex sex) {
    const auto w = parseTypedNumber(weight);
    const auto a = parseTypedNumber(age);
    const auto cr = parseTypedNumber(creatinine);
    if (!w || !a || !cr || !creatinineClearanceRefusal(weight, age, creatinine).isEmpty()) return std::nullopt;
    double value = 88.0 * (140.0 - *a) * *w / (72.0 * *cr);
    if (sex == Sex::Female) value *= 0.85;
    return value;
}

std::optional<QString> creatinineClearanceText(Db& db, const QString& weight, const QString& age,
                                               const QString& creatinine, Sex sex) {
    const QString refusal = creatinineClearanceRefusal(weight, age, creatinine);
    if (!refusal.isEmpty()) return refusal;
    const auto value = creatinineClearance(weight, age, creatinine, sex);
    if (!value) return std::nullopt;
    QString literal = formatNumber(*value);
    literal.replace(u',', u'.');
    // As an exact decimal, as a numeric literal would be.
    const QString rounded = db.scalar(QStringLiteral("SELECT ROUND(CAST(? AS DECIMAL(65,30))*100)/100"), {literal});
    bool ok = false;
    const double r = rounded.toDouble(&ok);
    if (!ok) return std::nullopt;
    return formatNumber(r) + QStringLiteral(" мл/мин");
}

} // namespace medorin

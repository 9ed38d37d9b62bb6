#pragma once
// Creatinine clearance by Cockcroft and Gault (Cockcroft DW, Gault MH. Nephron 1976;16:31-41),
// with plasma creatinine in µmol/l: CrCl = 88·(140 − age)·weight / (72·Cr), × 0.85 for women.
#include <QString>
#include <optional>

namespace medorin {
class Db;

enum class Sex { Unset, Male, Female };

// What an adult patient can have; outside these the formula gives a number that means nothing
// (age 150 gives a negative clearance, a creatinine typed in mg/dl gives a hundredfold one).
// Age: the formula was derived and is used for adults only, and no one has lived past 122 years.
// Weight: below 20 kg no adult survives, above 300 kg total body weight no longer estimates the
// muscle mass the formula assumes. Creatinine: below 20 µmol/l it is a unit or typing error (the
// lowest real values, in wasting or pregnancy, are about 25-35), above 3000 µmol/l beyond any
// patient reported.
struct CreatinineClearanceLimits {
    static constexpr double minAge = 18, maxAge = 120;
    static constexpr double minWeight = 20, maxWeight = 300;
    static constexpr double minCreatinine = 20, maxCreatinine = 3000;
};

// Why the inputs are refused ("Возраст должен быть от 18 до 120 лет ..."): empty when all three
// are numbers within the limits, and empty too when one is not a number (the caller's own case).
QString creatinineClearanceRefusal(const QString& weight, const QString& age, const QString& creatinine);

// Unrounded clearance in ml/min; nullopt when an input is not a number or is refused.
std::optional<double> creatinineClearance(const QString& weight, const QString& age, const QString& creatinine,
                                          Sex sex);
// The result field's text: the clearance rounded by the database as ROUND(x*100)/100 ("97,22
// мл/мин"), or the refusal for values outside the limits; nullopt when a field is not a number,
// where the window keeps its previous text.
std::optional<QString> creatinineClearanceText(Db& db, const QString& weight, const QString& age,
                                               const QString& creatinine, Sex sex);

} // namespace medorin

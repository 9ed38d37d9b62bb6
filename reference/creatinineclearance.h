#pragma once
// Creatinine clearance by Cockcroft and Gault (Cockcroft DW, Gault MH. Nephron 1976;16:31-41),
// with plasma creatinine in µmol/l: CrCl = 88·(140 − age)·weight / (72·Cr), × 0.85 for women.
#include <QString>
#include <optional>

namespace medorin {
class Db;

enum class Sex { Unset, Male, Female };

// Unrounded clearance in ml/min; nullopt when an input is not a number or creatinine is 0.
std::optional<double> creatinineClearance(const QString& weight, const QString& age, const QString& creatinine,
                                          Sex sex);
// The result field's text ("97,22 мл/мин"), rounded by the database as ROUND(x*100)/100;
// nullopt where the window keeps its previous text.
std::optional<QString> creatinineClearanceText(Db& db, const QString& weight, const QString& age,
                                               const QString& creatinine, Sex sex);

} // namespace medorin

#pragma once
// Consumption lines (abc_ven): the checks and the insert of the entry window, and the view-and-
// correct window's reading, in-place changes and wipe.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace medorin {
class Db;
}

namespace medorin::abcven {

inline const QString kQuantityEmpty = QStringLiteral("В поле КОЛИЧЕСТВО ничего не введено!");
inline const QString kPriceEmpty = QStringLiteral("В поле ЦЕНА ничего не введено!");
inline const QString kQuantityNotNumber = QStringLiteral("В поле КОЛИЧЕСТВО не число!");
inline const QString kPriceNotNumber = QStringLiteral("В поле ЦЕНА не число!");
inline const QString kFormEmpty = QStringLiteral("Не заполнена форма выпуска. Если ее нет, поставьте -");
inline const QString kVenEmpty = QStringLiteral("Нет категории VEN");
inline const QString kSaveLastQuestion = QStringLiteral("Сохранить последние введенные данные?");
inline const QString kNotEnteredYet = QStringLiteral("Вы еще не вводили этот препарат.");
inline const QString kWipeQuestion = QStringLiteral(
    "База препаратов для проведения ABC-VEN анализа будет отформатирована! Данные будет невозможно "
    "восстановить. Вы уверены в своих действиях?");

// What the entry window holds when a line is saved.
struct LineInput {
    QString inn, trade, form, quantity, price, ven, department, source, atx;
    QDate date;
};

// The two orders of the checks: "Следующий препарат" asks about VEN before the form and VEN
// checks; "Выход" runs them last.
enum class SaveOrder { NextDrug, Exit };

struct SaveOutcome {
    bool saved = false;
    QString failure;           // the red notice of the failed check ("" when none)
    bool pauseAfter = false;   // the quantity was not a whole number: keep the window busy 3 s
    bool declined = false;     // the user answered No to the VEN question
    qint64 autoId = 0;         // the stored line's Auto
};

// The VEN question; confirm returns true for Yes.
using Confirm = std::function<bool(const QString& question)>;

QString venQuestion(const QString& boxVen, const QString& inn, const QString& storedVen);
// The VEN stored for the INN when it differs from boxVen and is one of V, E, N; "" otherwise.
QString conflictingVen(Db& db, const QString& inn, const QString& boxVen);
// The price as stored: "12,50" → 12.5; nullopt when not a number.
std::optional<double> priceValue(const QString& text);
bool isWholeNumber(const QString& text);

// Runs the checks in the order and, when all pass, inserts the line stamped with userGuid.
SaveOutcome saveLine(Db& db, const LineInput& line, const QString& userGuid, SaveOrder order, const Confirm& confirm);

// One line of the view window.
struct Line {
    qint64 autoId = 0; // 0 for a line not stored yet
    QString inn, trade, form;
    double quantity = 0, price = 0;
    QString ven, department, source;
    QDate date;
    QString atx;
};

std::vector<Line> linesInPeriod(Db& db, const QDate& from, const QDate& to);
// Every line, in Auto order.
std::vector<Line> allLines(Db& db);
// Lines whose INN (or trade name) begins with text; within the period only when usePeriod.
std::vector<Line> searchLines(Db& db, const QString& text, bool byTrade, bool usePeriod, const QDate& from,
                              const QDate& to);
// Writes a changed line back (autoId > 0) or inserts a new one (returns its Auto).
qint64 storeLine(Db& db, const Line& line, const QString& userGuid);
void deleteLine(Db& db, qint64 autoId);
// "Форматирование базы данных".
void wipeLines(Db& db);

} // namespace medorin::abcven

#pragma once
// Look-ups of the entry window in the state register (main_s, id8_s, ENCODE()d with data key 2),
// the essential-drug list (abc), the ATX classifier (atx_c) and the lines already entered
// (abc_ven). Register names are stored with a capital first letter, so typed text is
// capitalised through the database before it is searched.
#include <QString>
#include <QStringList>
#include <vector>

namespace medorin {
class Db;
}

namespace medorin::abcven {

// Notices of the trade-name search (shown in blue).
inline const QString kCertificateExpired = QStringLiteral("У данного препарата закончилось рег. удостоверение.");
inline const QString kNameMisspelt = QStringLiteral(
    "Возможно вы ошиблись в написании наименования препарата или у препарата закончилось рег. удостоверение.");
// Host of the WHO collaborating centre's ATC/DDD index.
inline const QString kAtcIndexHost = QStringLiteral("https://www.whocc.no");

struct SearchOptions {
    bool validOnly = false;     // "Включать в поиск только действующие рег. удостоверения"
    bool innFirst = false;      // "Первичный поиск по МНН"
    bool skipRegister = false;  // "Без поиска в Гос реестре"
};

// A row of the INN grid: register rows carry the literal "ven", entered lines their category.
struct InnRow {
    QString mnn, torg, ven;
    bool operator==(const InnRow&) const = default;
};

struct TradeSearch {
    QStringList names;
    QString notice; // "" when names were found
};

// The ATX box and link panel after a drug was chosen.
struct AtxChoice {
    QString shown;      // box text
    QStringList items;  // box list, also one link each
};

class RegisterSearch {
public:
    RegisterSearch(Db& db, QString dataKey2);

    // First character upper-cased through the database, the rest kept (see the entry window).
    QString capitalised(const QString& text);

    // Initial grids: register rows 11-20, distinct trade names 11-20, all essential drugs.
    std::vector<InnRow> initialInnRows();
    QStringList initialTradeNames();
    QStringList essentialDrugs();
    // Essential drugs beginning with text; the clearing read uses "limit 2,2".
    QStringList essentialStartingWith(const QString& text);
    QStringList essentialWhileClearing();

    // Typing in the trade-name field.
    TradeSearch searchTrade(const QString& typed, const SearchOptions& options);
    // INN grid for a chosen trade name (register rows and entered lines).
    std::vector<InnRow> innRowsForTrade(const QString& trade);
    // INN grid while the INN field is typed.
    std::vector<InnRow> innRowsForInn(const QString& typed);
    // INN grid after the forms were listed: register rows of the trade name, entered lines of the INN.
    std::vector<InnRow> innRowsForTradeAndInn(const QString& trade, const QString& inn);

    // Certificate keys of the drug: by INN when innFirst, else by trade name.
    QStringList certificateKeys(const QString& inn, const QString& trade, const SearchOptions& options);
    // "k1, k2" or "0" when none.
    static QString joinKeys(const QStringList& keys);
    // Register forms "form, dose, №pack" of the certificates (a non-empty formName narrows to that form name).
    QStringList registerForms(const QStringList& keys, bool validOnly, const QString& formName = {});
    // Distinct form names of the certificates.
    QStringList formNames(const QStringList& keys, bool validOnly);
    // Forms already entered for the INN.
    QStringList enteredForms(const QString& inn);

    // Distinct ATX codes of the drug's register rows, descending.
    QStringList atxCodes(const QString& inn, const QString& trade);
    static AtxChoice atxChoice(const QStringList& codes);
    static QString atxLink(const QString& code);
    // The codes of the tooltip: levels 1-4 of the code, by its length.
    static QStringList atxTooltipCodes(const QString& code);
    // "code - name\r" per classifier row found.
    QString atxTooltip(const QString& code);

private:
    // Statement fragments, each with its values already bound.
    QString dec(const char* column) const;
    QString plainTorg() const;
    QString keyList(const QStringList& keys) const;
    QString encodedTorgPrefix(const QString& prefix) const;
    QString torgEquals(const QString& trade) const;
    std::vector<InnRow> innRows(const QString& sql);
    std::vector<InnRow> innRowsJoined(const QString& trade, const QString& enteredCondition);

    Db& m_db;
    QString m_key; // data key 2
};

} // namespace medorin::abcven

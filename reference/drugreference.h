#pragma once
// The drug reference: monographs (`tcfs`) found by INN, trade names (`rznls`) found by name, one
// monograph's sections and a trade name's registration data. Every text column is stored
// ENCODE()d with data key 1 and compared decoded, so names match case-sensitively; the typed
// text gets its first letter upper-cased by the database first (the names begin with a capital).
//
//   DrugReference ref(db, session.pm());
//   DrugReference::createWorkTable(db);           // `tkfs_temp`, once per connection
//   InnSearch found = ref.searchInn("амоксицилл"); // monographs containing "Амоксицилл"
//   Monograph m = *ref.monograph(found.monographs.first().id);
//
// The monographs found last are kept in the connection's temporary table `tkfs_temp`.
//
// The names of `tcfs` and `rznls` are read once into memory (decoded in this process, read again
// when a table's live checksum changes), so a keystroke's search matches them here; the result is
// what the statements give, in their order (the collation's weights for ORDER BY). Where only the
// server can say (no live checksum, names the collation takes for one) the statements serve.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <memory>
#include <optional>

namespace medorin {
class Db;
}

namespace medorin::reference {

// Texts shown word for word.
inline const QString NotFoundNotice = QStringLiteral("Нет такого препарата или он отсутствует в базе");

// Sections of a monograph in the order of their labels.
enum class Section { Action, Kinetics, Indications, Contraindications, Dosing, AdverseEffects, Special, Interactions, Fda };
inline constexpr int SectionCount = 9;
// "Фарм. действие:", "Фармакокинетика:", … "Категория FDA:".
QString sectionLabel(Section section);

struct MonographEntry {
    qint64 id = 0;
    QString mnn;
    QString forms; // release forms
};

struct TradeNameEntry {
    QString torg;
    QString mnn;
};

struct Monograph {
    qint64 id = 0;
    QString mnn, forms, chemical, drugBank, atx;
    std::array<QString, SectionCount> sections; // by Section; Fda holds the pregnancy category
    const QString& section(Section s) const { return sections[size_t(s)]; }
};

struct Registration {
    QString torg, mnn, form, maker, makerCountry, holder, holderCountry, packer, packerCountry, number;
    QDate date;
};
// The eleven label-value rows of the registration window; the date in the short date format.
QList<QPair<QString, QString>> registrationRows(const Registration& r);

struct InnSearch {
    QList<MonographEntry> monographs; // empty: nothing found, the notice is due
    QList<TradeNameEntry> tradeNames; // trade names of the first monograph's INN
};

struct TradeSearch {
    QList<TradeNameEntry> tradeNames; // one row per INN
    QList<MonographEntry> monographs; // only for a single INN, by the first of its forms that finds any
    QString searchedInn;              // that form ("" when no monograph look-up was due)
};

// The three forms an INN of the register is looked up under, in order: unchanged; without
// brackets and with " + " for "+"; the part before the first "[", trimmed.
QStringList innLookupForms(const QString& inn);

// Links of a monograph; an empty value, or a host that is not an http(s) address, gives no link.
QUrl atxIndexUrl(const QString& host, const QString& code);
QUrl drugBankUrl(const QString& host, const QString& card);

class DrugReference {
public:
    DrugReference(Db& db, QString dataKey1);
    ~DrugReference();
    DrugReference(const DrugReference&) = delete;
    DrugReference& operator=(const DrugReference&) = delete;

    // Creates the connection's `tkfs_temp` when missing.
    static void createWorkTable(Db& db);

    // The typed text, trimmed, with its first character upper-cased by the database.
    QString capitalised(const QString& typed);

    // INN search: monographs whose INN contains the capitalised text (into `tkfs_temp`), and
    // the trade names whose INN begins with the first word of the first monograph's INN.
    InnSearch searchInn(const QString& typed);
    // Trade-name search: trade names beginning with the capitalised text, one per INN; for
    // exactly one non-empty INN the monographs under the first of its forms that finds any.
    TradeSearch searchTrade(const QString& typed);

    // Monographs whose decoded INN contains text (case-sensitive); `tkfs_temp` holds them after.
    QList<MonographEntry> monographsContaining(const QString& text);
    // Trade names whose decoded INN begins with text, one row per trade name.
    QList<TradeNameEntry> tradeNamesOfInn(const QString& text);

    std::optional<Monograph> monograph(qint64 id);
    // The first register row with this trade name and INN.
    std::optional<Registration> registration(const TradeNameEntry& entry);

    // Every search through its statements alone (tests and benchmarks compare the two ways).
    void useStatementsOnly(bool on) { m_statementsOnly = on; }

private:
    struct Names;
    Names* names();
    QList<MonographEntry> monographsContainingByStatement(const QString& text);
    std::optional<QList<TradeNameEntry>> registerInMemory(const QString& prefix, bool byTradeName);
    QList<TradeNameEntry> registerByStatement(const QString& prefix, bool byTradeName);

    Db& m_db;
    QString m_key;
    std::unique_ptr<Names> m_names;
    QString m_checksum;
    std::optional<bool> m_cryptAgrees;
    bool m_statementsOnly = false;
};

} // namespace medorin::reference

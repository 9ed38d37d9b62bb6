#pragma once
// The interaction checker: a list of drugs and groups is checked pairwise against `vzaumod2`,
// with single-drug notes and cytochrome P450 reasoning from `p450_1`.
//
//   InteractionChecker checker(db, session.pm2());
//   AddResult r = checker.add(list, searchText, selectedName, {ask, warn});
//   QStringList lines = checker.calculate(r.list);
//
// `vzaumod2` and `p450_1` are read once into an in-memory index (their ENCODE()d cells decoded in
// this process) and read again only when a table's checksum changes, so a calculation costs one
// checksum, one small query for the texts it shows and the rebuild of `p450_v`, whatever the
// size of the table. Names match as the server compares decoded (binary) text: case-sensitive
// containment, the first matching row in the table's stored order. The drug list is sorted and
// de-duplicated in memory by the weights of the server's own collation; only a list the
// collation would make ambiguous (names equal but for case or trailing blanks) goes through `vrem`.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "db/bytecollation.h"
#include "db/sqlcrypt.h"

namespace medorin {
class Db;
}

namespace medorin::interactions {

// Texts shown word for word.
inline const QString SynonymQuestion = QStringLiteral("Данный препарат представлен в базе как: %1. Исправить?");
inline const QString AnalogueQuestion =
    QStringLiteral("Взаимодействие этого препарата сходно с препаратом: %1. Использовать это?\r\n"
                   "Обратите внимание на то, что в результатах, будут оба препарата!");
inline const QString NotInBaseWarning =
    QStringLiteral("Данный препарат пока не присутствует в базе. Попробуйте поискать аналог (МНН).");
inline const QString NotePrefix = QStringLiteral("Обратите внимание: ");
inline const QString P450Title = QStringLiteral("Взаимодействия на уровне цитохрома P450.");
inline const QString P450NotesTitle = QStringLiteral("Особенности взаимодействия на уровне цитохрома P450.");
inline const QString DashedLine = QString(71, u'-');

// Marker values of `mnn2` (and `pole4` for notes).
inline const QString SynonymMarker = QStringLiteral("*");
inline const QString AnalogueMarker = QStringLiteral("@");
inline const QString GroupMarker = QStringLiteral("$");
inline const QString NoteMarker = QStringLiteral("*");

// The questions of "Добавить": ask() is a warning with Yes/No (true for Yes), warn() one with OK.
struct AddPrompts {
    std::function<bool(const QString& question)> ask;
    std::function<void(const QString& warning)> warn;
};

struct AddResult {
    QStringList list;   // the drug list afterwards: distinct, non-empty, in name order
    QString searchText; // what the search field holds afterwards
    bool added = false; // the selected drug was found in the base (the field was emptied)
};

class InteractionChecker {
public:
    InteractionChecker(Db& db, QString dataKey);
    ~InteractionChecker();
    InteractionChecker(const InteractionChecker&) = delete;
    InteractionChecker& operator=(const InteractionChecker&) = delete;

    // All distinct decoded `mnn1`, in alphabetical order (case-insensitive, Ё with Е).
    QStringList names();
    // Those of names() that begin with text, case-insensitively (the search field's filter).
    QStringList namesBeginningWith(const QString& text);

    // "Добавить" with `selected` the name grid's current row and `searchText` the search
    // field: synonym, analogue, groups, the drug itself, the groups of every entry, then the
    // list sorted and de-duplicated through `vrem`. An empty selection changes nothing.
    AddResult add(const QStringList& list, const QString& searchText, const QString& selected,
                  const AddPrompts& prompts);

    // "Рассчитать": pairs, notes, P450 interactions and P450 notes as the result lines;
    // rebuilds `p450_v`.
    QStringList calculate(const QStringList& list);

    // The grid's name that a typed name stands for: the first of names() equal to it but for
    // case, or "" when none is.
    QString nameTyped(const QString& typed);

    // While a Pin lives the index is taken as read (one checksum for a run of adds and a
    // calculation made together; nothing else writes the tables meanwhile).
    class Pin {
    public:
        explicit Pin(InteractionChecker& checker);
        ~Pin();
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;

    private:
        InteractionChecker& m_checker;
    };

    // The way everything was done before the in-memory paths: every cell decoded by the server,
    // the list sorted through `vrem`, the tables' checksum asked at every call. Tests and
    // benchmarks compare the two.
    void useServerPaths(bool on) { m_serverPaths = on; }

    // The pair lines found with one query per pair, reading and decoding the table every time.
    // Slow; kept as the reference the in-memory search is measured and checked against.
    QStringList pairLinesByQueries(const QStringList& list);

    // How many times the index of `vzaumod2` has been read (tests and benchmarks).
    int indexBuilds() const { return m_builds; }

private:
    struct Index;
    const Index& index();
    void readIndex(Index& ix);
    bool inProcessDecoding();
    QStringList p450Lines(const Index& ix, const QStringList& list);
    QStringList sortedDistinct(const QStringList& list);
    std::optional<QStringList> sortedDistinctInMemory(const QStringList& list);
    QStringList sortedDistinctByServer(const QStringList& list);
    QHash<qint64, QString> effects(const std::vector<qint64>& ids);

    Db& m_db;
    QString m_key;
    std::unique_ptr<SqlCrypt> m_crypt;               // set once it agrees with the server
    std::optional<bool> m_cryptAgrees;
    std::optional<std::optional<ByteCollation>> m_listCollation; // of `vrem`.`name`
    std::unique_ptr<Index> m_index;
    QString m_checksum;
    int m_builds = 0;
    int m_pins = 0;
    bool m_serverPaths = false;
};

} // namespace medorin::interactions

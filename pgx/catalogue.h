#pragma once
// The catalogue of pharmacogenetic tests (phg_intro, phg_pokazatel, phg_set): what the test choice,
// the indications and the data entry read, the argument order of TestFunction, and one run of a
// test's stored formula.
#include "db/db.h"
#include "testformula.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace medorin::pgx {

enum class Section { Indiv, Prognoz };

// "indiv" / "prognoz" as stored in `razd`.
QString sectionKey(Section section);
// The radio button's text (no final full stop).
QString sectionTitle(Section section);
// The text saved in `razdel` of a conclusion: the title with its final full stop.
QString sectionRecordText(Section section);
// The section of a `razd` value; nullopt for anything else.
std::optional<Section> sectionFromKey(const QString& key);

struct TestEntry {
    QString name;           // `PhG_name`
    QString section;        // `razd`
    bool available = false; // `on_off` 1
};

enum class InputKind { Typed, Choice }; // "int_" / "set_"

struct TestInput {
    qint64 id = 0;
    QString caption; // `name_pokazatel`
    int poradok = 0; // argument number of TestFunction, from 1
    InputKind kind = InputKind::Typed;
    QStringList items; // the choice list ("set_" only), in stored order
};

class Catalogue {
public:
    explicit Catalogue(Db& db) : m_db(db) {}

    // The tests of a section, in catalogue order.
    QList<TestEntry> tests(Section section);
    // Every test (section as stored), in catalogue order.
    QList<TestEntry> allTests();
    // on_off of the test; nullopt when there is no such test.
    std::optional<bool> isAvailable(const QString& testName);
    // Indications, an empty line, possibilities and polymorphisms, each from a new line.
    QString indicationsText(const QString& testName);
    // The typed inputs in ascending id, then the choice inputs in ascending id (the order of the
    // entry fields). Throws Error(NotFound) for an unknown test.
    QList<TestInput> inputs(const QString& testName);
    // The test's formula program. Throws Error(NotFound) for an unknown test.
    QString formula(const QString& testName);

private:
    qint64 testId(const QString& testName);
    // The one row `sql` (a statement with the test's name as its only value) reads; Error(NotFound)
    // for an unknown test.
    Row testRow(const QString& sql, const QString& testName);
    Db& m_db;
};

// The argument array of TestFunction: the value of inputs[i] goes to position poradok - 1.
// Throws Error(BadInput) when the counts differ or a poradok is outside 1..count or repeated.
QStringList argumentsByPoradok(const QList<TestInput>& inputs, const QStringList& values);

// The input values as saved with a conclusion: "caption:  value" per line (each ended by a line
// break), typed inputs first, then choices, in ascending id; then "\r\r".
QString analysisText(const QList<TestInput>& inputs, const QStringList& values);

// The pages of the "about pharmacogenetics" window: `znachenie` of the `inf` rows fg1…fg5 by id.
QStringList aboutPages(Db& db);

// One run: every saved conclusion stops being the active one, then the test's formula is compiled,
// its main block run and TestFunction called with the arguments (already in poradok order).
FormulaOutcome runCatalogueTest(Db& db, const QString& testName, const QStringList& arguments);

} // namespace medorin::pgx

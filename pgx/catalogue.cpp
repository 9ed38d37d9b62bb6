/*
 * Reads the test catalogue from the database and turns a test's entered values into formula
 * arguments and into the text saved with a conclusion. Catalogue's lookups by test name go through
 * testRow, so an unknown test always fails with the same NotFound error. inputs() gives the list
 * that argumentsByPoradok and analysisText both index in parallel with the entered values.
 * runCatalogueTest clears the active conclusion before it runs the stored formula.
 */
#include "catalogue.h"
#include "conclusionarchive.h"

#include "db/sqltext.h"
#include "error.h"

#include <QSet>

namespace medorin::pgx {

// Any section other than Indiv maps to "prognoz", so the two keys cover both enum values.
QString sectionKey(Section section) {
    return section == Section::Indiv ? QStringLiteral("indiv") : QStringLiteral("prognoz");
}

QString sectionTitle(Section section) {
    return section == Section::Indiv
               ? QStringLiteral("Индивидуализированный выбор лекарственных средств и их режимов дозирования")
               : QStringLiteral("Прогнозирование профиля эффективности / безопасности лекарственных средств");
}

QString sectionRecordText(Section section) { return sectionTitle(section) + u'.'; }

// The match is exact and case-sensitive, so "Indiv" or " indiv" gives nullopt.
std::optional<Section> sectionFromKey(const QString& key) {
    if (key == QLatin1String("indiv")) return Section::Indiv;
    if (key == QLatin1String("prognoz")) return Section::Prognoz;
    return std::nullopt;
}

namespace {
// Column order is fixed by the callers' SELECT: name, section, on_off; any nonzero on_off counts
// as available.
QList<TestEntry> entries(const ResultSet& rs) {
    QList<TestEntry> out;
    for (const Row& r : rs) out.append({r.text(0), r.text(1), r.integer(2) != 0});
    return out;
}
} // namespace

QList<TestEntry> Catalogue::tests(Section section) {
    return entries(m_db.query(QStringLiteral("SELECT PhG_name, razd, on_off FROM phg_intro WHERE razd=? ORDER BY id"),
                              {sectionKey(section)}));
}

QList<TestEntry> Catalogue::allTests() {
    return entries(m_db.query(QStringLiteral("SELECT PhG_name, razd, on_off FROM phg_intro ORDER BY id")));
}

// Only the first row is used when several tests share the name.
std::optional<bool> Catalogue::isAvailable(const QString& testName) {
    const ResultSet rs = m_db.query(QStringLiteral("SELECT on_off FROM phg_intro WHERE PhG_name=?"), {testName});
    if (rs.isEmpty()) return std::nullopt;
    return rs[0].integer(0) != 0;
}

// When several rows match, only the first is returned.
Row Catalogue::testRow(const QString& sql, const QString& testName) {
    const ResultSet rs = m_db.query(sql, {testName});
    if (rs.isEmpty()) throw Error(ErrorCode::NotFound, QStringLiteral("Тест «%1» не найден в каталоге").arg(testName));
    return rs[0];
}

qint64 Catalogue::testId(const QString& testName) {
    return testRow(QStringLiteral("SELECT id FROM phg_intro WHERE PhG_name=?"), testName).integer(0);
}

QString Catalogue::indicationsText(const QString& testName) {
    const Row r = testRow(QStringLiteral("SELECT Pokazanie, Vozmojnosti, Polimorph FROM phg_intro WHERE PhG_name=?"), testName);
    // For example, "A", "B" and "C" give "A\n\nB\nC".
    return r.text(0) + QStringLiteral("\n\n") + r.text(1) + u'\n' + r.text(2);
}

// Two passes, typed inputs then choices, each in ascending id; each choice input costs one more
// query for its items. An unknown test throws before any input is read.
QList<TestInput> Catalogue::inputs(const QString& testName) {
    const qint64 test = testId(testName);
    QList<TestInput> out;
    for (const char* vid : {"int_", "set_"}) {
        const ResultSet rs = m_db.query(QStringLiteral("SELECT id, name_pokazatel, poradok FROM phg_pokazatel "
                                                       "WHERE PhG_name_ID=? AND vid=? ORDER BY id"),
                                        {test, vid});
        for (const Row& r : rs) {
            // The first letter of the vid code picks the kind: 'i' for "int_", otherwise Choice.
            TestInput in{r.integer(0), r.text(1), int(r.integer(2)), vid[0] == 'i' ? InputKind::Typed : InputKind::Choice, {}};
            if (in.kind == InputKind::Choice)
                for (const Row& item : m_db.query(
                         QStringLiteral("SELECT set_ FROM phg_set WHERE name_Phg_pokazatel_id=? ORDER BY id"), {in.id}))
                    in.items << item.text(0);
            out.append(in);
        }
    }
    return out;
}

QString Catalogue::formula(const QString& testName) {
    return testRow(QStringLiteral("SELECT formula FROM phg_intro WHERE PhG_name=?"), testName).text(0);
}

// For example, inputs with poradok 2 and 1 and values ["a", "b"] give ["b", "a"]. Because the
// counts match and every poradok is distinct and within 1..count, every position of args is filled
// exactly once.
QStringList argumentsByPoradok(const QList<TestInput>& inputs, const QStringList& values) {
    if (values.size() != inputs.size())
        throw Error(ErrorCode::BadInput,
                    QStringLiteral("Тест ожидает %1 значений, передано %2").arg(QString::number(inputs.size()), QString::number(values.size())));
    QStringList args(inputs.size());
    QSet<int> seen;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const int at = inputs[i].poradok;
        // A catalogue row out of order would put a value in the wrong parameter: refuse it.
        if (at < 1 || at > inputs.size() || seen.contains(at))
            throw Error(ErrorCode::BadInput,
                        QStringLiteral("Порядок показателя «%1» (%2) в каталоге неверен").arg(inputs[i].caption, QString::number(at)));
        seen.insert(at);
        args[at - 1] = values[i];
    }
    return args;
}

// Values pair with inputs by index; a missing value prints as empty because value(i) returns an
// empty string past the end.
QString analysisText(const QList<TestInput>& inputs, const QStringList& values) {
    QString out;
    for (qsizetype i = 0; i < inputs.size(); ++i)
        out += inputs[i].caption + QStringLiteral(":  ") + values.value(i) + QStringLiteral("\r\n");
    return out + QStringLiteral("\r\r");
}

// Rows come back in id order, whatever the order of the names in the IN list; a missing fg row
// just gives fewer pages.
QStringList aboutPages(Db& db) {
    QStringList out;
    for (const Row& r : db.query(QStringLiteral("SELECT znachenie FROM inf WHERE name IN ('fg1', 'fg2', 'fg3', 'fg4', 'fg5') "
                                                "ORDER BY id")))
        out << r.text(0);
    return out;
}

// Deactivation runs before the formula is looked up, so even an unknown test name clears the
// active conclusion before NotFound is thrown.
FormulaOutcome runCatalogueTest(Db& db, const QString& testName, const QStringList& arguments) {
    ConclusionArchive(db).deactivateAll();
    return runTestFormula(Catalogue(db).formula(testName), arguments);
}

} // namespace medorin::pgx

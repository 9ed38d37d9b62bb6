/*
 * Stores and looks up conclusion records in phg_patient and handles the text form of their
 * executor list. Every lookup selects kColumns and maps rows through read(), so the column order
 * there and the indices in read() must stay in step. The active flag is a text column where '1'
 * marks the record printing uses; activate() first clears it on every row. The free functions
 * build, split and filter the executor text kept in ispolnitel.
 */
#include "conclusionarchive.h"

#include "db/likepattern.h"
#include "error.h"

namespace medorin::pgx {

namespace {
// The column order here is the index order read() relies on: id is 0 and name_test is 10.
const QString kColumns = QStringLiteral(
    "SELECT id, fio_patient, dannie_patient, fio_vrach, date_vzjatia_analiz, dannie_analiza, zakluchenie, "
    "ispolnitel, activ, razdel, name_test FROM phg_patient");

// The limit counts QString characters (UTF-16 units). field is UTF-8 text used only in the
// message.
void checkLength(const QString& value, int limit, const char* field) {
    if (value.size() > limit)
        throw Error(ErrorCode::BadInput,
                    QStringLiteral("Поле «%1» длиннее %2 символов").arg(QString::fromUtf8(field), QString::number(limit)));
}
} // namespace

// Only these five text fields are length-checked; the others go to the server as they are. The id
// is the one the insert just produced.
qint64 ConclusionArchive::save(const Conclusion& c) {
    checkLength(c.fioPatient, 250, "Ф.И.О.");
    checkLength(c.fioVrach, 250, "ФИО направившего врача");
    checkLength(c.executors, 250, "Исполнитель");
    checkLength(c.section, 255, "Раздел");
    checkLength(c.testName, 255, "Тест");
    m_db.exec(QStringLiteral("INSERT INTO phg_patient SET fio_patient=?, dannie_patient=?, fio_vrach=?, "
                             "date_vzjatia_analiz=?, dannie_analiza=?, zakluchenie=?, ispolnitel=?, razdel=?, name_test=?"),
              {c.fioPatient, c.patientData, c.fioVrach, c.sampleDate, c.analysisData, c.conclusion, c.executors,
               c.section, c.testName});
    return m_db.lastInsertId();
}

void ConclusionArchive::deactivateAll() { m_db.exec(QStringLiteral("UPDATE phg_patient SET activ='0'")); }

// Deactivation runs first, so afterwards at most this one record is active; an id that does not
// exist leaves none active.
void ConclusionArchive::activate(qint64 id) {
    deactivateAll();
    m_db.exec(QStringLiteral("UPDATE phg_patient SET activ='1' WHERE id=?"), {id});
}

// If several rows are marked active, the one with the lowest id is taken.
std::optional<Conclusion> ConclusionArchive::active() {
    const QList<Conclusion> rows = read(m_db.query(kColumns + QStringLiteral(" WHERE activ='1' ORDER BY id LIMIT 1")));
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

std::optional<Conclusion> ConclusionArchive::byId(qint64 id) {
    const QList<Conclusion> rows = read(m_db.query(kColumns + QStringLiteral(" WHERE id=?"), {id}));
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

QList<Conclusion> ConclusionArchive::all() { return read(m_db.query(kColumns + QStringLiteral(" ORDER BY id"))); }

QList<Conclusion> ConclusionArchive::byNamePrefix(const QString& prefix) {
    // The typed text is a literal prefix: its own % and _ match only themselves.
    return read(m_db.query(kColumns + QStringLiteral(" WHERE fio_patient LIKE ? ESCAPE '!' ORDER BY id"), {likePrefix(prefix)}));
}

QList<Conclusion> ConclusionArchive::bySampleDate(const QDate& date) {
    return read(m_db.query(kColumns + QStringLiteral(" WHERE date_vzjatia_analiz=? ORDER BY id"), {date}));
}

void ConclusionArchive::remove(qint64 id) { m_db.exec(QStringLiteral("DELETE FROM phg_patient WHERE id=?"), {id}); }

// GROUP BY yields each distinct list once; NULL lists are skipped rather than returned as empty
// strings.
QStringList ConclusionArchive::savedExecutorLists() {
    QStringList out;
    for (const Row& r : m_db.query(QStringLiteral("SELECT ispolnitel FROM phg_patient GROUP BY ispolnitel")))
        if (!r.isNull(0)) out << r.text(0);
    return out;
}

// activ is compared as text, so only the exact value "1" counts as active.
QList<Conclusion> ConclusionArchive::read(const ResultSet& rs) {
    QList<Conclusion> out;
    for (const Row& r : rs) {
        Conclusion c;
        c.id = r.integer(0);
        c.fioPatient = r.text(1);
        c.patientData = r.text(2);
        c.fioVrach = r.text(3);
        c.sampleDate = r.date(4);
        c.analysisData = r.text(5);
        c.conclusion = r.text(6);
        c.executors = r.text(7);
        c.active = r.text(8) == QLatin1String("1");
        c.section = r.text(9);
        c.testName = r.text(10);
        out.append(c);
    }
    return out;
}

// A separator line break is added only when the list is non-empty and does not already end with
// '\n'. For example, an empty list with title T and name N gives "T;\r\nN&\r\n", and a second call
// appends directly after that.
QString appendExecutor(const QString& list, const QString& title, const QString& name) {
    QString out = list;
    if (!out.isEmpty() && !out.endsWith(u'\n')) out += QStringLiteral("\r\n");
    return out + title + QStringLiteral(";\r\n") + name + QStringLiteral("&\r\n");
}

// Pieces are split on '&' and trimmed, and empty pieces are skipped, so a trailing '&' adds
// nothing. A piece without ';' becomes an executor with an empty title and the whole piece as the
// name. For example, "T;\r\nN&" gives {"T", "N"}.
QList<Executor> parseExecutors(const QString& list) {
    QList<Executor> out;
    for (const QString& piece : list.split(u'&')) {
        const QString executor = piece.trimmed();
        if (executor.isEmpty()) continue;
        const qsizetype semi = executor.indexOf(u';');
        if (semi < 0) out.append({QString(), executor});
        else out.append({executor.left(semi).trimmed(), executor.mid(semi + 1).trimmed()});
    }
    return out;
}

// With three or more executors the list is dropped entirely, not cut to two.
QList<Executor> printedExecutors(const QString& list) {
    QList<Executor> executors = parseExecutors(list);
    if (executors.size() > 2) executors.clear();
    return executors;
}

// Each double quote becomes one space, so the text keeps its length.
QString withoutDoubleQuotes(QString text) { return text.replace(u'"', u' '); }

} // namespace medorin::pgx

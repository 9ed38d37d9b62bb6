#pragma once
// Saved conclusions (phg_patient): saving, the one active record that printing takes, the archive
// searches and deletion, and the executor list kept with each record.
#include "db/db.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <optional>

namespace medorin::pgx {

struct Conclusion {
    qint64 id = 0;
    QString fioPatient;    // `fio_patient`
    QString patientData;   // `dannie_patient`
    QString fioVrach;      // `fio_vrach`
    QDate sampleDate;      // `date_vzjatia_analiz`
    QString analysisData;  // `dannie_analiza`
    QString conclusion;    // `zakluchenie`
    QString executors;     // `ispolnitel`
    bool active = false;   // `activ`
    QString section;       // `razdel`
    QString testName;      // `name_test`
};

class ConclusionArchive {
public:
    explicit ConclusionArchive(Db& db) : m_db(db) {}

    // Inserts the record (it becomes the active one); returns its id. Throws Error(BadInput) when a
    // text is longer than its column, instead of letting the server cut it.
    qint64 save(const Conclusion& c);
    void deactivateAll();
    // Only this record is active afterwards.
    void activate(qint64 id);
    // The first active record; nullopt when none.
    std::optional<Conclusion> active();
    std::optional<Conclusion> byId(qint64 id);

    QList<Conclusion> all();
    QList<Conclusion> byNamePrefix(const QString& prefix);
    QList<Conclusion> bySampleDate(const QDate& date);
    void remove(qint64 id);

    // Each distinct executor list saved before.
    QStringList savedExecutorLists();

private:
    QList<Conclusion> read(const ResultSet& rs);
    Db& m_db;
};

struct Executor {
    QString title;
    QString name;
};

// The list with one more executor: the line "title;" then the line "name&".
QString appendExecutor(const QString& list, const QString& title, const QString& name);
// The executors of a saved list ("&" ends an executor, ";" ends its title).
QList<Executor> parseExecutors(const QString& list);
// What the printed form shows: the executors, or none when the list holds more than two.
QList<Executor> printedExecutors(const QString& list);
// Typed double quotes become blanks (patient data and physician fields).
QString withoutDoubleQuotes(QString text);

} // namespace medorin::pgx

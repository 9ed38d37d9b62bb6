#pragma once
// A small database of the hospital information system's tables in SQLite, reached through the
// SQLite ODBC driver (in place of FreeTDS and MS SQL Server).
#include "consult/hislookup.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace medorin::test {

// Two patients; the first has two events, the second a consultation approved by another physician.
inline const char* const HisScript[] = {
    "CREATE TABLE PATIENTS (PATIENTS_ID INTEGER, NOM TEXT, PRENOM TEXT, PATRONYME TEXT, NE_LE TEXT, POL INTEGER)",
    "CREATE TABLE MOTCONSU (MOTCONSU_ID INTEGER, PATIENTS_ID INTEGER, MOTCONSU_EV_ID INTEGER, MODELS_ID INTEGER, "
    "DATE_CONSULTATION TEXT, MEDECINS_ID INTEGER)",
    "CREATE TABLE DATA276 (DATA276_ID INTEGER, MOTCONSU_ID INTEGER, DANN_E_OSMOTRA TEXT)",
    "CREATE TABLE DATA123 (MOTCONSU_EV_ID INTEGER, NUM TEXT, FM_DEP_ID INTEGER)",
    "CREATE TABLE FM_DEP (FM_DEP_ID INTEGER, CODE TEXT)",
    "CREATE TABLE DATA22 (MOTCONSU_ID INTEGER, N_LINE INTEGER, TYPE INTEGER, CIM10_ID INTEGER)",
    "CREATE TABLE CIM10 (CIM10_ID INTEGER, CODE TEXT, DESCRIPTION TEXT)",
    "INSERT INTO PATIENTS VALUES (501, 'Иванов', 'Пётр', 'Сергеевич', '1950-03-10', 0), "
    "(502, 'Смирнова', 'Анна', 'Ивановна', '1980-07-01', 1)",
    "INSERT INTO FM_DEP VALUES (7, 'КАРД'), (8, 'ТЕР')",
    "INSERT INTO DATA123 VALUES (9001, '1234/24', 7), (9002, '88/24', 8), (9003, '17/23', 8)",
    // event 9001: two primary examinations (the later one counts), then the consultation
    "INSERT INTO MOTCONSU VALUES (1, 501, 9001, 99, '2024-05-01 08:00:00', 5), (2, 501, 9001, 99, '2024-05-02 08:00:00', 5), "
    "(3, 501, 9001, 276, '2024-05-03 11:30:00', 1827), (4, 502, 9002, 99, '2024-05-02 09:00:00', 5), "
    "(5, 502, 9002, 276, '2024-05-03 15:00:00', 1827), (6, 502, 9002, 276, '2024-05-03 16:00:00', 44), "
    "(7, 501, 9003, 276, '2023-01-10 10:00:00', 1827)",
    "INSERT INTO DATA276 VALUES (1, 3, 'Жалобы на головную боль'), (2, 5, 'Кашель'), (3, 6, 'чужой врач'), (4, 7, 'прошлый год')",
    "INSERT INTO CIM10 VALUES (1, 'I10', 'Эссенциальная гипертензия'), (2, 'E11.9', 'Сахарный диабет 2 типа'), "
    "(3, 'J18.9', 'Пневмония'), (4, 'I20.8', 'Стенокардия'), (5, 'K29.7', 'Гастрит')",
    // patient 501: first examination's lines are not the latest; the latest has main I10 (line 1) and
    // I20.8 (line 2), accompanying E11.9; patient 502: main J18.9 only
    "INSERT INTO DATA22 VALUES (1, 1, 0, 5), (2, 2, 0, 4), (2, 1, 0, 1), (2, 1, 2, 2), (4, 1, 0, 3)",
};

// Creates the database in folder and returns the lookup's settings for it.
inline consult::HisSettings makeHisDatabase(const QString& folder) {
    consult::HisSettings settings;
    settings.connection = QStringLiteral("DRIVER={SQLite3};Database=") + folder + QStringLiteral("/his.db");
    settings.ageExpression = QStringLiteral("CAST((julianday({date}) - julianday({birth})) / 365.25 AS INTEGER) || ' лет'");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("fill"));
        db.setDatabaseName(settings.connection);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        for (const char* s : HisScript) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QString::fromUtf8(s))) << q.lastError().text().toStdString() << s;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return settings;
}

} // namespace medorin::test

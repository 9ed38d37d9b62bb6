#pragma once
// Large ABC/VEN data sets of the delivered shape, for benchmarks and load tests.
//
//   Db& db = ...;                                       // a database made from the delivered scripts
//   abcven::data::generateRegister(db, session.pm3(), 50000);   // certificates in main_s / id8_s
//   abcven::data::generateConsumption(db, 1000000);             // lines in abc_ven
//
// Or from the shell:  abcven_datagen --home DIR [--lines N] [--certificates N] [--seed S]
//                                    [--replace-register] [--from YYYY-MM-DD --to YYYY-MM-DD]
//
// Everything is deterministic for a seed. Names are invented Cyrillic words starting with a
// capital letter, like the register's; ATX codes are 7 characters under the delivered
// classifier's level-4 groups, so every prefix level joins atx_c / atx_c7_2. Consumption lines
// carry departments of abc_dep (plus "без отделения"), sources of abc_finans, one VEN per INN,
// and money spread so that the ABC classes are all populated. Lines are appended with the
// table's keys disabled and rebuilt at the end (MyISAM), in multi-row INSERTs.
#include <QDate>
#include <QString>

namespace medorin {
class Db;
}

namespace medorin::abcven::data {

struct ConsumptionOptions {
    quint32 seed = 1;
    QDate from = QDate(2023, 1, 1);
    QDate to = QDate(2024, 12, 31);
    int inns = 2000;          // distinct INNs the lines are spread over
    int tradesPerInn = 3;     // trade names per INN
    int formsPerTrade = 3;    // release forms per trade name
};

// Appends `lines` consumption lines to abc_ven.
void generateConsumption(Db& db, qint64 lines, const ConsumptionOptions& options = {});

// Adds `certificates` register certificates (main_s, ENCODE()d with dataKey2) with two or three
// release forms each (id8_s); a few percent expired. replace empties both tables first.
void generateRegister(Db& db, const QString& dataKey2, int certificates, quint32 seed = 1,
                      bool replace = false);

// The invented word number n (stable for a seed); exposed so benchmarks can type real prefixes.
QString inventedName(quint32 seed, int n);

} // namespace medorin::abcven::data

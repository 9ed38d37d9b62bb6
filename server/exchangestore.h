#pragma once
// What the exchange server keeps in its database: the user directory, update scripts and
// program versions (their archives are files of the server's home), messages to users,
// messages from users, connection notes and adverse-reaction notifications by region.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace medorin {
class Db;
}

namespace medorin::server {

// Creates the server's tables when missing (the database itself must exist). On a database
// server every table is InnoDB with a primary key, as a Galera cluster replicates nothing else.
// Writes that must happen together are run by the caller in one transaction (inTransaction):
// every add* function below may then run twice after a conflict abort, and does nothing twice.
void createExchangeSchema(Db& db);
// Removes request keys older than 30 days and backup pieces of uploads that never finished.
void forgetStaleWork(Db& db);

// A write a workstation may send again (its reply was lost, or it tried another host) is done
// once: its reply is kept under the request's key (in the same transaction as the write) and
// given again for the same key.
std::optional<QString> recordedReply(Db& db, const QString& key);
void recordReply(Db& db, const QString& key, const QString& reply);
void forgetReply(Db& db, const QString& key);

// Archives kept in the database (a database server shared by several medorin-server processes,
// a cluster, where each process has a home of its own): the backups by their owner's GUID and
// the published update archives (and signatures) by file name. An archive is written in pieces,
// each in its own transaction, then published in one transaction; the pieces of the archive it
// replaces are dropped afterwards, one per statement. A reader sees the old one or the new one
// whole. storeArchive runs its own transactions (not inside the caller's).
//
// Every write stays within one packet of Galera's group communication (64500 bytes by default):
// a node sends its writes in one queue of at most 128 packets, and a write of many packets
// (a megabyte is seventeen) can fill it while a lost node is being dropped, so the survivors'
// new primary component cannot send its state UUID and stays unusable until the next change
// of members. With one packet per write, the queue never holds more than the open
// connections' writes.
enum class Archive { Backup, Published };
inline constexpr qsizetype ArchivePiece = 48 << 10;
void storeArchive(Db& db, Archive kind, const QString& key, const QByteArray& data);
// The same in steps, for an archive that arrives in pieces: a new upload's name, its pieces
// (seq from 0), then its publication under key; or, when it does not finish, its pieces dropped.
QString newArchiveUpload();
void addArchivePiece(Db& db, const QString& upload, int seq, const QByteArray& data);
void publishArchive(Db& db, Archive kind, const QString& key, const QString& upload, qint64 size, int pieces, const QString& sha256);
void dropArchivePieces(Db& db, Archive kind, const QString& upload);
// nullopt when there is none; throws Error(FileFormat) when the stored bytes do not check.
std::optional<QByteArray> storedArchive(Db& db, Archive kind, const QString& key);

// The directory entry's columns in reply order (lines 1..16, then 19 and 20+: changes, dop).
const QStringList& directoryColumns();

qint64 highestDirectoryNumber(Db& db);
// The reply lines of entry n (line 0 the number, 1..16 fields, 17 and 18 empty, 19 changes,
// 20.. the extra lines); nullopt when there is no entry with that number.
std::optional<QStringList> directoryEntry(Db& db, qint64 n);
// Adds an entry from column=value pairs (columns of directoryColumns() only); returns its number.
qint64 addDirectoryEntry(Db& db, const QList<QPair<QString, QString>>& fields);

qint64 highestScriptNumber(Db& db);
qint64 scriptSize(Db& db, qint64 n); // 0 when unknown
void addScript(Db& db, qint64 n, qint64 size);

QString newestVersion(Db& db); // "0" when none
qint64 newestVersionSize(Db& db);
void addVersion(Db& db, const QString& version, qint64 size);

// Messages to one user newer than afterId.
qint64 countMessagesFor(Db& db, const QString& guid, qint64 afterId);
struct UserMessage {
    qint64 id;
    QString guid, date, text;
};
std::optional<UserMessage> nextMessageFor(Db& db, const QString& guid, qint64 afterId);
qint64 addMessageFor(Db& db, const QString& guid, const QString& text);

// Returns the stored message's number.
qint64 storeMail(Db& db, const QString& text, const QString& email, const QString& guid);
void storeConnectInfo(Db& db, const QString& guid, const QString& info);

// Adverse-reaction notifications: the 54 values of a notification, the 11 of each medication
// line (the first value of a notification is its GUID's position 7, kept as given).
qint64 highestNotification(Db& db);
QList<qint64> notificationsOfRegion(Db& db, const QString& region, qint64 afterId);
std::optional<QStringList> notification(Db& db, qint64 id);
QList<qint64> medicationLinesOf(Db& db, const QString& notificationGuid);
std::optional<QStringList> medicationLine(Db& db, qint64 id);
qint64 addNotification(Db& db, const QString& region, const QStringList& values);
qint64 addMedicationLine(Db& db, const QStringList& values);

// Accounts: each workstation account (a user's GUID) proves itself with the secret the server
// gave it at its first registration; the server keeps only the secret's SHA-256.
// A new secret for guid, or nullopt when the GUID is already registered.
std::optional<QString> registerAccount(Db& db, const QString& guid, const QString& address);
bool accountSecretMatches(Db& db, const QString& guid, const QString& secret);
int accountsRegisteredFrom(Db& db, const QString& address, int withinSeconds);
// Rights the staff grant on the server ("poboch": the region's notifications).
void grantRight(Db& db, const QString& guid, const QString& right);
bool hasRight(Db& db, const QString& guid, const QString& right);
// The region (obl_fed) of guid's directory entry; empty when it has none.
QString regionOf(Db& db, const QString& guid);
// The region a notification, a notification GUID or a medication line belongs to (nullopt: none).
std::optional<QString> notificationRegion(Db& db, qint64 id);
std::optional<QString> notificationRegionByGuid(Db& db, const QString& guid);
std::optional<QString> medicationLineRegion(Db& db, qint64 id);
// Rows an account stored lately (rate limits).
int mailsFrom(Db& db, const QString& guid, int withinSeconds);
int connectInfosFrom(Db& db, const QString& guid, int withinSeconds);

} // namespace medorin::server

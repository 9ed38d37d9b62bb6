/*
 * Creates and upgrades the exchange server's tables, then gives the handlers one function per
 * table operation, each run on a Db the caller supplies. Rows that workstations fetch "after the
 * highest number they have" (directory entries, messages, notifications, medication lines,
 * versions) get their ids from nextNumber, so the caller must hold a transaction around those
 * inserts. An archive is written as numbered pieces under a fresh upload id, then published by
 * pointing its keyed row at that id; readers join the pieces and check them, and pieces no row
 * points at are removed on publish or by forgetStaleWork. Keyed requests keep their reply in
 * request_done, and account secrets are kept only as SHA-256 hex.
 */
#include "server/exchangestore.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "error.h"
#include "passwordhash.h"
#include "server/dbpool.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUuid>

namespace medorin::server {

// Every statement uses IF NOT EXISTS or checks first, so this may run at every start and in
// several processes at once; the engine and cp1251 charset go into each table through the shared
// tail.
void createExchangeSchema(Db& db) {
    // Rows are small and read by key; InnoDB where the server has it (a MariaDB server or a
    // Galera cluster replicates InnoDB only), MyISAM on the embedded single site.
    const QString engine = db.isEmbedded() ? QStringLiteral("MyISAM") : QStringLiteral("InnoDB");
    const QString tail = QStringLiteral(") ENGINE=") + engine + QStringLiteral(" DEFAULT CHARSET=cp1251");
    db.exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS site_user (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                "fio_f VARCHAR(255) NOT NULL DEFAULT '', fio_i VARCHAR(255) NOT NULL DEFAULT '', "
                "fio_o VARCHAR(255) NOT NULL DEFAULT '', pass VARCHAR(255) NOT NULL DEFAULT '', "
                "fed_okrug VARCHAR(100) NOT NULL DEFAULT '', obl_fed VARCHAR(255) NOT NULL DEFAULT '', "
                "town VARCHAR(255) NOT NULL DEFAULT '', phone_lich VARCHAR(100) NOT NULL DEFAULT '', "
                "phone_work VARCHAR(100) NOT NULL DEFAULT '', adress_uchr VARCHAR(255) NOT NULL DEFAULT '', "
                "address VARCHAR(255) NOT NULL DEFAULT '', work_place VARCHAR(255) NOT NULL DEFAULT '', "
                "dolgnost VARCHAR(255) NOT NULL DEFAULT '', guid VARCHAR(38) NOT NULL, activ CHAR(1) NOT NULL DEFAULT '1', "
                "date_ VARCHAR(20) NOT NULL DEFAULT '', changes VARCHAR(255) NOT NULL DEFAULT '', dop TEXT NULL, "
                "UNIQUE KEY guid (guid)") + tail);
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS update_script (id INT NOT NULL PRIMARY KEY, size BIGINT NOT NULL, "
                           "added DATETIME NOT NULL") + tail);
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS program_version (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                           "ver VARCHAR(30) NOT NULL, size BIGINT NOT NULL, added DATETIME NOT NULL") + tail);
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS spec_information (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                           "Guid VARCHAR(38) NOT NULL, date_ VARCHAR(30) NOT NULL, text_ TEXT NOT NULL, "
                           "KEY Guid (Guid, id)") + tail);
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS mail (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, text_ TEXT NOT NULL, "
                           "email VARCHAR(255) NOT NULL, guid VARCHAR(38) NOT NULL, received DATETIME NOT NULL, "
                           "KEY sender (guid, received)") + tail);
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS connect_info (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                           "guid VARCHAR(38) NOT NULL, info VARCHAR(255) NOT NULL, received DATETIME NOT NULL, "
                           "KEY sender (guid, received)") + tail);
    // Tables of older servers get the keys the rate limits read by.
    // Several processes of a region may start together: a key another one added meanwhile is fine.
    for (const char* table : {"mail", "connect_info"}) {
        // Asked twice: once to skip the ALTER, and again after a failed ALTER to tell a real error
        // from another process having added the same key a moment earlier.
        auto hasKey = [&] {
            return !db.query(QStringLiteral("SHOW INDEX FROM `") + QLatin1String(table) + QStringLiteral("` WHERE Key_name='sender'"))
                        .isEmpty();
        };
        if (hasKey()) continue;
        try {
            db.exec(QStringLiteral("ALTER TABLE `") + QLatin1String(table) + QStringLiteral("` ADD KEY sender (guid, received)"));
        } catch (const Error&) {
            // The ALTER's error is swallowed only when the key now exists; any other failure
            // reaches the caller.
            if (!hasKey()) throw;
        }
    }
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS account (guid VARCHAR(38) NOT NULL PRIMARY KEY, "
                           "secret_sha256 CHAR(64) NOT NULL, address VARCHAR(64) NOT NULL, created DATETIME NOT NULL, "
                           "KEY address (address, created)") + tail);
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS account_right (guid VARCHAR(38) NOT NULL, priv VARCHAR(30) NOT NULL, "
                           "PRIMARY KEY (guid, priv)") + tail);
    // The directory carries password hashes only: entries of older servers are hashed once.
    const ResultSet clear = db.query(QStringLiteral("SELECT id, pass FROM site_user WHERE pass<>'' AND pass NOT LIKE '$argon2id$%'"));
    for (const Row& r : clear)
        db.exec(QStringLiteral("UPDATE site_user SET pass=? WHERE id=? AND pass=?"), {hashPassword(r.text(1)), r.integer(0), r.text(1)});
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS adverse (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                           "obl_fed VARCHAR(255) NOT NULL, guid VARCHAR(38) NOT NULL, fields MEDIUMTEXT NOT NULL, "
                           "KEY region (obl_fed, id), UNIQUE KEY guid (guid)") + tail);
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS adverse_add (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                           "guid_main VARCHAR(38) NOT NULL, fields TEXT NOT NULL, KEY guid_main (guid_main)") + tail);
    // A recorded reply stays for 30 days; forgetStaleWork removes older rows using the done key.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS request_done (request_key CHAR(64) NOT NULL PRIMARY KEY, "
                           "reply MEDIUMTEXT NOT NULL, done DATETIME NOT NULL, KEY done (done)") + tail);
    // Archives kept in the database: a row per backup (by GUID) and per published update archive
    // (by file name), their bytes in pieces.
    const QString archiveColumns = QStringLiteral(" upload CHAR(32) NOT NULL, size BIGINT NOT NULL, chunks INT NOT NULL, "
                                                  "sha256 CHAR(64) NOT NULL, stored DATETIME NOT NULL");
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS backup_archive (guid VARCHAR(38) NOT NULL PRIMARY KEY,") + archiveColumns + tail);
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS published_file (name VARCHAR(64) NOT NULL PRIMARY KEY,") + archiveColumns + tail);
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS archive_chunk (upload CHAR(32) NOT NULL, seq INT NOT NULL, "
                           "data MEDIUMBLOB NOT NULL, added DATETIME NOT NULL, PRIMARY KEY (upload, seq), KEY added (added)") + tail);
}

namespace {
// Rows are deleted one statement each (autocommit): a delete of many rows replicates every
// row's image in one write, which for archive pieces would be megabytes.
void deletePieces(Db& db, const QString& upload) {
    // The seq values are read first and then deleted one row per statement, so an upload of 40
    // pieces costs one SELECT and 40 single-row DELETEs.
    for (const Row& r : db.query(QStringLiteral("SELECT seq FROM archive_chunk WHERE upload=? ORDER BY seq"), {upload}))
        db.exec(QStringLiteral("DELETE FROM archive_chunk WHERE upload=? AND seq=?"), {upload, r.integer(0)});
}
} // namespace

// Run periodically. Pieces are added before their upload is published, so an upload still in
// progress is unreferenced; the one-day margin keeps it. Only older unreferenced pieces are
// treated as leftovers of failed or replaced uploads.
void forgetStaleWork(Db& db) {
    // Deleted one key at a time for the same replication reason given for deletePieces.
    for (const Row& r : db.query(QStringLiteral("SELECT request_key FROM request_done WHERE done < NOW() - INTERVAL 30 DAY")))
        db.exec(QStringLiteral("DELETE FROM request_done WHERE request_key=?"), {r.text(0)});
    const ResultSet stale = db.query(QStringLiteral("SELECT DISTINCT upload FROM archive_chunk WHERE added < NOW() - INTERVAL 1 DAY AND upload NOT IN "
                                                    "(SELECT upload FROM backup_archive UNION SELECT upload FROM published_file)"));
    for (const Row& r : stale) deletePieces(db, r.text(0));
}

namespace {
// The next number of a table whose rows workstations fetch "after the highest number they have":
// numbers must grow in the order rows become visible. An auto-increment would not on a cluster
// (each node hands out its own interleaved numbers, and a lower one can commit later); the
// highest number read with a lock inside the caller's transaction does, because two nodes that
// take the same number conflict at commit and one of them runs again.
qint64 nextNumber(Db& db, const QString& table) {
    // COALESCE makes an empty table start at 1. FOR UPDATE only has effect inside a transaction
    // the caller has opened.
    return db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM ") + table + QStringLiteral(" FOR UPDATE")).toLongLong();
}
} // namespace

// Used before doing a keyed request's work: a reply found here is sent again instead of repeating
// the write. FOR UPDATE makes a parallel copy inside a transaction wait on the same key. The
// embedded MyISAM tables have no transactions, and the server's keyed-write mutex covers that
// case.
std::optional<QString> recordedReply(Db& db, const QString& key) {
    const ResultSet rs = db.query(QStringLiteral("SELECT reply FROM request_done WHERE request_key=? FOR UPDATE"), {key});
    if (rs.isEmpty()) return std::nullopt;
    return rs[0].text(0);
}

// Drops a kept reply so the same key can be done again.
void forgetReply(Db& db, const QString& key) { db.exec(QStringLiteral("DELETE FROM request_done WHERE request_key=?"), {key}); }

// request_key is the primary key, so recording a key twice fails instead of keeping two replies.
void recordReply(Db& db, const QString& key, const QString& reply) {
    db.exec(QStringLiteral("INSERT INTO request_done (request_key, reply, done) VALUES (?, ?, NOW())"), {key, reply});
}

namespace {
// The table of a kind of archive and its key column (fixed names, never from input).
std::pair<QString, QString> archiveTable(Archive kind) {
    // Any kind other than Backup maps to published_file. The names are fixed literals, and the
    // callers splice them straight into SQL.
    return kind == Archive::Backup ? std::pair{QStringLiteral("backup_archive"), QStringLiteral("guid")}
                                   : std::pair{QStringLiteral("published_file"), QStringLiteral("name")};
}
QString sha256Of(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}
} // namespace

// Each store gets a new id, so its pieces never mix with those of an earlier or parallel upload of
// the same key.
QString newArchiveUpload() { return QUuid::createUuid().toString(QUuid::Id128); }

void addArchivePiece(Db& db, const QString& upload, int seq, const QByteArray& data) {
    inTransaction(db, [&](Db& d) {
        // REPLACE lets a piece be sent again under the same (upload, seq) without a duplicate-key
        // error; the bytes go through SqlValue::bytes so they are kept as a blob, not as text.
        d.exec(bindSql(QStringLiteral("REPLACE INTO archive_chunk (upload, seq, data, added) VALUES (?, ?, ?, NOW())"),
                       {upload, seq, SqlValue::bytes(data)}));
    });
}

// Readers see the archive only once this row commits; until then the previous upload, if any, is
// still served whole.
void publishArchive(Db& db, Archive kind, const QString& key, const QString& upload, qint64 size, int pieces, const QString& sha256) {
    const auto [table, column] = archiveTable(kind);
    QString previous;
    inTransaction(db, [&](Db& d) {
        // Locking the key's row while reading which upload it pointed at keeps a parallel publish
        // of the same key from reading the same previous upload.
        previous =
            d.scalar(QStringLiteral("SELECT upload FROM ") + table + QStringLiteral(" WHERE ") + column + QStringLiteral("=? FOR UPDATE"), {key});
        d.exec(QStringLiteral("REPLACE INTO ") + table + QStringLiteral(" (") + column +
                   QStringLiteral(", upload, size, chunks, sha256, stored) VALUES (?, ?, ?, ?, ?, NOW())"),
               {key, upload, size, pieces, sha256});
    });
    // no longer referenced: pieces a failure leaves here are the daily clean-up's
    if (!previous.isEmpty() && previous != upload) deletePieces(db, previous);
}

// Deletes the pieces only while no row of this kind points at the upload. If a failure happened
// after publishArchive committed, the pieces are live and are kept.
void dropArchivePieces(Db& db, Archive kind, const QString& upload) {
    const QString table = archiveTable(kind).first;
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE upload=?"), {upload}).toInt() == 0)
        deletePieces(db, upload);
}

// Drives the whole write for a caller that holds the full archive in memory: pieces, then publish,
// and on failure removes what it added.
void storeArchive(Db& db, Archive kind, const QString& key, const QByteArray& data) {
    const QString upload = newArchiveUpload();
    int seq = 0;
    try {
        // The seq == 0 condition makes an empty archive still store one empty piece, so it
        // publishes with 1 piece and size 0. With data of 2.5 × ArchivePiece bytes the loop adds
        // pieces 0, 1 and 2 and leaves seq at 3, the count publishArchive records.
        for (qsizetype at = 0; at < data.size() || seq == 0; at += ArchivePiece, ++seq)
            addArchivePiece(db, upload, seq, data.mid(at, ArchivePiece));
        publishArchive(db, kind, key, upload, data.size(), seq, sha256Of(data));
    } catch (const Error&) {
        // The clean-up's own statements would overwrite the error number, so the number is read
        // first; it decides whether the caller sees Unavailable or the original error.
        const unsigned code = db.errorNumber(); // before the clean-up's own statement
        try {
            dropArchivePieces(db, kind, upload);
        } catch (const Error&) {
            // left to forgetStaleWork
        }
        // A database that does not serve is reported as Unavailable; the header's sendStored
        // answers that case with 503.
        if (isUnavailableError(code)) throw Unavailable("the database does not serve");
        throw;
    }
}

// Returns nullopt when the key has no row. Throws FileFormat when the pieces do not add up to what
// was published.
std::optional<QByteArray> storedArchive(Db& db, Archive kind, const QString& key) {
    const auto [table, column] = archiveTable(kind);
    const ResultSet head = db.query(QStringLiteral("SELECT upload, size, chunks, sha256 FROM ") + table + QStringLiteral(" WHERE ") +
                                        column + QStringLiteral("=?"),
                                    {key});
    if (head.isEmpty()) return std::nullopt;
    // Pieces are joined in seq order, so storage order does not matter.
    const ResultSet parts = db.query(QStringLiteral("SELECT data FROM archive_chunk WHERE upload=? ORDER BY seq"), {head[0].text(0)});
    QByteArray data;
    // The published size is only a reservation hint; the SHA-256 check below decides whether the
    // data is accepted.
    data.reserve(qsizetype(head[0].integer(1)));
    for (const Row& r : parts) data += r.bytes(0);
    // never hand out an archive that is not the one received
    if (parts.size() != head[0].integer(2) || sha256Of(data) != head[0].text(3))
        throw Error(ErrorCode::FileFormat, QStringLiteral("Архив в базе данных повреждён"), key);
    return data;
}

// The order here is the reply layout of directoryEntry and also the set of names addDirectoryEntry
// accepts; the list has 18 columns, with changes at index 16 and dop at 17.
const QStringList& directoryColumns() {
    static const QStringList columns{
        QStringLiteral("fio_f"),     QStringLiteral("fio_i"),      QStringLiteral("fio_o"),       QStringLiteral("pass"),
        QStringLiteral("fed_okrug"), QStringLiteral("obl_fed"),    QStringLiteral("town"),        QStringLiteral("phone_lich"),
        QStringLiteral("phone_work"), QStringLiteral("adress_uchr"), QStringLiteral("address"),   QStringLiteral("work_place"),
        QStringLiteral("dolgnost"),  QStringLiteral("guid"),       QStringLiteral("activ"),       QStringLiteral("date_"),
        QStringLiteral("changes"),   QStringLiteral("dop")};
    return columns;
}

// Workstations compare this with the highest entry number they have and fetch the ones above it.
qint64 highestDirectoryNumber(Db& db) {
    return db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM site_user")).toLongLong();
}

namespace {
// One reply line: a field never breaks the line layout.
QString oneLine(QString v) { return v.replace(u'\r', u' ').replace(u'\n', u' '); }
} // namespace

std::optional<QStringList> directoryEntry(Db& db, qint64 n) {
    const QStringList& cols = directoryColumns();
    const ResultSet rs = db.query(QStringLiteral("SELECT ") + cols.join(u',') + QStringLiteral(" FROM site_user WHERE id=?"), {n});
    if (rs.isEmpty()) return std::nullopt;
    const Row& r = rs[0];
    QStringList lines{QString::number(n)};
    for (int i = 0; i < 16; ++i) lines << oneLine(r.text(i)); // lines 1..16
    lines << QString() << QString() << oneLine(r.text(16));    // 17, 18 unused; 19 changes
    QString dop = r.text(17);
    // CRLF is turned into LF before any lone CR, so a Windows line break becomes one line, not
    // two.
    dop.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // An empty dop adds no lines; splitting it would have added one empty line.
    if (!dop.isEmpty()) lines << dop.split(u'\n');
    return lines;
}

// Fields not in directoryColumns are refused by name, a guid field is required, and the id comes
// from nextNumber, so the caller must hold a transaction.
qint64 addDirectoryEntry(Db& db, const QList<QPair<QString, QString>>& fields) {
    QStringList names;
    QList<SqlValue> values;
    for (const auto& [name, value] : fields) {
        if (!directoryColumns().contains(name))
            throw Error(ErrorCode::BadInput, QStringLiteral("Нет такого поля справочника пользователей"), name);
        names << name;
        // The directory is copied to every workstation: a password goes in only as its hash.
        values << (name == QStringLiteral("pass") && !isPasswordHash(value) ? hashPassword(value) : value);
    }
    // guid is NOT NULL with no default, and it is the unique key that regionOf reads by.
    if (!names.contains(QStringLiteral("guid")))
        throw Error(ErrorCode::BadInput, QStringLiteral("Не указан GUID пользователя"));
    // Column names come from the fixed list above, values only as literals.
    QStringList marks;
    for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    const qint64 id = nextNumber(db, QStringLiteral("site_user"));
    values.prepend(id);
    db.exec(bindSql(QStringLiteral("INSERT INTO site_user (id,") + names.join(u',') + QStringLiteral(") VALUES (?,") +
                        marks.join(u',') + u')',
                    values));
    return id;
}

qint64 highestScriptNumber(Db& db) {
    return db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM update_script")).toLongLong();
}

qint64 scriptSize(Db& db, qint64 n) {
    return db.scalar(QStringLiteral("SELECT size FROM update_script WHERE id=?"), {n}).toLongLong();
}

// REPLACE on the script's own number, so publishing script n again updates its size instead of
// adding a second row.
void addScript(Db& db, qint64 n, qint64 size) {
    db.exec(QStringLiteral("REPLACE INTO update_script (id, size, added) VALUES (?, ?, NOW())"), {n, size});
}

// With no version published the reply is "0", not an empty line.
QString newestVersion(Db& db) {
    const QString v = db.scalar(QStringLiteral("SELECT ver FROM program_version ORDER BY id DESC LIMIT 1"));
    return v.isEmpty() ? QStringLiteral("0") : v;
}

// Reads the same newest row as newestVersion.
qint64 newestVersionSize(Db& db) {
    return db.scalar(QStringLiteral("SELECT size FROM program_version ORDER BY id DESC LIMIT 1")).toLongLong();
}

// The id comes from nextNumber, so the caller's transaction must cover this insert.
void addVersion(Db& db, const QString& version, qint64 size) {
    db.exec(QStringLiteral("INSERT INTO program_version (id, ver, size, added) VALUES (?, ?, ?, NOW())"),
            {nextNumber(db, QStringLiteral("program_version")), version, size});
}

// Together with nextMessageFor it lets a workstation count its pending messages and then take them
// one at a time, each call passing the id of the last one it got.
qint64 countMessagesFor(Db& db, const QString& guid, qint64 afterId) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM spec_information WHERE Guid=? AND id>?"), {guid, afterId})
        .toLongLong();
}

std::optional<UserMessage> nextMessageFor(Db& db, const QString& guid, qint64 afterId) {
    const ResultSet rs = db.query(
        QStringLiteral("SELECT id, Guid, date_, text_ FROM spec_information WHERE Guid=? AND id>? ORDER BY id LIMIT 1"),
        {guid, afterId});
    if (rs.isEmpty()) return std::nullopt;
    return UserMessage{rs[0].integer(0), rs[0].text(1), rs[0].text(2), rs[0].text(3)};
}

// The date is stored as text in the fixed form the query writes, and the id comes from nextNumber
// inside the caller's transaction.
qint64 addMessageFor(Db& db, const QString& guid, const QString& text) {
    const qint64 id = nextNumber(db, QStringLiteral("spec_information"));
    db.exec(QStringLiteral("INSERT INTO spec_information (id, Guid, date_, text_) VALUES (?, ?, DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i:%s'), ?)"),
            {id, guid, text});
    return id;
}

// Mail uses the plain auto-increment id, since no client fetches mail by number; the id is
// returned to the caller.
qint64 storeMail(Db& db, const QString& text, const QString& email, const QString& guid) {
    db.exec(QStringLiteral("INSERT INTO mail (text_, email, guid, received) VALUES (?, ?, ?, NOW())"), {text, email, guid});
    return qint64(db.lastInsertId());
}

void storeConnectInfo(Db& db, const QString& guid, const QString& info) {
    // Cut to 255 characters to fit the VARCHAR(255) column.
    db.exec(QStringLiteral("INSERT INTO connect_info (guid, info, received) VALUES (?, ?, NOW())"), {guid, info.left(255)});
}

qint64 highestNotification(Db& db) {
    return db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM adverse")).toLongLong();
}

namespace {
QList<qint64> ids(const ResultSet& rs) {
    QList<qint64> out;
    for (const Row& r : rs) out << r.integer(0);
    return out;
}
// Fields are stored joined by "!@!", and splitting gives back the list in the order it was sent.
std::optional<QStringList> fieldsOf(const ResultSet& rs) {
    if (rs.isEmpty()) return std::nullopt;
    return rs[0].text(0).split(QStringLiteral("!@!"));
}
} // namespace

// Ids above the one the workstation already has, in ascending order, so the last one fetched
// becomes the next call's afterId.
QList<qint64> notificationsOfRegion(Db& db, const QString& region, qint64 afterId) {
    return ids(db.query(QStringLiteral("SELECT id FROM adverse WHERE obl_fed=? AND id>? ORDER BY id"), {region, afterId}));
}

std::optional<QStringList> notification(Db& db, qint64 id) {
    return fieldsOf(db.query(QStringLiteral("SELECT fields FROM adverse WHERE id=?"), {id}));
}

QList<qint64> medicationLinesOf(Db& db, const QString& notificationGuid) {
    return ids(db.query(QStringLiteral("SELECT id FROM adverse_add WHERE guid_main=? ORDER BY id"), {notificationGuid}));
}

std::optional<QStringList> medicationLine(Db& db, qint64 id) {
    return fieldsOf(db.query(QStringLiteral("SELECT fields FROM adverse_add WHERE id=?"), {id}));
}

// Exactly 54 values. Value 7 is kept as the notification's guid, which is unique and is what
// medication lines refer to through their guid_main.
qint64 addNotification(Db& db, const QString& region, const QStringList& values) {
    if (values.size() != 54)
        throw Error(ErrorCode::BadInput, QStringLiteral("Извещение должно содержать 54 значения"),
                    QString::number(values.size()));
    const qint64 id = nextNumber(db, QStringLiteral("adverse"));
    db.exec(QStringLiteral("INSERT INTO adverse (id, obl_fed, guid, fields) VALUES (?, ?, ?, ?)"),
            {id, region, values[7], values.join(QStringLiteral("!@!"))});
    return id;
}

// Exactly 11 values. Value 1 is the guid of the notification the line belongs to.
qint64 addMedicationLine(Db& db, const QStringList& values) {
    if (values.size() != 11)
        throw Error(ErrorCode::BadInput, QStringLiteral("Строка сопутствующего препарата должна содержать 11 значений"),
                    QString::number(values.size()));
    const qint64 id = nextNumber(db, QStringLiteral("adverse_add"));
    db.exec(QStringLiteral("INSERT INTO adverse_add (id, guid_main, fields) VALUES (?, ?, ?)"),
            {id, values[1], values.join(QStringLiteral("!@!"))});
    return id;
}

namespace {
// The secrets registerAccount makes are base64url text, so the Latin-1 conversion keeps every
// character.
QByteArray sha256Hex(const QString& secret) {
    return QCryptographicHash::hash(secret.toLatin1(), QCryptographicHash::Sha256).toHex();
}
} // namespace

// Returns the new secret once, or nullopt when the GUID already has an account. Only the secret's
// SHA-256 hex is stored, so a secret cannot be read back later.
std::optional<QString> registerAccount(Db& db, const QString& guid, const QString& address) {
    if (!db.query(QStringLiteral("SELECT guid FROM account WHERE guid=?"), {guid}).isEmpty()) return std::nullopt;
    QByteArray raw(32, Qt::Uninitialized);
    // 32 bytes filled as 8 32-bit words from the system generator; base64url without padding turns
    // them into a 43-character secret.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    const QString secret = QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    try {
        db.exec(QStringLiteral("INSERT INTO account (guid, secret_sha256, address, created) VALUES (?, ?, ?, NOW())"),
                {guid, QString::fromLatin1(sha256Hex(secret)), address.left(64)});
    } catch (const Error&) {
        // Another failure (a deadlock, a lost connection) goes to the caller as it is: a further
        // statement here would hide its number from the transaction's rerun.
        if (db.errorNumber() != 1062) throw;
        return std::nullopt; // registered by a parallel request between the look-up and the insert
    }
    return secret;
}

// The SHA-256 of the given secret is compared with the stored hex. A stored value whose length
// differs from the given digest's 64 characters gives false without any comparison.
bool accountSecretMatches(Db& db, const QString& guid, const QString& secret) {
    const QByteArray stored = db.scalar(QStringLiteral("SELECT secret_sha256 FROM account WHERE guid=?"), {guid}).toLatin1();
    const QByteArray given = sha256Hex(secret);
    if (stored.size() != given.size()) return false;
    unsigned char diff = 0; // the same time whatever the first differing byte
    // Every byte is compared even after a difference, so the time taken does not depend on where
    // the first mismatch is.
    for (int i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(stored[i] ^ given[i]);
    return diff == 0;
}

// Feeds the accounts-per-address limit. It is read by the (address, created) key.
int accountsRegisteredFrom(Db& db, const QString& address, int withinSeconds) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM account WHERE address=? AND created > NOW() - INTERVAL ? SECOND"),
                     {address.left(64), withinSeconds})
        .toInt();
}

void grantRight(Db& db, const QString& guid, const QString& right) {
    // INSERT IGNORE makes granting a right that is already held a no-op, since (guid, priv) is the
    // primary key.
    db.exec(QStringLiteral("INSERT IGNORE INTO account_right (guid, priv) VALUES (?, ?)"), {guid, right});
}

bool hasRight(Db& db, const QString& guid, const QString& right) {
    return !db.query(QStringLiteral("SELECT guid FROM account_right WHERE guid=? AND priv=?"), {guid, right}).isEmpty();
}

// The region of the account's directory entry, by its guid. It is compared with a notification's
// region by the *Region functions below.
QString regionOf(Db& db, const QString& guid) {
    return db.scalar(QStringLiteral("SELECT obl_fed FROM site_user WHERE guid=? ORDER BY id DESC LIMIT 1"), {guid});
}

namespace {
std::optional<QString> firstText(const ResultSet& rs) {
    if (rs.isEmpty()) return std::nullopt;
    return rs[0].text(0);
}
} // namespace

std::optional<QString> notificationRegion(Db& db, qint64 id) {
    return firstText(db.query(QStringLiteral("SELECT obl_fed FROM adverse WHERE id=?"), {id}));
}

std::optional<QString> notificationRegionByGuid(Db& db, const QString& guid) {
    return firstText(db.query(QStringLiteral("SELECT obl_fed FROM adverse WHERE guid=?"), {guid}));
}

// A medication line has no region of its own: it takes the region of the notification whose guid
// is its guid_main, and gives nullopt when that notification is missing.
std::optional<QString> medicationLineRegion(Db& db, qint64 id) {
    return firstText(db.query(
        QStringLiteral("SELECT a.obl_fed FROM adverse_add l JOIN adverse a ON a.guid=l.guid_main WHERE l.id=?"), {id}));
}

// Counts an account's mail within the window. The sender (guid, received) key that
// createExchangeSchema also adds to older tables serves this count and the one below.
int mailsFrom(Db& db, const QString& guid, int withinSeconds) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM mail WHERE guid=? AND received > NOW() - INTERVAL ? SECOND"),
                     {guid, withinSeconds})
        .toInt();
}

int connectInfosFrom(Db& db, const QString& guid, int withinSeconds) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM connect_info WHERE guid=? AND received > NOW() - INTERVAL ? SECOND"),
                     {guid, withinSeconds})
        .toInt();
}

} // namespace medorin::server

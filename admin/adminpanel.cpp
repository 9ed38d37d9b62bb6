#include "admin/adminpanel.h"
#include "db/sqltext.h"
#include "error.h"
#include "home.h"
#include "office/sheetreader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace medorin {

bool adminCodeMatches(const Home& home, const QString& typed) {
    const QString code = home.setting(conf::AdminCode);
    return !code.isEmpty() && typed == code;
}

QStringList resetStatements() {
    QStringList s{QStringLiteral("TRUNCATE TABLE `priv_user`"),
                  QStringLiteral("DELETE FROM `reg` WHERE `id`<>1"),
                  QStringLiteral("UPDATE `reg` SET `activ`='1' WHERE `id`=1"),
                  QStringLiteral("UPDATE `inf` SET `znachenie`='0' WHERE `name`='NPR_inet_id'"),
                  QStringLiteral("ALTER TABLE `reg` AUTO_INCREMENT=2")};
    for (const char* t : {"script", "inf_adverse", "inf_adverse_add", "abc_ven", "abc_null", "abc_vrem", "abc_vrem2",
                          "spec_information", "mail", "phg_patient", "ready494", "main494", "abc_import"})
        s << QStringLiteral("TRUNCATE TABLE `%1`").arg(QLatin1String(t)); // constant names, no input
    return s;
}

void resetDatabase(Db& db) {
    static const QRegularExpression truncate(QStringLiteral("^TRUNCATE TABLE `([a-z0-9_]+)`$"));
    for (const QString& st : resetStatements()) {
        const auto m = truncate.match(st);
        // Some work tables are made by their module on first use; nothing to empty then.
        if (m.hasMatch() && db.query(QStringLiteral("SHOW TABLES LIKE ?"), {m.captured(1)}).isEmpty()) continue;
        db.exec(st);
    }
}

namespace {
// The table's MyISAM files copied while the table is flushed and read-locked.
void copyTableFiles(Db& db, const Home& home, const QString& table, const QString& folder) {
    const QString source = home.dataDir() + QStringLiteral("/") + db.settings().database + u'/';
    db.exec(QStringLiteral("FLUSH TABLES `%1` FOR EXPORT").arg(table)); // constant names only
    try {
        for (const char* ext : {".frm", ".MYD", ".MYI"}) {
            const QString from = source + table + QLatin1String(ext);
            const QString to = folder + table + QLatin1String(ext);
            QFile::remove(to);
            if (!QFile::copy(from, to))
                throw Error(ErrorCode::Io, QStringLiteral("Не удалось скопировать файл таблицы"), to);
        }
    } catch (...) {
        db.exec(QStringLiteral("UNLOCK TABLES"));
        throw;
    }
    db.exec(QStringLiteral("UNLOCK TABLES"));
}
} // namespace

void backupTwoTables(Db& db, const Home& home) {
    if (!db.isEmbedded()) throw Error(ErrorCode::BadInput, admintext::EmbeddedOnly);
    const QString backup = home.file(QStringLiteral("backup/"));
    if (!QDir(backup).exists()) throw Error(ErrorCode::NotFound, admintext::NoBackupFolder, backup);
    db.exec(QStringLiteral("FLUSH TABLES `user`"));
    copyTableFiles(db, home, QStringLiteral("inf_adverse"), home.path());
    copyTableFiles(db, home, QStringLiteral("user"), backup);
}

DbSettings remoteSettings(const Home& home) {
    DbSettings s;
    s.mode = DbSettings::Mode::Server;
    s.host = home.setting(conf::RemoteHost);
    s.port = home.setting(conf::RemotePort).toUInt();
    s.socket = home.setting(conf::RemoteSocket);
    s.user = home.setting(conf::RemoteUser);
    s.password = home.setting(conf::RemotePassword);
    s.database = home.setting(conf::RemoteDatabase);
    return s;
}

qint64 sendPersonalMessage(const DbSettings& remote, const QString& userGuid, const QStringList& textLines) {
    static const QRegularExpression guidForm(QStringLiteral("^\\{[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\\}$"));
    const QString guid = userGuid.trimmed();
    if (!guidForm.match(guid).hasMatch())
        throw Error(ErrorCode::BadInput, QStringLiteral("GUID пользователя указывается в виде {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"),
                    guid);
    Db server(remote);
    server.exec(QStringLiteral("INSERT INTO `spec_information` (`id`, `Guid`, `date_`, `text_`) VALUES (NULL, ?, ?, ?)"),
                {guid.toUpper(), QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy H:mm:ss")),
                 textLines.join(QStringLiteral("\r\n"))});
    return qint64(server.lastInsertId());
}

qint64 insertMonograph(Db& db, const QString& dataKey, const MonographFields& f) {
    db.exec(QStringLiteral("INSERT INTO `tcfs` (`id`, `mnn`, `chim`, `FD`, `FK`, `Pok`, `PPok`, `Dose`, `NPR`, `add`, "
                           "`fVip`, `vzaim`, `DrugBank`, `ATX`) VALUES (NULL, ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?), "
                           "ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?), "
                           "ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?), ENCODE(?, ?))"),
            {f.mnn, dataKey, f.chim, dataKey, f.fd, dataKey, f.fk, dataKey, f.pok, dataKey, f.ppok, dataKey, f.dose,
             dataKey, f.npr, dataKey, f.add, dataKey, f.fVip, dataKey, f.vzaim, dataKey, f.drugBank, dataKey, f.atx,
             dataKey});
    return qint64(db.lastInsertId());
}

QDate registerDate(const QString& text) {
    QString t = text.trimmed();
    if (t.size() >= 3 && t[2] == u'.') { // day.month.year
        const QStringList p = t.split(u'.');
        if (p.size() == 3) t = p[2] + u'.' + p[1] + u'.' + p[0];
    }
    if (t == QStringLiteral("0000.00.00")) t = QStringLiteral("1900.01.01");
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})[.\\-/](\\d{1,2})[.\\-/](\\d{1,2})$"));
    const auto m = ymd.match(t);
    return m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
}

int registerRowCount(const QString& field) {
    const QString t = field.trimmed();
    if (t.isEmpty()) throw Error(ErrorCode::BadInput, admintext::NoRowCount);
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok || n < 0) throw Error(ErrorCode::BadInput, admintext::BadRowCount, t);
    return n;
}

RegisterImportResult importRegister(Db& db, const QString& path, int lastRow, bool newSession,
                                    const std::function<void(int row)>& progress) {
    const office::SheetData sheet = office::readSheet(path, 0);
    if (newSession) db.exec(QStringLiteral("DROP TABLE IF EXISTS `vrem_exel`"));
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS `vrem_exel` (`torg` varchar(300) NULL DEFAULT NULL, `MNN` varchar(300) NULL DEFAULT NULL, "
        "`forma_vip` text NULL, `vender` varchar(300) NULL DEFAULT NULL, `country` varchar(250) NULL DEFAULT NULL, "
        "`vladelec` varchar(250) NULL DEFAULT NULL, `country_vladelec` varchar(250) NULL DEFAULT NULL, "
        "`firm_fasovshik` varchar(250) NULL DEFAULT NULL, `country_fasovshik` varchar(250) NULL DEFAULT NULL, "
        "`num_reg` varchar(100) NULL DEFAULT NULL, `date_reg` date NULL DEFAULT NULL) ENGINE=MyISAM DEFAULT CHARSET=cp1251"));
    RegisterImportResult r;
    const int last = std::min(lastRow, sheet.rowCount()); // rows past the sheet's end hold nothing
    static const QString head = QStringLiteral(
        "INSERT INTO `vrem_exel` (`torg`, `MNN`, `forma_vip`, `vender`, `country`, `vladelec`, `country_vladelec`, "
        "`firm_fasovshik`, `country_fasovshik`, `num_reg`, `date_reg`) VALUES ");
    static const QString tuple = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    constexpr int Batch = 500; // rows per statement: one round trip instead of five hundred
    QString sql;
    int inBatch = 0;
    auto flush = [&](int row) {
        if (inBatch == 0) return;
        db.exec(sql);
        sql.clear();
        inBatch = 0;
        if (progress) progress(row);
    };
    for (int row = 3; row <= last; ++row) {
        QList<SqlValue> v;
        for (int col = 1; col <= 10; ++col) v << SqlValue(sheet.cell(row, col).plainText());
        const office::Cell& dateCell = sheet.cell(row, 11);
        const QDate date = dateCell.type() == office::CellType::Date ? dateCell.date() : registerDate(dateCell.plainText());
        if (!date.isValid() && !dateCell.isEmpty()) ++r.badDates;
        v << SqlValue(date);
        sql += (inBatch ? QStringLiteral(", ") : head) + bindSql(tuple, v);
        ++r.rows;
        if (++inBatch == Batch) flush(row);
    }
    flush(last);
    if (progress) progress(std::max(last, lastRow));
    return r;
}

} // namespace medorin

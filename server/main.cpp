// medorin-server: the project's exchange server.
//   medorin-server --home DIR [--listen HOST:PORT] [database options] [--threads N]
//                  [--db-connections N] [--max-upload-mb N]
//   medorin-server --home DIR admin keygen | script FILE | version VERSION FILE | message GUID TEXT
//                  | user COLUMN=VALUE... | adverse REGION FILE | right GUID RIGHT | account-reset GUID | mail
// HTTPS: --tls-cert FILE --tls-key FILE (or medorin.conf [tls] certificate, key; relative to home);
// without them only 127.0.0.1 is served, unless --plain-http.
// Bounds on clients: --head-timeout S (to send a request's head, default 10), --body-timeout S (to send
// a body: this plus its length at --body-min-rate KB/s, default 10 and 32), --read-timeout S (both
// times at once), --keep-alive S (idle, 2), --max-headers N (64), --max-head-kb N (16),
// --per-address N (connections from one address, 64; 0: none), --max-connections N,
// --write-timeout S (a reply the client takes nothing of, 30), --threads N (workers, 32).
// --library-listener: cpp-httplib's own listener instead (without these bounds; for measurement).
// Limits: --accounts-per-hour N (new accounts per client address), --mail-per-day N,
//         --connect-info-per-day N, --uploads-per-day N (per account); --credential-cache S (a confirmed
//         secret is asked of the database again after this, 30: how long a reset account still works).
// Database options (a MariaDB server shared by several medorin-server processes):
//   --database-host H --database-port P | --database-socket S, --database-user U,
//   --database-name N (default medorin_exchange); the password from $MEDORIN_SERVER_DB_PASSWORD
//   or medorin.conf [database] password. Without them the database is embedded in home/data.
#include "db/db.h"
#include <sys/stat.h>
#include "db/sqltext.h"
#include "error.h"
#include "exchange/signature.h"
#include "home.h"
#include "textformat.h"
#include "server/dbpool.h"
#include "server/exchangeserver.h"
#include "server/exchangestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

using namespace medorin;
using namespace medorin::server;

namespace {

void say(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct Args {
    QStringList all;
    QString option(const QString& name, const QString& def = {}) const {
        const int i = all.indexOf(name);
        return i >= 0 && i + 1 < all.size() ? all[i + 1] : def;
    }
    // Words that are neither options nor their values.
    QStringList positional() const {
        QStringList out;
        for (int i = 0; i < all.size(); ++i) {
            if (all[i].startsWith(QStringLiteral("--"))) {
                ++i;
                continue;
            }
            out << all[i];
        }
        return out;
    }
};

DbSettings databaseSettings(const Home& home, const Args& a) {
    DbSettings s;
    const QString host = a.option(QStringLiteral("--database-host"), home.setting(conf::DbHost));
    const QString socket = a.option(QStringLiteral("--database-socket"), home.setting(conf::DbSocket));
    const bool server = !a.option(QStringLiteral("--database-host")).isEmpty() ||
                        !a.option(QStringLiteral("--database-socket")).isEmpty() ||
                        home.setting(conf::DbMode).compare(QStringLiteral("server"), Qt::CaseInsensitive) == 0;
    s.mode = server ? DbSettings::Mode::Server : DbSettings::Mode::Embedded;
    s.host = host;
    s.socket = socket;
    s.port = a.option(QStringLiteral("--database-port"), home.setting(conf::DbPort)).toUInt();
    s.user = a.option(QStringLiteral("--database-user"), home.setting(conf::DbUser));
    const QString envPassword = qEnvironmentVariable("MEDORIN_SERVER_DB_PASSWORD");
    s.password = envPassword.isEmpty() ? home.setting(conf::DbPassword) : envPassword;
    s.database = a.option(QStringLiteral("--database-name"),
                          home.setting(QStringLiteral("server/database_name"), QStringLiteral("medorin_exchange")));
    if (!isPlainIdentifier(s.database))
        throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимое имя базы данных"), s.database);
    return s;
}

// Starts the embedded server when needed and makes sure the database and its tables exist.
DbSettings prepareDatabase(Home& home, const Args& a) {
    DbSettings s = databaseSettings(home, a);
    if (s.mode == DbSettings::Mode::Embedded) {
        home.lockExclusive();
        QDir().mkpath(home.dataDir());
        Db::startEmbedded(home.dataDir());
    }
    const QString name = s.database;
    s.database.clear();
    {
        Db db(s);
        db.exec(QStringLiteral("CREATE DATABASE IF NOT EXISTS `") + name + QStringLiteral("` CHARACTER SET cp1251"));
        db.use(name);
        createExchangeSchema(db);
        forgetStaleWork(db);
    }
    s.database = name;
    return s;
}

QString keyFile(const Home& home) { return home.file(QStringLiteral("signing.key")); }

QByteArray signingSeed(const Home& home) {
    QFile f(keyFile(home));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data, bool privateFile = false) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), path);
    if (privateFile) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось прочитать файл"), path);
    return f.readAll();
}

// Puts an archive under its served name, with its signature when a key is set: into up/ with
// the embedded database, into the database with a database server (every process of a region
// then serves it).
qint64 publish(const Home& home, Db& db, const QString& name, const QByteArray& archive) {
    const QByteArray seed = signingSeed(home);
    const QByteArray signature = seed.isEmpty() ? QByteArray() : signArchive(seed, name, archive);
    const QString sigName = name + QStringLiteral(".sig");
    if (!db.isEmbedded()) {
        // the signature first: an archive is never served without the signature that goes with it
        if (!seed.isEmpty()) storeArchive(db, Archive::Published, sigName, signature);
        storeArchive(db, Archive::Published, name, archive);
        return archive.size();
    }
    QDir().mkpath(home.file(QStringLiteral("up")));
    writeFile(home.file(QStringLiteral("up/") + name), archive);
    if (!seed.isEmpty()) writeFile(home.file(QStringLiteral("up/") + sigName), signature);
    return archive.size();
}

// An update script from a .sql file is packed as the program expects: "<n>.7z" holding "<n>.sql".
QByteArray scriptArchive(const QString& file, qint64 n) {
    if (file.endsWith(QStringLiteral(".7z"), Qt::CaseInsensitive)) return readFile(file);
    QTemporaryDir tmp;
    const QString sql = tmp.filePath(QString::number(n) + QStringLiteral(".sql"));
    if (!QFile::copy(file, sql)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось прочитать файл"), file);
    QProcess zip;
    zip.setWorkingDirectory(tmp.path());
    zip.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-bd"), QStringLiteral("-y"),
                                     QStringLiteral("out.7z"), QFileInfo(sql).fileName()});
    if (!zip.waitForFinished(120000) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0)
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось упаковать скрипт"), QString::fromLocal8Bit(zip.readAllStandardError()));
    return readFile(tmp.filePath(QStringLiteral("out.7z")));
}

int admin(Home& home, const Args& a, const QStringList& words) {
    const QString what = words.value(1);
    if (what == QStringLiteral("keygen")) {
        if (QFile::exists(keyFile(home))) {
            say(QStringLiteral("Ключ подписи уже есть; открытый ключ:"));
            say(QString::fromLatin1(publicKeyOf(signingSeed(home))));
            return 0;
        }
        const SigningKeyPair k = generateSigningKey();
        writeFile(keyFile(home), k.privateSeed + '\n', true);
        say(QStringLiteral("Открытый ключ (medorin.conf рабочих мест, [server] signing_key):"));
        say(QString::fromLatin1(k.publicKey));
        return 0;
    }
    DbSettings s = prepareDatabase(home, a);
    Db db(s);
    if (what == QStringLiteral("script") && words.size() == 3) {
        const QString given = a.option(QStringLiteral("--number"));
        const qint64 n = given.isEmpty() ? highestScriptNumber(db) + 1 : given.toLongLong();
        if (n <= 0) throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимый номер скрипта"), given);
        const qint64 size = publish(home, db, QString::number(n) + QStringLiteral(".7z"), scriptArchive(words[2], n));
        inTransaction(db, [&](Db& d) { addScript(d, n, size); });
        say(QStringLiteral("Скрипт %1 добавлен").arg(n));
        return 0;
    }
    if (what == QStringLiteral("version") && words.size() == 4) {
        static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
        if (!plain.match(words[2]).hasMatch())
            throw Error(ErrorCode::BadInput, QStringLiteral("Версия: цифры и точки"), words[2]);
        const qint64 size = publish(home, db, words[2] + QStringLiteral(".7z"), readFile(words[3]));
        inTransaction(db, [&](Db& d) { addVersion(d, words[2], size); });
        say(QStringLiteral("Версия %1 добавлена").arg(words[2]));
        return 0;
    }
    if (what == QStringLiteral("message") && words.size() == 4) {
        qint64 id = 0;
        inTransaction(db, [&](Db& d) { id = addMessageFor(d, words[2].toUpper(), words[3]); });
        say(QStringLiteral("Сообщение %1 добавлено").arg(id));
        return 0;
    }
    if (what == QStringLiteral("user") && words.size() >= 3) {
        QList<QPair<QString, QString>> fields;
        for (const QString& w : words.mid(2)) {
            const int eq = w.indexOf(u'=');
            if (eq <= 0) throw Error(ErrorCode::BadInput, QStringLiteral("Ожидается ПОЛЕ=ЗНАЧЕНИЕ"), w);
            fields.append({w.left(eq), w.mid(eq + 1)});
        }
        qint64 id = 0;
        inTransaction(db, [&](Db& d) { id = addDirectoryEntry(d, fields); });
        say(QStringLiteral("Пользователь %1 добавлен").arg(id));
        return 0;
    }
    if (what == QStringLiteral("adverse") && words.size() == 4) {
        // First line: the notification's 54 values; each further line: one medication line's 11.
        const QStringList lines = QString::fromUtf8(readFile(words[3])).split(u'\n', Qt::SkipEmptyParts);
        if (lines.isEmpty()) throw Error(ErrorCode::BadInput, QStringLiteral("Пустой файл извещения"), words[3]);
        auto values = [](QString line) {
            if (line.endsWith(u'\r')) line.chop(1);
            QStringList v = line.split(QStringLiteral("!@!"));
            if (!v.isEmpty() && v.last().isEmpty()) v.removeLast();
            return v;
        };
        // The notification and its lines are stored together or not at all.
        qint64 id = 0;
        inTransaction(db, [&](Db& d) {
            id = addNotification(d, words[2], values(lines[0]));
            for (const QString& l : lines.mid(1)) addMedicationLine(d, values(l));
        });
        say(QStringLiteral("Извещение %1 добавлено").arg(id));
        return 0;
    }
    if (what == QStringLiteral("right") && words.size() == 4) {
        if (!isGuid(words[2].toUpper())) throw Error(ErrorCode::BadInput, QStringLiteral("Ожидается GUID пользователя"), words[2]);
        grantRight(db, words[2].toUpper(), words[3]);
        say(QStringLiteral("Право %1 дано").arg(words[3]));
        return 0;
    }
    if (what == QStringLiteral("account-reset") && words.size() == 3) {
        // The staff release an account (a user moved to a new PC): the next workstation registers it.
        db.exec(QStringLiteral("DELETE FROM account WHERE guid=?"), {words[2].toUpper()});
        say(QStringLiteral("Учётная запись освобождена"));
        return 0;
    }
    if (what == QStringLiteral("mail")) {
        for (const Row& r : db.query(QStringLiteral("SELECT id, guid, email, text_ FROM mail ORDER BY id")))
            say(r.text(0) + u'\t' + r.text(1) + u'\t' + r.text(2) + u'\t' + r.text(3));
        return 0;
    }
    std::fputs("medorin-server admin: keygen | script FILE [--number N] | version VERSION FILE | "
               "message GUID TEXT | user COLUMN=VALUE... | adverse REGION FILE | right GUID RIGHT | account-reset GUID | mail\n",
               stderr);
    return 2;
}

// The soft limit on open descriptors raised to the hard one; returns the limit now.
qint64 raiseFileLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
    if (r.rlim_cur < r.rlim_max) {
        rlimit raised = r;
        raised.rlim_cur = r.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
    }
    return r.rlim_cur == RLIM_INFINITY ? (1 << 20) : qint64(r.rlim_cur);
}

// SIGINT/SIGTERM are blocked in every thread (set before any is made) and taken by one
// thread that stops the server in order.
sigset_t blockedStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

int serve(Home& home, const Args& a) {
    const QString listen = a.option(QStringLiteral("--listen"), QStringLiteral("127.0.0.1:8080"));
    const int colon = listen.lastIndexOf(u':');
    bool portOk = false;
    const int port = listen.mid(colon + 1).toInt(&portOk);
    if (colon <= 0 || !portOk || port < 0 || port > 65535)
        throw Error(ErrorCode::BadInput, QStringLiteral("Ожидается --listen АДРЕС:ПОРТ"), listen);
    const DbSettings s = prepareDatabase(home, a);
    const bool embedded = s.mode == DbSettings::Mode::Embedded;
    const int connections = a.option(QStringLiteral("--db-connections"), embedded ? QStringLiteral("4") : QStringLiteral("16")).toInt();
    const sigset_t stopSignals = blockedStopSignals();

    DbPool pool(s, qMax(1, connections));
    ServerOptions options;
    options.home = home.path();
    options.threads = qMax(4, a.option(QStringLiteral("--threads"), QString::number(options.threads)).toInt());
    options.maxUploadBytes = qMax(1, a.option(QStringLiteral("--max-upload-mb"), QStringLiteral("256")).toInt()) * (1ll << 20);
    auto limit = [&](const char* name, int& value) {
        value = qMax(0, a.option(QLatin1String(name), QString::number(value)).toInt());
    };
    limit("--accounts-per-hour", options.accountsPerAddressPerHour);
    limit("--mail-per-day", options.mailPerDay);
    limit("--connect-info-per-day", options.connectInfoPerDay);
    limit("--uploads-per-day", options.uploadsPerDay);
    limit("--credential-cache", options.credentialCacheSeconds);
    FrontLimits& bounds = options.limits;
    limit("--read-timeout", bounds.headSeconds);
    bounds.bodySeconds = bounds.headSeconds;
    limit("--head-timeout", bounds.headSeconds);
    limit("--body-timeout", bounds.bodySeconds);
    int minRateKb = bounds.minBodyRate >> 10, headKb = bounds.maxHeadBytes >> 10;
    limit("--body-min-rate", minRateKb);
    limit("--max-head-kb", headKb);
    limit("--keep-alive", bounds.keepAliveSeconds);
    limit("--max-headers", bounds.maxHeaders);
    limit("--per-address", bounds.perAddress);
    limit("--write-timeout", bounds.writeSeconds);
    bounds.headSeconds = qMax(1, bounds.headSeconds);
    bounds.bodySeconds = qMax(1, bounds.bodySeconds);
    bounds.writeSeconds = qMax(1, bounds.writeSeconds);
    bounds.minBodyRate = qMax(1, minRateKb) << 10;
    bounds.maxHeadBytes = qBound(1, headKb, 1024) << 10;
    bounds.maxHeaders = qMax(1, bounds.maxHeaders);
    bounds.workers = options.threads;
    // every connection is a descriptor: take all the system allows, and keep some for the
    // database, the archives and the log
    bounds.maxConnections = int(qMax<qint64>(16, raiseFileLimit() - 256));
    limit("--max-connections", bounds.maxConnections);
    options.libraryListener = a.all.contains(QStringLiteral("--library-listener"));
    // HTTPS with the certificate and key of the command line or of home's medorin.conf [tls];
    // plain HTTP only on the loopback address or when asked for by name.
    auto inHome = [&](const QString& path) { return path.isEmpty() || QDir::isAbsolutePath(path) ? path : home.file(path); };
    options.certificate = inHome(a.option(QStringLiteral("--tls-cert"), home.setting(QStringLiteral("tls/certificate"), QString())));
    options.privateKey = inHome(a.option(QStringLiteral("--tls-key"), home.setting(QStringLiteral("tls/key"), QString())));
    if (options.certificate.isEmpty() != options.privateKey.isEmpty())
        throw Error(ErrorCode::BadInput, QStringLiteral("Нужны и сертификат (--tls-cert), и ключ (--tls-key)"));
    const QString host = listen.left(colon);
    const bool loopback = host == QStringLiteral("127.0.0.1") || host == QStringLiteral("localhost") || host == QStringLiteral("::1");
    if (options.certificate.isEmpty() && !loopback && !a.all.contains(QStringLiteral("--plain-http")))
        throw Error(ErrorCode::BadInput,
                    QStringLiteral("Без сертификата сервер слушает только 127.0.0.1 (или укажите --plain-http)"), listen);
    options.backupsInDatabase = !embedded; // every process of a region serves every backup
    ExchangeServer server(pool, options);
    const int bound = server.bind(listen.left(colon), port);
    if (bound < 0) throw Error(ErrorCode::Network, QStringLiteral("Не удалось занять адрес"), listen);
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    });
    say(QStringLiteral("medorin-server listening %1:%2%3")
            .arg(listen.left(colon), QString::number(bound), options.certificate.isEmpty() ? QString() : QStringLiteral(" (https)")));
    server.serve();
    pthread_kill(stopper.native_handle(), SIGTERM); // wakes the stopper when serve() ended otherwise
    stopper.join();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Users' backups and messages are written here: the server's files are its owner's alone.
    ::umask(077);
    const sigset_t stopSignals = blockedStopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    QCoreApplication app(argc, argv);
    Args a{app.arguments().mid(1)};
    int rc = 0;
    try {
        const QString homeDir = a.option(QStringLiteral("--home"));
        if (homeDir.isEmpty()) {
            std::fputs("medorin-server --home DIR [--listen HOST:PORT] | --home DIR admin ...\n", stderr);
            return 2;
        }
        Home home(homeDir);
        const QStringList words = a.positional();
        rc = words.value(0) == QStringLiteral("admin") ? admin(home, a, words) : serve(home, a);
    } catch (const Error& e) {
        std::fprintf(stderr, "medorin-server: %s\n", e.fullText().toUtf8().constData());
        rc = e.code() == ErrorCode::BadInput ? 2 : 1;
    }
    Db::stopEmbedded();
    return rc;
}

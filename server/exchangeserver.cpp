#include "server/exchangeserver.h"
#include "db/cp1251.h"
#include "db/db.h"
#include "error.h"
#include "routines.h"
#include "textformat.h"
#include "server/dbpool.h"
#include "server/exchangestore.h"
#include "exchange/signature.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <httplib.h>
#include <sodium.h>
#include <cstdio>
#include <sys/socket.h>

namespace medorin::server {
namespace {

enum class Work { None, Read, Write };

// A request the server refuses: answered with 400 and a short text.
struct BadRequest {
    QString why;
};
// A request refused for who sent it: 401 (no valid credential), 403 (not theirs), 409, 429.
struct Refused {
    int status;
    const char* why;
};

// Addresses anyone may call: the clock, the version check and the registration itself.
bool isOpenPath(const std::string& path) {
    return path == "/scri/time.php" || path == "/scri/ver_info.php" || path == "/scri/user_register.php";
}
constexpr const char* UploadPath = "/scri/uploadfile3.php";
// A form post carries a few fields; only the backup upload may be large.
constexpr size_t MaxFormBytes = 1u << 20;
constexpr size_t MaxUrlEncodedBytes = 8192;
constexpr const char* CollectorRight = "poboch";

// The longest body taken at all: the largest backup with the form around it.
uint64_t largestBody(const ServerOptions& o) { return uint64_t(o.maxUploadBytes) + (64u << 10); }

QString param(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? QString::fromUtf8(req.get_param_value(name).c_str()) : QString();
}

// Text for the cp1251 database: what cp1251 lacks becomes "?".
QString storable(const QString& text) { return cp1251::replaceUnencodable(text); }

qint64 number(const httplib::Request& req, const char* name, bool emptyIsZero = false) {
    const QString v = param(req, name).trimmed();
    if (v.isEmpty() && emptyIsZero) return 0;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    if (!digits.match(v).hasMatch()) throw BadRequest{QStringLiteral("bad number")};
    return v.toLongLong();
}

// A GUID in either case; it is stored and named in upper case.
bool isAnyCaseGuid(const QString& g) { return isGuid(g.toUpper()); }

QString guid(const httplib::Request& req, const char* name = "guid") {
    const QString g = param(req, name).trimmed();
    if (!isAnyCaseGuid(g)) throw BadRequest{QStringLiteral("bad guid")};
    return g.toUpper();
}

void reply(httplib::Response& res, const QString& text) {
    const QByteArray body = cp1251::encode(storable(text));
    res.set_content(body.constData(), size_t(body.size()), "text/html; charset=windows-1251");
}
void replyLines(httplib::Response& res, const QStringList& lines) { reply(res, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")); }
void replyRecords(httplib::Response& res, const QStringList& records) {
    QString t;
    for (const QString& r : records) t += r + QStringLiteral("!@!");
    reply(res, t);
}
QStringList numbers(const QList<qint64>& ids) {
    QStringList out;
    for (qint64 id : ids) out << QString::number(id);
    return out;
}

// A request that failed on the server's side: what and why on stderr (the database's own text;
// no request content).
void logFailure(const QString& what, const std::exception& e) {
    std::fprintf(stderr, "medorin-server: %s: %s\n", what.toUtf8().constData(), e.what());
}

// The database does not serve now (its node is down or out of the cluster): a clear status that
// tells the workstation to turn to another host.
void unavailable(httplib::Response& res, const Unavailable& why) {
    std::fprintf(stderr, "medorin-server: unavailable: %s\n", why.what());
    res.status = 503;
    res.set_header("Retry-After", "1");
    res.set_content("database unavailable", "text/plain");
}

// The key a workstation gives a write it may send again ("request_key", letters, digits, '-'
// and '_', 8..64 of them), scoped by the script and the sender's account so that one account's
// key never answers another's request; "" when the request carries none.
QString requestKey(const httplib::Request& req, const char* path, const QString& caller) {
    const QString key = param(req, "request_key").trimmed();
    if (key.isEmpty()) return {};
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{8,64}$"));
    if (!shape.match(key).hasMatch()) throw BadRequest{QStringLiteral("bad request key")};
    const QByteArray scoped = QByteArray(path) + '\n' + caller.toUtf8() + '\n' + key.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(scoped, QCryptographicHash::Sha256).toHex());
}

// An archive received in pieces goes to the database piece by piece (never held whole), then is
// published in one transaction; one that is not finished leaves no piece behind.
class DatabaseUpload {
public:
    DatabaseUpload(DbPool& pool, Archive kind, QString key)
        : m_pool(pool), m_kind(kind), m_key(std::move(key)), m_upload(newArchiveUpload()), m_hash(QCryptographicHash::Sha256) {}
    ~DatabaseUpload() {
        if (m_published) return;
        try {
            m_pool.run([&](Db& db) { dropArchivePieces(db, m_kind, m_upload); });
        } catch (const std::exception&) {
            // left to forgetStaleWork
        }
    }
    void write(const char* data, size_t length) {
        m_buffer.append(data, qsizetype(length));
        m_hash.addData(QByteArrayView(data, qsizetype(length)));
        m_size += qint64(length);
        while (m_buffer.size() >= ArchivePiece) flush(ArchivePiece);
    }
    void publish() {
        if (!m_buffer.isEmpty() || m_seq == 0) flush(m_buffer.size());
        const QString sha = QString::fromLatin1(m_hash.result().toHex());
        m_pool.run([&](Db& db) { publishArchive(db, m_kind, m_key, m_upload, m_size, m_seq, sha); });
        m_published = true;
    }

private:
    void flush(qsizetype n) {
        const QByteArray piece = m_buffer.left(n);
        m_pool.run([&](Db& db) { addArchivePiece(db, m_upload, m_seq, piece); });
        m_buffer.remove(0, n);
        ++m_seq;
    }
    DbPool& m_pool;
    Archive m_kind;
    QString m_key, m_upload;
    QCryptographicHash m_hash;
    QByteArray m_buffer;
    qint64 m_size = 0;
    int m_seq = 0;
    bool m_published = false;
};

// Streams the file in pieces (a backup is never held whole in memory).
void sendFile(httplib::Response& res, const QString& path) {
    auto f = std::make_shared<QFile>(path);
    if (!f->open(QIODevice::ReadOnly)) {
        res.status = 404;
        return;
    }
    res.set_content_provider(size_t(f->size()), "application/octet-stream",
                             [f](size_t offset, size_t length, httplib::DataSink& sink) {
                                 char buf[64 * 1024];
                                 if (!f->seek(qint64(offset))) return false;
                                 const qint64 n = f->read(buf, qint64(qMin(length, sizeof buf)));
                                 if (n <= 0) return false;
                                 return sink.write(buf, size_t(n));
                             });
}

QString caseGuidOfArchive(const QString& name) {
    if (!name.endsWith(QStringLiteral(".7z"), Qt::CaseInsensitive) || !isAnyCaseGuid(name.chopped(3))) return {};
    return name.chopped(3).toUpper();
}

// A registration's reply holds the account's secret: kept for a repeat of the registration only
// sealed with the workstation's own request key, which the server never stores.
QByteArray replySealKey(const QString& requestKey) {
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    const QByteArray in = QByteArrayLiteral("medorin registration reply\n") + requestKey.toLatin1();
    crypto_generichash(reinterpret_cast<unsigned char*>(key.data()), size_t(key.size()), reinterpret_cast<const unsigned char*>(in.constData()),
                       size_t(in.size()), nullptr, 0);
    return key;
}

QString sealedReply(const QString& secret, const QString& requestKey) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    const QByteArray key = replySealKey(requestKey), plain = secret.toLatin1();
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                          size_t(plain.size()), nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    return QString::fromLatin1(box.toBase64());
}

std::optional<QString> openedReply(const QString& sealed, const QString& requestKey) {
    const QByteArray box = QByteArray::fromBase64(sealed.toLatin1()), key = replySealKey(requestKey);
    const qsizetype head = crypto_secretbox_NONCEBYTES;
    if (box.size() < head + qsizetype(crypto_secretbox_MACBYTES)) return std::nullopt;
    QByteArray plain(box.size() - head - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + head, size_t(box.size() - head), nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return std::nullopt;
    return QString::fromLatin1(plain);
}

QByteArray secretDigest(const QString& secret) {
    return QCryptographicHash::hash(secret.toLatin1(), QCryptographicHash::Sha256);
}

} // namespace

namespace {
std::unique_ptr<httplib::Server> makeServer(const ServerOptions& o) {
    if (o.certificate.isEmpty()) return std::make_unique<httplib::Server>();
    auto tls = std::make_unique<httplib::SSLServer>(QFile::encodeName(o.certificate).constData(),
                                                    QFile::encodeName(o.privateKey).constData());
    if (!tls->is_valid())
        throw Error(ErrorCode::BadInput, QStringLiteral("Не удалось загрузить сертификат или ключ сервера"),
                    o.certificate + QStringLiteral(", ") + o.privateKey);
    return tls;
}
} // namespace

// Refusals for who asked are logged with the address and path, never with a credential.
void logRefusal(const httplib::Request& req, const httplib::Response& res) {
    if (res.status == 401 || res.status == 403 || res.status == 409 || res.status == 429)
        std::fprintf(stderr, "medorin-server: refused %d %s %s from %s\n", res.status, req.method.c_str(), req.path.c_str(),
                     req.remote_addr.c_str());
}

ExchangeServer::ExchangeServer(DbPool& pool, ServerOptions options) : m_pool(pool), m_options(std::move(options)) {
    m_options.limits.maxBufferedBody = MaxFormBytes; // only the upload's body is read by its handler
    m_options.limits.maxBody = size_t(largestBody(m_options));
    QDir().mkpath(m_options.home + QStringLiteral("up"));
    QDir().mkpath(m_options.home + QStringLiteral("uploads"));
    routes();
    if (m_options.libraryListener) {
        useLibraryListener();
        return;
    }
    try {
        m_front = std::make_unique<HttpFront>(
            m_options.limits,
            [this](httplib::Request& req, httplib::Response& res, const httplib::ContentReader& body, bool) {
                return dispatch(req, res, body);
            },
            logRefusal, QFile::encodeName(m_options.certificate).toStdString(), QFile::encodeName(m_options.privateKey).toStdString(),
            // the credential and the sizes are checked on the head: a body is read only for whom may send it
            [this](const httplib::Request& req, httplib::Response& res) { return refuseEarly(req, res); });
    } catch (const std::runtime_error&) {
        throw Error(ErrorCode::BadInput, QStringLiteral("Не удалось загрузить сертификат или ключ сервера"),
                    m_options.certificate + QStringLiteral(", ") + m_options.privateKey);
    }
}

bool ExchangeServer::refuseEarly(const httplib::Request& req, httplib::Response& res) {
    if (req.method == "POST" && req.path != UploadPath &&
        (req.get_header_value<uint64_t>("Content-Length") > MaxFormBytes || req.has_header("Transfer-Encoding"))) {
        res.status = 413;
        res.set_header("Connection", "close");
        return true;
    }
    // a backup over the limit (with room for the form around it) is refused before it is read
    if (req.get_header_value<uint64_t>("Content-Length") > largestBody(m_options)) {
        res.status = 413;
        return true;
    }
    if (isOpenPath(req.path)) return false;
    try {
        authenticate(req.get_header_value("Authorization"), req.remote_addr);
    } catch (const Refused& r) {
        res.status = r.status;
        res.set_content(r.why, "text/plain");
        res.set_header("Connection", "close");
        return true;
    } catch (const Unavailable& e) {
        unavailable(res, e);
        return true;
    } catch (const std::exception&) {
        res.status = 500;
        return true;
    }
    return false;
}

bool ExchangeServer::dispatch(httplib::Request& req, httplib::Response& res, const httplib::ContentReader& body) {
    try {
        if (refuseEarly(req, res)) return true;
        // the library serves HEAD with the GET handlers
        const std::string& method = req.method == "HEAD" ? std::string("GET") : req.method;
        for (const Route& r : m_routes) {
            if (r.method != method) continue;
            if (r.pattern ? !std::regex_match(req.path, req.matches, *r.pattern) : r.path != req.path) continue;
            if (r.readerHandler) {
                r.readerHandler(req, res, body);
                return true;
            }
            break;
        }
        // A form of more than the library's 8 KiB is refused as it refused it (the workstation
        // keeps its messages within that).
        if (req.body.size() > MaxUrlEncodedBytes && req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") == 0) {
            res.status = 413;
            return false;
        }
        for (const Route& r : m_routes) {
            if (r.method != method || r.readerHandler) continue;
            if (r.pattern ? !std::regex_match(req.path, req.matches, *r.pattern) : r.path != req.path) continue;
            r.handler(req, res);
            return true;
        }
        return false;
    } catch (const std::exception&) {
        res = httplib::Response();
        res.status = 500;
        res.set_content("server error", "text/plain");
        return true;
    }
}

void ExchangeServer::useLibraryListener() {
    m_http = makeServer(m_options);
    const int threads = m_options.threads;
    m_http->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    m_http->set_payload_max_length(size_t(largestBody(m_options)));
    m_http->set_keep_alive_timeout(m_options.limits.keepAliveSeconds);
    m_http->set_tcp_nodelay(true); // small replies go out at once, not after the delayed ACK
    m_http->set_keep_alive_max_count(size_t(m_options.limits.keepAliveMax));
    // The library's own options plus the listening socket kept, to widen its backlog after bind.
    m_http->set_socket_options([this](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        m_listenSocket = sock;
    });
    m_http->set_read_timeout(m_options.limits.headSeconds);
    m_http->set_write_timeout(m_options.limits.writeSeconds);
    m_http->set_logger(logRefusal);
    m_http->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        return refuseEarly(req, res) ? httplib::Server::HandlerResponse::Handled : httplib::Server::HandlerResponse::Unhandled;
    });
    for (const Route& r : m_routes) {
        const std::string pattern = r.pattern ? r.path : std::regex_replace(r.path, std::regex(R"(\.)"), R"(\.)");
        if (r.readerHandler) m_http->Post(pattern, r.readerHandler);
        else if (r.method == "POST") m_http->Post(pattern, r.handler);
        else m_http->Get(pattern, r.handler);
    }
    m_http->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("server error", "text/plain");
    });
}

int ExchangeServer::connections() const { return m_front ? m_front->connections() : -1; }

QString ExchangeServer::authenticate(const std::string& header, const std::string& address) {
    Q_UNUSED(address);
    static const std::string scheme = "Bearer ";
    if (header.size() > 200 || header.compare(0, scheme.size(), scheme) != 0) throw Refused{401, "credential required"};
    const QString token = QString::fromLatin1(header.substr(scheme.size()));
    const int colon = token.indexOf(u':');
    const QString guid = token.left(colon).toUpper();
    const QString secret = token.mid(colon + 1);
    if (colon <= 0 || !isGuid(guid) || secret.isEmpty()) throw Refused{401, "credential required"};
    const QByteArray digest = secretDigest(secret);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    {
        // A remembered check holds only briefly: an account the staff reset (on any process of the
        // region) stops working, and its new secret starts, within that time everywhere.
        std::lock_guard lock(m_mutex);
        const auto known = m_verified.constFind(guid);
        if (known != m_verified.constEnd() && known->digest == digest && now - known->checkedAt < m_options.credentialCacheSeconds)
            return guid;
    }
    bool matches = false;
    m_pool.run([&](Db& db) { matches = accountSecretMatches(db, guid, secret); });
    std::lock_guard lock(m_mutex);
    if (!matches) {
        m_verified.remove(guid);
        throw Refused{401, "wrong credential"};
    }
    m_verified.insert(guid, VerifiedSecret{digest, now});
    return guid;
}

bool ExchangeServer::uploadAllowed(const QString& guid) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::lock_guard lock(m_mutex);
    std::deque<qint64>& times = m_uploadTimes[guid];
    while (!times.empty() && times.front() <= now - 86400) times.pop_front();
    if (int(times.size()) >= m_options.uploadsPerDay) return false;
    times.push_back(now);
    return true;
}

void ExchangeServer::uploadNotKept(const QString& guid) {
    std::lock_guard lock(m_mutex);
    std::deque<qint64>& times = m_uploadTimes[guid];
    if (!times.empty()) times.pop_back();
}

ExchangeServer::~ExchangeServer() = default;

int ExchangeServer::bind(const QString& host, int port) {
    const std::string h = host.toStdString();
    if (m_front) return m_front->bind(h, port);
    const int bound = port == 0 ? m_http->bind_to_any_port(h) : (m_http->bind_to_port(h, port) ? port : -1);
    // The library listens with a backlog of 5: a burst of workstations connecting at once would
    // have their connections dropped and retried a second later. Listening again widens it.
    if (bound > 0 && m_listenSocket >= 0) ::listen(m_listenSocket, SOMAXCONN);
    return bound;
}

void ExchangeServer::serve() {
    if (m_front) m_front->serve();
    else m_http->listen_after_bind();
}
void ExchangeServer::stop() {
    if (m_front) m_front->stop();
    else m_http->stop();
}

void ExchangeServer::sendStored(httplib::Response& res, Archive kind, const QString& key) {
    std::optional<QByteArray> data;
    try {
        // one transaction: the archive row and its pieces from one snapshot
        m_pool.transaction([&](Db& db) { data = storedArchive(db, kind, key); });
    } catch (const Unavailable& e) {
        unavailable(res, e);
        return;
    } catch (const std::exception& e) {
        logFailure(key, e);
        res.status = 500;
        return;
    }
    if (!data) {
        res.status = 404;
        return;
    }
    res.set_content(data->constData(), size_t(data->size()), "application/octet-stream");
}

void ExchangeServer::routes() {
    // Each script: parse and check the request, do its database work on a pooled connection.
    // `caller` is the account the request proved (empty for the open addresses).
    // A write runs as one transaction; with a request key its reply is kept and a repeat of the
    // same request (a workstation that lost the reply, or that turned to another host) gets that
    // reply again without a second effect.
    using Handler = std::function<void(const httplib::Request&, httplib::Response&, Db*, const QString& caller)>;
    auto script = [&](const char* path, Handler handler, Work work = Work::Read) {
        m_routes.push_back({"POST", path, std::nullopt, [this, path, handler, work, open = isOpenPath(path)](const httplib::Request& req, httplib::Response& res) {
            try {
                const QString caller = open ? QString() : authenticate(req.get_header_value("Authorization"), req.remote_addr);
                if (work == Work::None) {
                    handler(req, res, nullptr, caller);
                    return;
                }
                if (work == Work::Read) {
                    m_pool.run([&](Db& db) { handler(req, res, &db, caller); });
                    return;
                }
                // never for the open addresses: a registration's reply holds a secret
                const QString key = open ? QString() : requestKey(req, path, caller);
                m_pool.transaction([&](Db& db) {
                    std::unique_lock once(m_keyedWrites, std::defer_lock);
                    if (db.isEmbedded() && req.has_param("request_key")) once.lock();
                    if (!key.isEmpty()) {
                        if (const auto done = recordedReply(db, key)) {
                            reply(res, *done);
                            return;
                        }
                    }
                    handler(req, res, &db, caller);
                    // the library sets 200 after the handler when it set no status of its own
                    const bool answered = res.status == -1 || res.status == 200;
                    if (!key.isEmpty() && answered) recordReply(db, key, cp1251::decode(QByteArray::fromStdString(res.body)));
                });
            } catch (const BadRequest& e) {
                res.status = 400;
                res.set_content(e.why.toStdString(), "text/plain");
            } catch (const Refused& r) {
                res.status = r.status;
                res.set_content(r.why, "text/plain");
            } catch (const Unavailable& e) {
                unavailable(res, e);
            } catch (const std::exception& e) {
                logFailure(QString::fromLatin1(path), e);
                res.status = 500;
                res.set_content("server error", "text/plain");
            }
        }, {}});
    };
    // Whose GUID a request names: only the caller's own.
    auto own = [](const httplib::Request& req, const QString& caller) {
        const QString g = guid(req);
        if (g != caller) throw Refused{403, "not your account"};
        return g;
    };
    // The region of a collector of notifications (the right "poboch" and a directory entry).
    auto collectorRegion = [](Db& db, const QString& caller) {
        const QString region = regionOf(db, caller);
        if (!hasRight(db, caller, QString::fromLatin1(CollectorRight)) || region.isEmpty())
            throw Refused{403, "no right to notifications"};
        return region;
    };
    auto sameRegion = [](const std::optional<QString>& itsRegion, const QString& region) {
        if (itsRegion && *itsRegion != region) throw Refused{403, "another region"};
        return itsRegion.has_value();
    };

    script("/scri/time.php", [](auto&, auto& res, Db*, auto&) {
        reply(res, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }, Work::None);
    script("/scri/inet.php", [](auto&, auto& res, Db*, auto&) { reply(res, QStringLiteral("777")); }, Work::None);

    // A workstation's account: its secret is given once, to whoever registers the GUID first.
    const int accountsPerHour = m_options.accountsPerAddressPerHour;
    script("/scri/user_register.php", [accountsPerHour](auto& req, auto& res, Db* db, auto&) {
        const QString g = guid(req);
        // the initial account's GUID is the same on every installation: it is nobody's account
        if (g == QStringLiteral("{00000000-0000-0000-0000-000000000000}")) throw Refused{403, "not an account"};
        // A registration sent again with its key (the reply was lost, or the host went down
        // before answering and the workstation turned to another) gets the same secret. The
        // key seals the kept reply, so it must be long enough not to be guessed.
        const QString rawKey = param(req, "request_key").trimmed();
        if (!rawKey.isEmpty() && rawKey.size() < 32) throw BadRequest{QStringLiteral("bad request key")};
        const QString done = rawKey.isEmpty() ? QString() : requestKey(req, "/scri/user_register.php", g);
        if (!done.isEmpty()) {
            if (const auto sealed = recordedReply(*db, done)) {
                const std::optional<QString> secret = openedReply(*sealed, rawKey);
                if (!secret) throw Refused{409, "already registered"};
                if (accountSecretMatches(*db, g, *secret)) {
                    replyLines(res, {QStringLiteral("ok"), *secret});
                    return;
                }
                forgetReply(*db, done); // the staff released the account since: registered anew
            }
        }
        const QString address = QString::fromStdString(req.remote_addr);
        if (accountsRegisteredFrom(*db, address, 3600) >= accountsPerHour) throw Refused{429, "too many new accounts"};
        const std::optional<QString> secret = registerAccount(*db, g, address);
        if (!secret) throw Refused{409, "already registered"};
        if (!done.isEmpty()) recordReply(*db, done, sealedReply(*secret, rawKey));
        replyLines(res, {QStringLiteral("ok"), *secret});
    }, Work::Write);

    const int connectPerDay = m_options.connectInfoPerDay;
    auto connectInfo = [own, connectPerDay](const httplib::Request& req, httplib::Response& res, Db* db, const QString& caller) {
        const QString g = own(req, caller);
        if (connectInfosFrom(*db, g, 86400) >= connectPerDay) throw Refused{429, "too many notes"};
        storeConnectInfo(*db, g, storable(param(req, "info")));
        reply(res, QStringLiteral("ok"));
    };
    script("/scri/connect_info_utf.php", connectInfo, Work::Write);
    script("/scri/connect_info.php", connectInfo, Work::Write);

    script("/scri/user_id_info.php", [](auto&, auto& res, Db* db, auto&) {
        replyLines(res, {QString::number(highestDirectoryNumber(*db))});
    });
    script("/scri/user_id_insert.php", [](auto& req, auto& res, Db* db, auto&) {
        const auto entry = directoryEntry(*db, number(req, "id"));
        replyLines(res, entry ? *entry : QStringList{QString(), QString()});
    });

    script("/scri/script_info.php", [](auto&, auto& res, Db* db, auto&) {
        replyLines(res, {QString::number(highestScriptNumber(*db))});
    });
    script("/scri/script_info_size.php", [](auto& req, auto& res, Db* db, auto&) {
        replyLines(res, {QString::number(scriptSize(*db, number(req, "id")))});
    });

    script("/scri/spec_info_count.php", [own](auto& req, auto& res, Db* db, auto& caller) {
        replyLines(res, {QString::number(countMessagesFor(*db, own(req, caller), number(req, "id", true)))});
    });
    script("/scri/spec_info.php", [own](auto& req, auto& res, Db* db, auto& caller) {
        const auto m = nextMessageFor(*db, own(req, caller), number(req, "id", true));
        if (!m) {
            replyLines(res, {QString()});
            return;
        }
        replyLines(res, {QString::number(m->id), m->guid, m->date, m->text});
    });

    script("/scri/ver_info.php", [](auto&, auto& res, Db* db, auto&) { replyLines(res, {newestVersion(*db)}); });
    // The public half of the key archives are signed with (empty without one); a workstation
    // pins it at its first synchronization over verified HTTPS.
    QString signingKey;
    {
        QFile seed(m_options.home + QStringLiteral("signing.key"));
        if (seed.open(QIODevice::ReadOnly)) signingKey = QString::fromLatin1(publicKeyOf(seed.readAll().trimmed()));
    }
    script("/scri/sign_key.php", [signingKey](auto&, auto& res, Db*, auto&) { replyLines(res, {signingKey}); }, Work::None);
    script("/scri/ver_info_param.php", [](auto&, auto& res, Db* db, auto&) {
        replyLines(res, {QString::number(newestVersionSize(*db))});
    });

    const int mailPerDay = m_options.mailPerDay;
    script("/scri/mail_user_utf.php", [own, mailPerDay](auto& req, auto& res, Db* db, auto& caller) {
        const QString g = own(req, caller);
        const QString text = param(req, "text_").trimmed();
        const QString email = param(req, "email").trimmed();
        // A message without text, with a reply address that is not one, or too long to
        // read is not accepted; the program keeps it waiting.
        if (text.isEmpty() || text.size() > 20000 || !check_email(email) || email.size() > 255) {
            replyLines(res, {QStringLiteral("Err")});
            return;
        }
        if (mailsFrom(*db, g, 86400) >= mailPerDay) throw Refused{429, "too many messages"};
        // "Ok_k", then the number the message got here (the program reads line 0 only)
        replyLines(res, {QStringLiteral("Ok_k"), QString::number(storeMail(*db, storable(text), storable(email), g))});
    }, Work::Write);

    // Notifications carry patients' data: only collectors (the right "poboch") of their own region.
    script("/scri/adverse_out_id.php", [collectorRegion](auto&, auto& res, Db* db, auto& caller) {
        collectorRegion(*db, caller);
        replyLines(res, {QString::number(highestNotification(*db))});
    });
    script("/scri/adverse_out_id_onlyID_utf.php", [collectorRegion](auto& req, auto& res, Db* db, auto& caller) {
        const QString region = collectorRegion(*db, caller);
        if (storable(param(req, "obl_fed")) != region) throw Refused{403, "another region"};
        replyRecords(res, numbers(notificationsOfRegion(*db, region, number(req, "id", true))));
    });
    script("/scri/adverse_out.php", [collectorRegion, sameRegion](auto& req, auto& res, Db* db, auto& caller) {
        const qint64 id = number(req, "id");
        const bool exists = sameRegion(notificationRegion(*db, id), collectorRegion(*db, caller));
        const auto n = exists ? notification(*db, id) : std::nullopt;
        replyRecords(res, n ? *n : QStringList{});
    });
    script("/scri/adverse_out_id_onlyID_add.php", [collectorRegion, sameRegion](auto& req, auto& res, Db* db, auto& caller) {
        const QString g = guid(req);
        const bool exists = sameRegion(notificationRegionByGuid(*db, g), collectorRegion(*db, caller));
        replyRecords(res, exists ? numbers(medicationLinesOf(*db, g)) : QStringList{});
    });
    script("/scri/adverse_out_add.php", [collectorRegion, sameRegion](auto& req, auto& res, Db* db, auto& caller) {
        const qint64 id = number(req, "id");
        const bool exists = sameRegion(medicationLineRegion(*db, id), collectorRegion(*db, caller));
        const auto l = exists ? medicationLine(*db, id) : std::nullopt;
        replyRecords(res, l ? *l : QStringList{});
    });

    // The backup: one archive per user, named by the user's GUID, written and read only with
    // that user's credential. The body goes to disk as it arrives.
    // With a database server the pieces go to the database instead (every process of a region
    // serves every backup).
    const QString uploads = m_options.home + QStringLiteral("uploads/");
    const qint64 maxUpload = m_options.maxUploadBytes;
    const bool inDatabase = m_options.backupsInDatabase;
    m_routes.push_back({"POST", UploadPath, std::nullopt, {}, [this, uploads, maxUpload, inDatabase](const httplib::Request& req, httplib::Response& res,
                                                  const httplib::ContentReader& reader) {
        try {
            const QString caller = authenticate(req.get_header_value("Authorization"), req.remote_addr);
            if (!req.is_multipart_form_data()) throw BadRequest{QStringLiteral("multipart form expected")};
            int status = 0; // the first fault found; the rest of the body is read and dropped
            bool seen = false, writing = false;
            // only a backup stored counts against the day's uploads: one that failed (the database
            // lost mid-way, a cut connection) is sent again, here or through another process
            bool counted = false, kept = false;
            const auto uncount = qScopeGuard([&] {
                if (counted && !kept) uploadNotKept(caller);
            });
            qint64 written = 0;
            std::unique_ptr<QSaveFile> out;
            std::unique_ptr<DatabaseUpload> stored;
            const bool whole = reader(
                [&](const httplib::MultipartFormData& part) {
                    writing = false;
                    if (part.name != "uploadfile" || status) return true;
                    if (seen) {
                        status = 400;
                        return true;
                    }
                    seen = true;
                    const QString g = caseGuidOfArchive(QString::fromUtf8(part.filename.c_str()));
                    if (g.isEmpty()) status = 400;
                    else if (g != caller) status = 403;
                    else if (!(counted = uploadAllowed(caller))) status = 429;
                    else if (inDatabase) {
                        stored = std::make_unique<DatabaseUpload>(m_pool, Archive::Backup, g);
                        writing = true;
                    } else {
                        out = std::make_unique<QSaveFile>(uploads + g + QStringLiteral(".7z"));
                        if (!out->open(QIODevice::WriteOnly)) status = 500;
                        else writing = true;
                    }
                    return true;
                },
                [&](const char* data, size_t length) {
                    if (!writing || status) return true;
                    written += qint64(length);
                    if (written > maxUpload) status = 413;
                    else if (stored) stored->write(data, length); // throws when the database fails
                    else if (out->write(data, qint64(length)) != qint64(length)) status = 500;
                    return true;
                });
            if (!whole) {
                if (out) out->cancelWriting();
                if (res.status != 413) res.status = 400; // the library's own 413 for a body over the limit stays
                return;
            }
            if (!status && !seen) status = 400;
            if (status) {
                if (out) out->cancelWriting();
                res.status = status;
                return;
            }
            if (stored) stored->publish();
            else if (!out->commit()) {
                res.status = 500;
                return;
            }
            kept = true;
            res.set_content("ok", "text/html; charset=windows-1251");
        } catch (const BadRequest& e) {
            res.status = 400;
            res.set_content(e.why.toStdString(), "text/plain");
        } catch (const Refused& r) {
            res.status = r.status;
        } catch (const Unavailable& e) {
            unavailable(res, e);
        } catch (const std::exception& e) {
            logFailure(QStringLiteral("upload"), e);
            res.status = 500;
        }
    }});
    m_routes.push_back({"GET", R"(/scri/uploads/([^/]+))", std::regex(R"(/scri/uploads/([^/]+))"), [this, uploads, inDatabase](const httplib::Request& req, httplib::Response& res) {
        try {
            const QString caller = authenticate(req.get_header_value("Authorization"), req.remote_addr);
            const QString g = caseGuidOfArchive(QString::fromStdString(req.matches[1]));
            if (g.isEmpty()) {
                res.status = 404;
                return;
            }
            if (g != caller) {
                res.status = 403;
                return;
            }
            if (inDatabase) sendStored(res, Archive::Backup, g);
            else sendFile(res, uploads + g + QStringLiteral(".7z"));
        } catch (const Refused& r) {
            res.status = r.status;
        } catch (const Unavailable& e) {
            unavailable(res, e);
        }
    }, {}});

    // Update scripts and program versions, with their signatures.
    const QString up = m_options.home + QStringLiteral("up/");
    m_routes.push_back({"GET", R"(/up/([^/]+))", std::regex(R"(/up/([^/]+))"), [this, up, inDatabase](const httplib::Request& req, httplib::Response& res) {
        static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)*\\.7z(\\.sig)?$"));
        const QString name = QString::fromStdString(req.matches[1]);
        if (!plain.match(name).hasMatch()) {
            res.status = 404;
            return;
        }
        if (inDatabase) sendStored(res, Archive::Published, name);
        else sendFile(res, up + name);
    }, {}});
}

} // namespace medorin::server

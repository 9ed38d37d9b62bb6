#pragma once
// The HTTP side of medorin-server: every address the program calls, with the replies it
// expects (cp1251 text, lines by position, "!@!" records), as cpp-httplib handlers. Requests
// come through the bounded front (httpfront.h) and run on its workers; database work goes
// through the connection pool. The library's own listener (a thread per connection, no bounds
// on heads or slow clients) is kept only as the baseline the front is measured against.
#include "server/httpfront.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <vector>

namespace medorin::server {

class DbPool;
enum class Archive;

struct ServerOptions {
    QString home;                            // with a trailing "/": up/, uploads/
    QString certificate, privateKey;         // PEM files: HTTPS when given, plain HTTP otherwise
    qint64 maxUploadBytes = 256ll << 20;     // a larger backup is refused (413)
    int threads = 32;                        // worker threads running the handlers
    // Backups and update archives in the database instead of home's uploads/ and up/: several
    // processes (a region's cluster) then serve every archive whichever of them received it.
    bool backupsInDatabase = false;
    // Bounds on what a client may send and hold: head size, header count, time to send a head or
    // a body, idle keep-alive, connections per address (their keepAliveSeconds is the idle limit).
    FrontLimits limits;
    // The library's listener instead of the front (only to measure the front against it).
    bool libraryListener = false;
    // What anyone could otherwise grow without end (429 beyond it).
    int accountsPerAddressPerHour = 20;      // new accounts from one client address
    int mailPerDay = 50;                     // messages to the developers per account
    int connectInfoPerDay = 100;             // presence notes per account
    int uploadsPerDay = 20;                  // backups per account
    int credentialCacheSeconds = 30;         // a confirmed secret is asked of the database again after this
};

class ExchangeServer {
public:
    // Throws Error(BadInput) when the certificate or key cannot be used.
    ExchangeServer(DbPool& pool, ServerOptions options);
    ~ExchangeServer();
    // Binds host:port (port 0: any free port); returns the port, or -1 when it cannot bind.
    int bind(const QString& host, int port);
    // Serves until stop().
    void serve();
    void stop();

    // Connections the front holds open now (-1 with the library's listener).
    int connections() const;

private:
    struct Route {
        std::string method;
        std::string path;
        std::optional<std::regex> pattern;
        std::function<void(const httplib::Request&, httplib::Response&)> handler;
        std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)> readerHandler;
    };
    void routes();
    // Refusals made from the head alone, before any body is read: an oversized form post (413),
    // no valid credential (401); true when the request is answered.
    bool refuseEarly(const httplib::Request& req, httplib::Response& res);
    // The front's way in: the route's handler; false when no route takes the request.
    bool dispatch(httplib::Request& req, httplib::Response& res, const httplib::ContentReader& body);
    void useLibraryListener();
    // An archive kept in the database as the reply: 404 when there is none, 503 when the
    // database does not serve.
    void sendStored(httplib::Response& res, Archive kind, const QString& key);
    // The account a request proves (Authorization: Bearer GUID:SECRET); throws the refusal.
    QString authenticate(const std::string& header, const std::string& address);
    bool uploadAllowed(const QString& guid); // counts the upload when allowed
    void uploadNotKept(const QString& guid);  // takes back the count of one that failed

    DbPool& m_pool;
    std::mutex m_mutex;
    // The embedded database's tables have no transactions: two copies of one keyed write (a
    // registration sent again while the first still runs) would each miss the other's kept reply.
    std::mutex m_keyedWrites;
    struct VerifiedSecret {
        QByteArray digest; // SHA-256 of the secret the database confirmed
        qint64 checkedAt;  // when, in seconds since the epoch
    };
    QHash<QString, VerifiedSecret> m_verified;        // GUID -> the last confirmed secret
    QHash<QString, std::deque<qint64>> m_uploadTimes; // GUID -> times of the day's uploads
    ServerOptions m_options;
    std::vector<Route> m_routes;
    std::unique_ptr<HttpFront> m_front;
    std::unique_ptr<httplib::Server> m_http;
    int m_listenSocket = -1;
};

} // namespace medorin::server

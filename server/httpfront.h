#pragma once
// The network side of medorin-server. One epoll thread accepts connections, reads each request's
// head (and a small body) within a size and a deadline, and hands only whole, bounded requests to
// a small pool of worker threads. A body longer than a head is read only once a head check on a
// worker has let it in, so a client without credentials makes the server hold no more than a
// head. The workers also run the TLS handshake steps and pull a download from its provider; the
// epoll thread writes what the socket did not take at once. Idle keep-alive connections and slow
// or flooding clients wait in epoll, never on a worker, so they cannot starve the others.
// Requests and replies are cpp-httplib's types, written as that library writes them.
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace medorin::server {

struct FrontLimits {
    int maxHeaders = 64;              // header lines of one request (431 beyond)
    int maxHeadBytes = 16 << 10;      // request line and headers together (431, or 414 for the line)
    int headSeconds = 10;             // to send a whole head: from accept (TLS handshake included), or from the first byte of a next request
    int bodySeconds = 10;             // to send a body: this, plus its length at minBodyRate
    int minBodyRate = 32 << 10;       // bytes per second
    int keepAliveSeconds = 2;         // silence between requests
    int keepAliveMax = 100;           // requests on one connection
    int writeSeconds = 30;            // a reply the client takes nothing of for this long is dropped
    int perAddress = 64;              // open connections from one client address (0: no limit)
    int maxConnections = 10000;       // open connections in all
    size_t maxBufferedBody = 1 << 20; // larger (or chunked) bodies are left for the handler to read
    size_t maxBody = 0;               // a longer Content-Length is refused (413) from the head (0: no bound)
    int workers = 32;                 // threads running handlers
};

class HttpFront {
public:
    // Runs on a worker. `body` gives the request's body: req.body already holds it unless
    // `streamed`, when it is read from the connection as the handler asks (a body left unread
    // closes the connection after the reply). Returns false when no route took the request.
    using Handler = std::function<bool(httplib::Request& req, httplib::Response& res, const httplib::ContentReader& body, bool streamed)>;
    using Logger = std::function<void(const httplib::Request&, const httplib::Response&)>;
    // Runs on a worker with the request's head alone, before a body longer than a head may be is
    // read: true when it answered (a refusal; the body is then never read and the connection
    // closes after the reply), false to read the body and run the handler.
    using HeadCheck = std::function<bool(const httplib::Request& req, httplib::Response& res)>;

    // With a certificate and key (PEM files): HTTPS. Throws std::runtime_error when they cannot be used.
    HttpFront(FrontLimits limits, Handler handler, Logger logger, const std::string& certificate = {}, const std::string& key = {},
              HeadCheck headCheck = {});
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds host:port (port 0: any free port); returns the port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop().
    void serve();
    void stop();

    // Connections open now.
    int connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The reply's head and body as cpp-httplib 0.11 writes them: the same headers, order and
// compression. `routed`: a handler (or the pre-routing check) answered, not the 404 of no route.
std::string serializeReply(const httplib::Request& req, httplib::Response& res, bool routed, bool closeConnection,
                           const FrontLimits& limits);

} // namespace medorin::server

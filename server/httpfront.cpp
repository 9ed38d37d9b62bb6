#include "server/httpfront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace medorin::server {
namespace {

using Clock = std::chrono::steady_clock;

// cpp-httplib 0.11's reason phrases.
const char* reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
    }
}

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(std::string s) {
    size_t b = 0, e = s.size();
    while (b < e && isSpaceOrTab(s[b])) ++b;
    while (e > b && isSpaceOrTab(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool isToken(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (c <= ' ' || c >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c)) return false;
    return true;
}

// The value of one parameter of a header ("boundary", "name", "filename"), without its quotes.
std::string headerParameter(const std::string& value, const std::string& name) {
    size_t pos = 0;
    while ((pos = value.find(';', pos)) != std::string::npos) {
        ++pos;
        while (pos < value.size() && isSpaceOrTab(value[pos])) ++pos;
        const size_t eq = value.find('=', pos);
        if (eq == std::string::npos) return {};
        if (value.compare(pos, eq - pos, name) != 0 || eq - pos != name.size()) continue;
        std::string v = value.substr(eq + 1);
        if (!v.empty() && v.front() == '"') {
            const size_t close = v.find('"', 1);
            return close == std::string::npos ? std::string() : v.substr(1, close - 1);
        }
        return trimmed(v.substr(0, v.find(';')));
    }
    return {};
}

// A multipart/form-data body read as it arrives: each part's headers to `header`, its content
// to `receiver` piece by piece (never a whole part in memory).
class MultipartStream {
public:
    explicit MultipartStream(const std::string& boundary) : m_delimiter("\r\n--" + boundary), m_buffer("\r\n") {}

    bool feed(const char* data, size_t length, const httplib::MultipartContentHeader& header,
              const httplib::ContentReceiver& receiver) {
        m_buffer.append(data, length);
        for (;;) {
            switch (m_state) {
            case State::Preamble: {
                const size_t at = m_buffer.find(m_delimiter);
                if (at == std::string::npos) {
                    keepTail();
                    return true;
                }
                m_buffer.erase(0, at + m_delimiter.size());
                m_state = State::AfterBoundary;
                break;
            }
            case State::AfterBoundary:
                if (m_buffer.size() < 2) return true;
                if (m_buffer.compare(0, 2, "--") == 0) {
                    m_state = State::Done;
                    break;
                }
                if (m_buffer.compare(0, 2, "\r\n") != 0) return false;
                m_buffer.erase(0, 2);
                m_part = {};
                m_headerBytes = 0;
                m_state = State::Headers;
                break;
            case State::Headers: {
                const size_t eol = m_buffer.find("\r\n");
                if (eol == std::string::npos) return m_buffer.size() <= MaxPartHead;
                m_headerBytes += eol + 2;
                if (m_headerBytes > MaxPartHead) return false;
                const std::string line = m_buffer.substr(0, eol);
                m_buffer.erase(0, eol + 2);
                if (line.empty()) {
                    if (!header(m_part)) return false;
                    m_state = State::Content;
                    break;
                }
                const size_t colon = line.find(':');
                if (colon == std::string::npos) return false;
                const std::string name = line.substr(0, colon);
                const std::string value = trimmed(line.substr(colon + 1));
                if (strcasecmp(name.c_str(), "Content-Disposition") == 0) {
                    m_part.name = headerParameter(value, "name");
                    m_part.filename = headerParameter(value, "filename");
                } else if (strcasecmp(name.c_str(), "Content-Type") == 0) {
                    m_part.content_type = value;
                }
                break;
            }
            case State::Content: {
                const size_t at = m_buffer.find(m_delimiter);
                if (at == std::string::npos) {
                    if (m_buffer.size() >= m_delimiter.size()) {
                        const size_t n = m_buffer.size() - (m_delimiter.size() - 1);
                        if (!receiver(m_buffer.data(), n)) return false;
                        m_buffer.erase(0, n);
                    }
                    return true;
                }
                if (at > 0 && !receiver(m_buffer.data(), at)) return false;
                m_buffer.erase(0, at + m_delimiter.size());
                m_state = State::AfterBoundary;
                break;
            }
            case State::Done:
                m_buffer.clear(); // the epilogue
                return true;
            }
        }
    }
    bool finished() const { return m_state == State::Done; }

private:
    static constexpr size_t MaxPartHead = 8 << 10;
    enum class State { Preamble, AfterBoundary, Headers, Content, Done };
    void keepTail() {
        if (m_buffer.size() >= m_delimiter.size()) m_buffer.erase(0, m_buffer.size() - (m_delimiter.size() - 1));
    }
    const std::string m_delimiter;
    std::string m_buffer;
    State m_state = State::Preamble;
    httplib::MultipartFormData m_part;
    size_t m_headerBytes = 0;
};

// What an SSL_read or SSL_write result means: > 0 bytes, 0 to try again once the socket is
// ready (the other way round when *other is set: TLS may need to write to read, and back), -1 failed.
ssize_t tlsOutcome(SSL* ssl, int result, int again, bool* other) {
    if (result > 0) return result;
    const int e = SSL_get_error(ssl, result);
    if (e == again) return 0;
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        if (other) *other = true;
        return 0;
    }
    ERR_clear_error();
    return -1;
}

std::string peerAddress(const sockaddr_storage& a, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    return text;
}

} // namespace

std::string serializeReply(const httplib::Request& req, httplib::Response& res, bool routed, bool closeConnection,
                           const FrontLimits& limits) {
    if (routed) {
        // the library's range step with no range asked: the length, and compression when the client takes it
        if (res.body.empty()) {
            if (res.content_length_ > 0) res.set_header("Content-Length", std::to_string(res.content_length_));
        } else {
            const auto type = httplib::detail::encoding_type(req, res);
            std::unique_ptr<httplib::detail::compressor> compressor;
            std::string encoding;
            if (type == httplib::detail::EncodingType::Gzip) {
                compressor = std::make_unique<httplib::detail::gzip_compressor>();
                encoding = "gzip";
            } else if (type == httplib::detail::EncodingType::Brotli) {
                compressor = std::make_unique<httplib::detail::brotli_compressor>();
                encoding = "br";
            }
            if (compressor) {
                std::string compressed;
                if (compressor->compress(res.body.data(), res.body.size(), true, [&](const char* d, size_t n) {
                        compressed.append(d, n);
                        return true;
                    })) {
                    res.body.swap(compressed);
                    res.set_header("Content-Encoding", encoding);
                }
            }
            res.set_header("Content-Length", std::to_string(res.body.size()));
        }
    }
    if (closeConnection || req.get_header_value("Connection") == "close")
        res.set_header("Connection", "close");
    else
        res.set_header("Keep-Alive", "timeout=" + std::to_string(limits.keepAliveSeconds) + ", max=" + std::to_string(limits.keepAliveMax));
    if (!res.has_header("Content-Type") && (!res.body.empty() || res.content_length_ > 0 || res.content_provider_))
        res.set_header("Content-Type", "text/plain");
    if (!res.has_header("Content-Length") && res.body.empty() && !res.content_length_ && !res.content_provider_)
        res.set_header("Content-Length", "0");
    if (!res.has_header("Accept-Ranges") && req.method == "HEAD") res.set_header("Accept-Ranges", "bytes");

    std::string out = "HTTP/1.1 " + std::to_string(res.status) + ' ' + reasonPhrase(res.status) + "\r\n";
    for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (req.method != "HEAD") out += res.body;
    return out;
}

struct HttpFront::Impl {
    enum class Phase { Handshake, Head, Body, Working, Writing, Draining, Closed };
    // What a worker does with a connection it is given.
    enum class Job { Handshake, HeadCheck, Request, Pull };
    struct Conn {
        uint64_t id = 0;
        int fd = -1;
        SSL* ssl = nullptr;
        std::string address;
        Phase phase = Phase::Head;
        uint32_t events = 0;
        Clock::time_point deadline;
        bool idle = false;          // between requests: nothing of the next one has arrived
        std::string in;             // received, not yet used
        size_t scanned = 0;         // of `in`, searched for the head's end already
        std::string out;            // reply bytes not yet sent
        size_t outSent = 0;
        httplib::Request req;
        httplib::Response res;
        size_t bodyLength = 0;
        bool streamed = false;      // the body is read by the handler
        bool closeAfter = false;
        bool lastAllowed = false;   // the connection's last request (keep-alive count)
        bool providing = false;
        size_t provided = 0;
        size_t drained = 0;
        int served = 0;
        bool sendFailed = false;    // the worker's sending of the reply (or pulling of its body) failed
        Job job = Job::Request;     // while the phase is Working
        int handshakeResult = 0;    // 1 done, SSL_ERROR_WANT_READ/WRITE, or another: failed
        bool headRefused = false;   // the head check answered: the body is never read
    };

    FrontLimits limits;
    Handler handler;
    Logger logger;
    HeadCheck headCheck;
    SSL_CTX* tls = nullptr;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<int> open{0};
    std::atomic<int> streaming{0};
    uint64_t nextId = 2; // 0: the listening socket, 1: the wake-up
    std::unordered_map<uint64_t, std::unique_ptr<Conn>> conns;
    std::unordered_map<std::string, int> perAddress;
    std::vector<uint64_t> closed;
    bool acceptPaused = false;
    size_t closedSinceTrim = 0;

    std::mutex jobsMutex;
    std::condition_variable jobsReady;
    std::deque<Conn*> jobs;
    std::mutex doneMutex;
    std::vector<Conn*> done;
    std::vector<std::thread> workers;

    ~Impl() {
        for (auto& [id, c] : conns) {
            if (c->phase == Phase::Closed) continue;
            if (c->ssl) SSL_free(c->ssl);
            ::close(c->fd);
        }
        if (listenFd >= 0) ::close(listenFd);
        if (epollFd >= 0) ::close(epollFd);
        if (wakeFd >= 0) ::close(wakeFd);
        if (tls) SSL_CTX_free(tls);
    }

    // What epoll watches the connection for; nothing (out of epoll) while a worker has it, so
    // that a hang-up then does not wake the loop again and again.
    void want(Conn& c, uint32_t events) {
        if (c.events == events) return;
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = c.id;
        epoll_ctl(epollFd, events == 0 ? EPOLL_CTL_DEL : c.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &ev);
        c.events = events;
    }

    // The connection is closed now and forgotten after the current round of events (callers
    // up the stack may still hold it).
    void close(Conn& c) {
        if (c.phase == Phase::Closed) return;
        want(c, 0);
        if (c.ssl) SSL_free(c.ssl);
        c.ssl = nullptr;
        ::close(c.fd);
        const auto a = perAddress.find(c.address);
        if (a != perAddress.end() && --a->second <= 0) perAddress.erase(a);
        --open;
        ++closedSinceTrim;
        c.phase = Phase::Closed;
        closed.push_back(c.id);
    }
    void forgetClosed() {
        for (uint64_t id : closed) conns.erase(id);
        closed.clear();
    }

    // Bytes from the connection: > 0 read, 0 nothing now, -1 closed or failed.
    ssize_t receive(Conn& c, char* buf, size_t n, bool* wantsWrite = nullptr) {
        if (c.ssl) return tlsOutcome(c.ssl, SSL_read(c.ssl, buf, int(std::min<size_t>(n, 1 << 30))), SSL_ERROR_WANT_READ, wantsWrite);
        for (;;) {
            const ssize_t r = ::recv(c.fd, buf, n, 0);
            if (r > 0) return r;
            if (r == 0) return -1;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
    }
    ssize_t send(Conn& c, const char* buf, size_t n, bool* wantsRead = nullptr) {
        if (c.ssl) return tlsOutcome(c.ssl, SSL_write(c.ssl, buf, int(std::min<size_t>(n, 1 << 30))), SSL_ERROR_WANT_WRITE, wantsRead);
        for (;;) {
            const ssize_t r = ::send(c.fd, buf, n, MSG_NOSIGNAL);
            if (r >= 0) return r;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
    }

    void acceptAll() {
        for (int i = 0; i < 256; ++i) {
            sockaddr_storage addr{};
            socklen_t len = sizeof addr;
            const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // no descriptor to take it with: the listening socket rests until the next sweep
                    epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
                    acceptPaused = true;
                }
                return;
            }
            int port = 0;
            std::string address = peerAddress(addr, port);
            int& fromThere = perAddress[address];
            if (open >= limits.maxConnections || (limits.perAddress > 0 && fromThere >= limits.perAddress)) {
                if (fromThere == 0) perAddress.erase(address);
                ::close(fd);
                continue;
            }
            ++fromThere;
            ++open;
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes); // small replies go out at once
            auto c = std::make_unique<Conn>();
            c->id = nextId++;
            c->fd = fd;
            c->address = std::move(address);
            c->deadline = Clock::now() + std::chrono::seconds(limits.headSeconds);
            if (tls) {
                c->ssl = SSL_new(tls);
                SSL_set_fd(c->ssl, fd);
                SSL_set_accept_state(c->ssl);
                c->phase = Phase::Handshake;
            }
            c->req.remote_addr = c->address;
            c->req.remote_port = port;
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u64 = c->id;
            c->events = EPOLLIN;
            epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
            conns.emplace(c->id, std::move(c));
        }
    }

    // A step of a TLS handshake runs on a worker: its signing and key exchange would otherwise
    // hold every other connection's requests behind a burst of new connections.
    void handshake(Conn& c) { dispatch(c, Job::Handshake); }
    // The step's outcome, back on the epoll thread.
    void handshakeStepped(Conn& c) {
        c.phase = Phase::Handshake;
        if (c.handshakeResult == 1) {
            c.phase = Phase::Head;
            want(c, EPOLLIN);
            readMore(c); // the first request may have come with the handshake's last flight
            return;
        }
        if (c.handshakeResult == SSL_ERROR_WANT_READ) want(c, EPOLLIN);
        else if (c.handshakeResult == SSL_ERROR_WANT_WRITE) want(c, EPOLLOUT);
        else close(c);
    }

    bool reading(const Conn& c) const { return c.phase == Phase::Head || c.phase == Phase::Body || c.phase == Phase::Draining; }

    // After a read or a write of n bytes: true to go on; otherwise the connection is closed, or
    // waits until it is ready that way again (the other way when TLS asks for it).
    bool progressed(Conn& c, ssize_t n, uint32_t way, bool otherWay) {
        if (n < 0) close(c);
        else if (n == 0) want(c, otherWay ? (way == EPOLLIN ? EPOLLOUT : EPOLLIN) : way);
        return n > 0;
    }

    // Reads what there is while the connection is reading a request (or draining after its last reply).
    void readMore(Conn& c) {
        char buf[16 << 10];
        while (reading(c)) {
            bool wantsWrite = false;
            const ssize_t n = receive(c, buf, sizeof buf, &wantsWrite);
            if (!progressed(c, n, EPOLLIN, wantsWrite)) return;
            if (c.phase == Phase::Draining) {
                c.drained += size_t(n);
                if (c.drained > (64u << 20)) {
                    close(c);
                    return;
                }
                continue;
            }
            if (c.idle) {
                c.idle = false;
                c.deadline = Clock::now() + std::chrono::seconds(limits.headSeconds);
            }
            c.in.append(buf, size_t(n));
            if (!parse(c)) return;
        }
    }

    // A reply the front makes itself (a refused head, a deadline passed); the connection closes after it.
    void refuse(Conn& c, int status) {
        httplib::Request blank;
        c.res = httplib::Response();
        c.res.status = status;
        if (status == 503) c.res.set_header("Retry-After", "1");
        c.closeAfter = true;
        c.out = serializeReply(blank, c.res, false, true, limits);
        c.outSent = 0;
        c.in.clear();
        startWriting(c);
    }

    // Moves a request on as far as its bytes allow; false when the connection is gone.
    bool parse(Conn& c) {
        if (c.phase == Phase::Head) {
            // empty lines before a request are allowed
            size_t skip = 0;
            while (c.in.size() >= skip + 2 && c.in.compare(skip, 2, "\r\n") == 0) skip += 2;
            if (skip) {
                c.in.erase(0, skip);
                c.scanned = 0;
            }
            const size_t from = c.scanned > 3 ? c.scanned - 3 : 0;
            const size_t end = c.in.find("\r\n\r\n", from);
            const size_t headSize = end == std::string::npos ? c.in.size() : end + 4;
            const size_t lines = size_t(std::count(c.in.begin(), c.in.begin() + std::ptrdiff_t(std::min(headSize, c.in.size())), '\n'));
            c.scanned = c.in.size();
            if (headSize > size_t(limits.maxHeadBytes) || lines > size_t(limits.maxHeaders) + 2) {
                const size_t firstLine = c.in.find("\r\n");
                refuse(c, firstLine == std::string::npos || firstLine > size_t(limits.maxHeadBytes) ? 414 : 431);
                return true;
            }
            if (end == std::string::npos) return true;
            const int status = parseHead(c, end);
            c.in.erase(0, end + 4);
            c.scanned = 0;
            if (status) {
                refuse(c, status);
                return true;
            }
            if (c.streamed) {
                if (streaming >= std::max(1, limits.workers / 2)) {
                    refuse(c, 503);
                    return true;
                }
                ++streaming;
                dispatch(c, Job::Request);
                return true;
            }
            if (c.bodyLength > 0) {
                // A body no longer than a head is read as a head is; a longer one is let in by the
                // head check first, so that nobody without the right to send it is kept waited for.
                if (headCheck && c.bodyLength > size_t(limits.maxHeadBytes) && c.in.size() < c.bodyLength) {
                    dispatch(c, Job::HeadCheck);
                    return true;
                }
                if (!startBody(c)) return false;
            }
        }
        if (c.phase == Phase::Body || c.phase == Phase::Head) {
            if (c.in.size() < c.bodyLength) return true;
            c.req.body = c.in.substr(0, c.bodyLength);
            c.in.erase(0, c.bodyLength);
            dispatch(c, Job::Request);
        }
        return true;
    }

    // The body's time: bodySeconds plus its length at minBodyRate, saturated (a length no body
    // reaches must not wrap the sum round into the past).
    Clock::time_point bodyDeadline(size_t length) const {
        const uint64_t rate = uint64_t(std::max(1, limits.minBodyRate));
        const uint64_t seconds = std::min<uint64_t>(length / rate, uint64_t(1) << 32);
        return Clock::now() + std::chrono::seconds(limits.bodySeconds) + std::chrono::seconds(seconds) +
               std::chrono::milliseconds((length % rate) * 1000 / rate);
    }

    // The body is to be read now: the client is told to go on when it waits for that; false when
    // the connection is gone.
    bool startBody(Conn& c) {
        if (c.req.get_header_value("Expect") == "100-continue") {
            static const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
            if (send(c, goOn.data(), goOn.size()) != ssize_t(goOn.size())) {
                close(c);
                return false;
            }
        }
        c.phase = Phase::Body;
        c.deadline = bodyDeadline(c.bodyLength);
        return true;
    }

    // The head check's outcome, back on the epoll thread: its refusal to write, or the body to read.
    void headChecked(Conn& c) {
        if (c.sendFailed) {
            close(c);
            return;
        }
        if (c.headRefused) {
            startWriting(c);
            return;
        }
        if (!startBody(c)) return;
        want(c, EPOLLIN);
        if (parse(c)) readMore(c); // TLS may hold body bytes already read from the socket
    }

    // The request line and headers of in[0, end): 0, or the status that refuses them.
    int parseHead(Conn& c, size_t end) {
        httplib::Request& req = c.req;
        const size_t lineEnd = c.in.find("\r\n");
        const std::string line = c.in.substr(0, lineEnd);
        const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
        if (sp1 == std::string::npos || sp2 == sp1) return 400;
        req.method = line.substr(0, sp1);
        req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        req.version = line.substr(sp2 + 1);
        if (!isToken(req.method) || req.target.empty() || req.target[0] != '/' ||
            (req.version != "HTTP/1.1" && req.version != "HTTP/1.0"))
            return 400;
        const size_t q = req.target.find('?');
        req.path = httplib::detail::decode_url(req.target.substr(0, q), false);
        if (q != std::string::npos) httplib::detail::parse_query_text(req.target.substr(q + 1), req.params);
        size_t pos = lineEnd + 2;
        while (pos < end + 2) {
            const size_t eol = c.in.find("\r\n", pos);
            const std::string h = c.in.substr(pos, eol - pos);
            pos = eol + 2;
            const size_t colon = h.find(':');
            if (colon == std::string::npos || !isToken(h.substr(0, colon))) return 400;
            req.headers.emplace(h.substr(0, colon), httplib::detail::decode_url(trimmed(h.substr(colon + 1)), false));
        }
        const std::string connection = req.get_header_value("Connection");
        c.lastAllowed = c.served + 1 >= limits.keepAliveMax;
        c.closeAfter = c.lastAllowed || connection == "close" || (req.version == "HTTP/1.0" && connection != "Keep-Alive");
        c.bodyLength = 0;
        c.streamed = false;
        // two lengths (or a length beside chunking) could be read one way here and another way
        // by anything in between: refused rather than guessed
        if (req.get_header_value_count("Content-Length") > 1 ||
            (req.has_header("Transfer-Encoding") && req.has_header("Content-Length")))
            return 400;
        if (req.has_header("Transfer-Encoding")) {
            c.streamed = true;
        } else if (req.has_header("Content-Length")) {
            const std::string v = req.get_header_value("Content-Length");
            if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos) return 400;
            c.bodyLength = size_t(std::stoull(v));
            if (limits.maxBody > 0 && c.bodyLength > limits.maxBody) return 413;
            c.streamed = c.bodyLength > limits.maxBufferedBody;
        }
        return 0;
    }

    void dispatch(Conn& c, Job job) {
        c.job = job;
        c.phase = Phase::Working;
        want(c, 0);
        {
            std::lock_guard lock(jobsMutex);
            jobs.push_back(&c);
        }
        jobsReady.notify_one();
    }

    void startWriting(Conn& c) {
        c.phase = Phase::Writing;
        c.deadline = Clock::now() + std::chrono::seconds(limits.writeSeconds);
        flush(c);
    }

    // Sends what the reply has, pulling a streamed body from its provider as the client takes it.
    void flush(Conn& c) {
        for (;;) {
            if (c.phase == Phase::Closed) return;
            if (c.outSent == c.out.size()) {
                c.out.clear();
                c.outSent = 0;
                if (c.providing && c.provided < c.res.content_length_) {
                    // a provider may read a slow disk or a database: never on this thread
                    dispatch(c, Job::Pull);
                    return;
                }
                replied(c);
                return;
            }
            bool wantsRead = false;
            const ssize_t n = send(c, c.out.data() + c.outSent, c.out.size() - c.outSent, &wantsRead);
            if (!progressed(c, n, EPOLLOUT, wantsRead)) return;
            c.outSent += size_t(n);
            c.deadline = Clock::now() + std::chrono::seconds(limits.writeSeconds);
        }
    }

    bool provide(Conn& c) {
        httplib::DataSink sink;
        sink.write = [&](const char* d, size_t n) {
            c.out.append(d, n);
            c.provided += n;
            return true;
        };
        sink.is_writable = [] { return true; };
        sink.done = [] {};
        // a provider that gives nothing in one call would be called again for ever
        while (c.out.size() < (256u << 10) && c.provided < c.res.content_length_) {
            const size_t before = c.provided;
            if (!c.res.content_provider_(c.provided, c.res.content_length_ - c.provided, sink) || c.provided == before) return false;
        }
        return true;
    }

    void replied(Conn& c) {
        if (c.providing) c.res.content_provider_success_ = true;
        c.providing = false;
        c.provided = 0;
        c.res = httplib::Response();
        ++c.served;
        if (c.closeAfter) {
            // the client may still be sending (a refused head or body): read and drop it for a
            // moment so that the reply is not lost to a reset
            if (!c.ssl) ::shutdown(c.fd, SHUT_WR);
            c.phase = Phase::Draining;
            c.deadline = Clock::now() + std::chrono::seconds(std::min(2, std::max(1, limits.headSeconds)));
            want(c, EPOLLIN);
            readMore(c);
            return;
        }
        const std::string address = c.req.remote_addr;
        const int port = c.req.remote_port;
        c.req = httplib::Request();
        c.req.remote_addr = address;
        c.req.remote_port = port;
        c.phase = Phase::Head;
        c.idle = c.in.empty();
        c.deadline = Clock::now() + std::chrono::seconds(c.idle ? limits.keepAliveSeconds : limits.headSeconds);
        if (c.in.empty()) std::string().swap(c.in); // an idle connection keeps no buffer
        std::string().swap(c.out);
        want(c, EPOLLIN);
        if (!c.in.empty()) parse(c);
        if (c.phase == Phase::Head && c.ssl && SSL_pending(c.ssl) > 0) readMore(c);
    }

    // Replies made by the workers, to be written.
    void takeReplies() {
        uint64_t n;
        while (::read(wakeFd, &n, sizeof n) > 0) {
        }
        std::vector<Conn*> ready;
        {
            std::lock_guard lock(doneMutex);
            ready.swap(done);
        }
        for (Conn* c : ready) {
            switch (c->job) {
            case Job::Handshake: handshakeStepped(*c); break;
            case Job::HeadCheck: headChecked(*c); break;
            case Job::Request:
                if (c->streamed) --streaming;
                [[fallthrough]];
            case Job::Pull:
                if (c->sendFailed) close(*c);
                else startWriting(*c);
                break;
            }
        }
    }

    // Deadlines: a head or body not sent in time, an idle connection, a reply not taken.
    void sweep() {
        const auto now = Clock::now();
        std::vector<std::pair<Conn*, bool>> late; // the connection, and whether it had begun a request
        for (auto& [id, c] : conns)
            if (c->phase != Phase::Working && c->phase != Phase::Closed && now >= c->deadline)
                late.emplace_back(c.get(), (c->phase == Phase::Head && !c->idle && !c->in.empty()) || c->phase == Phase::Body);
        for (auto& [c, begun] : late) {
            if (begun) refuse(*c, 408);
            else close(*c);
        }
        if (acceptPaused) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u64 = 0;
            epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &ev);
            acceptPaused = false;
        }
        // what a flood of connections took goes back to the system once they are gone
        if (closedSinceTrim >= 256) {
            malloc_trim(0);
            closedSinceTrim = 0;
        }
    }

    // --- worker side ---

    // Body bytes of a streamed request: those already received first, then the connection's,
    // within the body deadline.
    struct BodySource {
        Impl& front;
        Conn& c;
        size_t remaining;
        bool chunked;
        Clock::time_point deadline;
        bool continued = false;
        bool failed = false;

        ssize_t read(char* buf, size_t n) {
            if (chunked || failed) return -1;
            if (remaining == 0) return 0;
            if (!continued) {
                continued = true;
                if (c.req.get_header_value("Expect") == "100-continue" && !front.writeBlocking(c, "HTTP/1.1 100 Continue\r\n\r\n", deadline))
                    return fail();
            }
            n = std::min(n, remaining);
            if (!c.in.empty()) {
                const size_t k = std::min(n, c.in.size());
                std::memcpy(buf, c.in.data(), k);
                c.in.erase(0, k);
                remaining -= k;
                return ssize_t(k);
            }
            const ssize_t r = front.readBlocking(c, buf, n, deadline);
            if (r <= 0) return fail();
            remaining -= size_t(r);
            return r;
        }
        ssize_t fail() {
            failed = true;
            return -1;
        }
    };

    // Waits for the socket within the deadline (and while the server runs).
    bool waitFor(Conn& c, short events, Clock::time_point deadline) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || stopping) return false;
            pollfd p{c.fd, events, 0};
            const int r = ::poll(&p, 1, int(std::min<long long>(left, 200)));
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
    }
    ssize_t readBlocking(Conn& c, char* buf, size_t n, Clock::time_point deadline) {
        for (;;) {
            bool wantsWrite = false;
            const ssize_t r = receive(c, buf, n, &wantsWrite);
            if (r != 0) return r;
            if (!waitFor(c, wantsWrite ? POLLOUT : POLLIN, deadline)) return -1;
        }
    }
    bool writeBlocking(Conn& c, const std::string& data, Clock::time_point deadline) {
        size_t sent = 0;
        while (sent < data.size()) {
            bool wantsRead = false;
            const ssize_t r = send(c, data.data() + sent, data.size() - sent, &wantsRead);
            if (r < 0) return false;
            if (r == 0 && !waitFor(c, wantsRead ? POLLIN : POLLOUT, deadline)) return false;
            sent += size_t(std::max<ssize_t>(r, 0));
        }
        return true;
    }

    void work(Conn& c) {
        httplib::Request& req = c.req;
        httplib::Response& res = c.res;
        std::unique_ptr<BodySource> source;
        if (c.streamed)
            source.reset(new BodySource{*this, c, c.bodyLength, req.has_header("Transfer-Encoding"), bodyDeadline(c.bodyLength)});
        size_t memoryOffset = 0;
        bool bodyRead = false;
        // One pass over the body, from memory or from the connection.
        auto readBody = [&](const std::function<bool(const char*, size_t)>& piece) {
            if (bodyRead) return false;
            bodyRead = true;
            if (!source) {
                if (memoryOffset < req.body.size() && !piece(req.body.data() + memoryOffset, req.body.size() - memoryOffset)) return false;
                memoryOffset = req.body.size();
                return true;
            }
            char buf[64 << 10];
            for (;;) {
                const ssize_t n = source->read(buf, sizeof buf);
                if (n < 0) return false;
                if (n == 0) return true;
                if (!piece(buf, size_t(n))) return false;
            }
        };
        httplib::ContentReader reader(
            [&](httplib::ContentReceiver receiver) { return readBody(receiver); },
            [&](httplib::MultipartContentHeader header, httplib::ContentReceiver receiver) {
                const std::string type = req.get_header_value("Content-Type");
                std::string boundary = type.find("multipart/form-data") == 0 ? headerParameter(type, "boundary") : std::string();
                if (boundary.empty()) return false;
                MultipartStream parts(boundary);
                return readBody([&](const char* d, size_t n) { return parts.feed(d, n, header, receiver); }) && parts.finished();
            });
        if (!c.streamed && req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") == 0)
            httplib::detail::parse_query_text(req.body, req.params);
        bool routed = true;
        try {
            routed = handler(req, res, reader, c.streamed);
        } catch (...) {
            res = httplib::Response();
            res.status = 500;
        }
        if (res.status == -1) res.status = routed ? 200 : 404;
        // a body the handler left unread cannot be told from the next request
        answer(c, routed, source && (source->remaining > 0 || source->chunked || source->failed));
    }

    // The head alone, before its body is read: refused here, or let in.
    void checkHead(Conn& c) {
        c.headRefused = false;
        c.sendFailed = false;
        try {
            c.headRefused = headCheck(c.req, c.res);
        } catch (...) {
            c.res = httplib::Response();
            c.res.status = 500;
            c.headRefused = true;
        }
        if (!c.headRefused) {
            c.res = httplib::Response();
            return;
        }
        if (c.res.status == -1) c.res.status = 200;
        answer(c, true, true);
    }

    // Writes the handler's reply into the connection's output and sends it as far as the socket
    // takes it at once: the encryption and the sending are spread over the workers, and the epoll
    // thread takes over only the rest.
    void answer(Conn& c, bool routed, bool unread) {
        httplib::Request& req = c.req;
        httplib::Response& res = c.res;
        if (unread) c.in.clear();
        // a reply that says it closes the connection closes it, whatever the request asked
        const bool saysClose = res.get_header_value("Connection") == "close";
        if (unread || saysClose) c.closeAfter = true;
        // (a reply that says so itself is written as the library writes it)
        c.out = serializeReply(req, res, routed, c.lastAllowed || (unread && !saysClose), limits);
        c.outSent = 0;
        c.sendFailed = false;
        if (logger) logger(req, res);
        c.providing = res.body.empty() && res.content_provider_ && req.method != "HEAD";
        c.provided = 0;
        // the first piece of a download goes with the head (a small file in one go)
        if (c.providing && !provide(c)) {
            c.sendFailed = true;
            return;
        }
        sendSome(c);
    }

    // The next piece of a download, pulled from its provider here rather than on the epoll thread.
    void pull(Conn& c) {
        c.sendFailed = false;
        if (!provide(c)) {
            c.sendFailed = true;
            return;
        }
        sendSome(c);
    }

    void sendSome(Conn& c) {
        while (c.outSent < c.out.size()) {
            const ssize_t n = send(c, c.out.data() + c.outSent, c.out.size() - c.outSent);
            if (n <= 0) {
                c.sendFailed = n < 0;
                break;
            }
            c.outSent += size_t(n);
        }
    }

    void workerLoop() {
        for (;;) {
            Conn* c = nullptr;
            {
                std::unique_lock lock(jobsMutex);
                jobsReady.wait(lock, [&] { return !jobs.empty() || stopping; });
                if (jobs.empty()) return;
                c = jobs.front();
                jobs.pop_front();
            }
            switch (c->job) {
            case Job::Handshake: {
                const int r = SSL_do_handshake(c->ssl);
                c->handshakeResult = r == 1 ? 1 : SSL_get_error(c->ssl, r);
                if (r != 1) ERR_clear_error();
                break;
            }
            case Job::HeadCheck: checkHead(*c); break;
            case Job::Request: work(*c); break;
            case Job::Pull: pull(*c); break;
            }
            {
                std::lock_guard lock(doneMutex);
                done.push_back(c);
            }
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t w = ::write(wakeFd, &one, sizeof one);
        }
    }
};

HttpFront::HttpFront(FrontLimits limits, Handler handler, Logger logger, const std::string& certificate, const std::string& key,
                     HeadCheck headCheck)
    : d(std::make_unique<Impl>()) {
    d->limits = limits;
    d->handler = std::move(handler);
    d->logger = std::move(logger);
    d->headCheck = std::move(headCheck);
    if (!certificate.empty()) {
        d->tls = SSL_CTX_new(TLS_server_method());
        if (!d->tls) throw std::runtime_error("TLS");
        SSL_CTX_set_min_proto_version(d->tls, TLS1_2_VERSION);
        SSL_CTX_set_options(d->tls, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
        // an idle connection keeps no TLS buffers; a reply may be sent in parts
        SSL_CTX_set_mode(d->tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
        if (SSL_CTX_use_certificate_chain_file(d->tls, certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(d->tls, key.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(d->tls) != 1) {
            ERR_clear_error();
            throw std::runtime_error("certificate or key");
        }
    }
    d->epollFd = epoll_create1(EPOLL_CLOEXEC);
    d->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d->epollFd < 0 || d->wakeFd < 0) throw std::runtime_error("epoll");
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 1;
    epoll_ctl(d->epollFd, EPOLL_CTL_ADD, d->wakeFd, &ev);
}

HttpFront::~HttpFront() {
    stop();
    for (std::thread& t : d->workers)
        if (t.joinable()) t.join();
}

int HttpFront::bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) return -1;
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    int boundPort = 0;
    peerAddress(bound, boundPort);
    d->listenFd = fd;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;
    epoll_ctl(d->epollFd, EPOLL_CTL_ADD, fd, &ev);
    return boundPort;
}

void HttpFront::serve() {
    for (int i = 0; i < std::max(1, d->limits.workers); ++i) d->workers.emplace_back([this] { d->workerLoop(); });
    std::vector<epoll_event> events(512);
    auto lastSweep = Clock::now();
    while (!d->stopping) {
        const int n = epoll_wait(d->epollFd, events.data(), int(events.size()), 100);
        for (int i = 0; i < n; ++i) {
            const uint64_t id = events[size_t(i)].data.u64;
            if (id == 0) {
                d->acceptAll();
                continue;
            }
            if (id == 1) {
                d->takeReplies();
                continue;
            }
            const auto found = d->conns.find(id);
            if (found == d->conns.end()) continue; // closed earlier in this round
            Impl::Conn& c = *found->second;
            switch (c.phase) {
            case Impl::Phase::Closed: break;
            case Impl::Phase::Handshake: d->handshake(c); break;
            case Impl::Phase::Writing: d->flush(c); break;
            case Impl::Phase::Working: break;
            default: d->readMore(c); break;
            }
        }
        if (Clock::now() - lastSweep >= std::chrono::milliseconds(100)) {
            d->sweep();
            lastSweep = Clock::now();
        }
        d->forgetClosed();
    }
    {
        std::lock_guard lock(d->jobsMutex);
        d->jobsReady.notify_all();
    }
    for (std::thread& t : d->workers)
        if (t.joinable()) t.join();
    d->workers.clear();
}

void HttpFront::stop() {
    d->stopping = true;
    d->jobsReady.notify_all();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(d->wakeFd, &one, sizeof one);
}

int HttpFront::connections() const { return d->open; }

} // namespace medorin::server

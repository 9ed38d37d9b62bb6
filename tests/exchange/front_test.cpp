// The exchange server under clients that send slowly, hold connections, flood it with header
// lines or open many connections at once: it keeps answering everyone else, and its replies are
// byte for byte those of cpp-httplib's own listener.
#include "exchangetest.h"
#include "server/httpfront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace medorin;
using namespace medorin::test;

namespace {

// A plain TCP client from a chosen loopback address (127.0.0.x: the server counts connections
// per client address).
class Raw {
public:
    Raw(int port, const char* from = "127.0.0.1") {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from, &a.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        a.sin_port = htons(quint16(port));
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Raw() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Raw(Raw&& o) noexcept : m_fd(o.m_fd), m_connected(o.m_connected) { o.m_fd = -1; }
    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    // Sends what the peer takes; false when it stopped taking it (closed, or nothing taken for 5 s).
    bool send(const QByteArray& data) {
        qsizetype sent = 0;
        while (sent < data.size()) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
            const ssize_t n = ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) return false;
            sent += n;
        }
        return true;
    }
    // One whole reply (head and Content-Length body) within ms; what came when the connection
    // closed or the time ran out.
    QByteArray reply(int ms = 5000) {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        for (;;) {
            const qsizetype head = got.indexOf("\r\n\r\n");
            if (head >= 0) {
                const qsizetype at = got.toLower().indexOf("content-length: ");
                const qsizetype length = at < 0 || at > head ? 0 : got.mid(at + 16, got.indexOf("\r\n", at) - at - 16).toLongLong();
                if (got.size() >= head + 4 + length) return got;
            }
            if (!readable(int(ms - t.elapsed()))) return got;
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) return got;
            got.append(buf, n);
        }
    }
    // The server closed the connection within ms (what it sent before is skipped).
    bool closedWithin(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (!readable(int(ms - t.elapsed()))) return false;
            char buf[4096];
            if (::recv(m_fd, buf, sizeof buf, 0) <= 0) return true;
        }
        return false;
    }
    // Nothing arrived and the connection is still open.
    bool quietAndOpen() {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

private:
    bool readable(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        return ms > 0 && ::poll(&p, 1, ms) > 0;
    }
    int m_fd = -1;
    bool m_connected = false;
};

QByteArray get(const QByteArray& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }
QByteArray post(const QByteArray& path, const QByteArray& body = {}, const QByteArray& headers = {}) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}
QByteArray statusLine(const QByteArray& reply) { return reply.left(reply.indexOf("\r\n")); }

// A request that must be answered at once, however the others behave: its time in ms.
qint64 timeOfOrdinaryRequest(int port) {
    QElapsedTimer t;
    t.start();
    Raw c(port, "127.0.0.1");
    if (!c.send(post("/scri/time.php")) || statusLine(c.reply(5000)) != "HTTP/1.1 200 OK") return 1000000;
    return t.elapsed();
}

qint64 procStatusKb(qint64 pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Thousands of sockets in this process too: the limit of open files now.
rlim_t raiseFileLimit() {
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    getrlimit(RLIMIT_NOFILE, &r);
    return r.rlim_cur;
}

TEST(FrontReplies, AreTheLibraryListenersByteForByte) {
    ServerProcess front, library;
    ASSERT_TRUE(front.start());
    ASSERT_TRUE(library.start({QStringLiteral("--library-listener")}));
    const QByteArray guid = UserGuid.toLatin1();
    auto credential = [&](ServerProcess& s) {
        ExchangeClient c(s.host());
        return "Authorization: Bearer " + guid + ':' + c.registerAccount(UserGuid).toLatin1() + "\r\n";
    };
    const QByteArray frontAuth = credential(front), libraryAuth = credential(library);
    const QByteArray messages = "id=&guid=" + guid;
    const QByteArray backup = "--XyZ\r\nContent-Disposition: form-data; name=\"uploadfile\"; filename=\"" + guid +
                              ".7z\"\r\nContent-Type: application/octet-stream\r\n\r\n" + QByteArray(70000, 'b') + "\r\n--XyZ--\r\n";
    // {request with AUTH where the credential goes}
    const QByteArray requests[] = {
        post("/scri/ver_info.php"),
        post("/scri/ver_info.php", {}, "Accept-Encoding: gzip, deflate\r\n"),
        post("/scri/spec_info.php", messages),                                        // no credential: 401
        post("/scri/spec_info_count.php", messages, "AUTH"),
        post("/scri/spec_info_count.php", messages, "AUTHAccept-Encoding: gzip\r\n"),
        post("/scri/spec_info_count.php", "id=&guid=" + OtherGuid.toLatin1(), "AUTH"), // another's: 403
        post("/scri/spec_info_count.php", "id=x&guid=" + guid, "AUTH"),               // 400
        post("/scri/time.php", "text_=" + QByteArray(9000, 'a')),                     // a form over 8 KiB: 413
        get("/nothing"),
        "GET /up/99.7z HTTP/1.1\r\nHost: 127.0.0.1\r\nAUTH\r\n",                       // 404 of a route
        "POST /scri/user_id_info.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAUTHContent-Length: 2000000\r\n\r\n", // 413
        "POST /scri/uploadfile3.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAUTHContent-Type: multipart/form-data; boundary=XyZ\r\n"
        "Content-Length: " + QByteArray::number(backup.size()) + "\r\n\r\n" + backup,
        "GET /scri/uploads/" + guid + ".7z HTTP/1.1\r\nHost: 127.0.0.1\r\nAUTH\r\n",
        "GET /scri/uploads/" + guid + ".7z HTTP/1.0\r\nAUTH\r\n",
        "POST /scri/inet.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAUTHContent-Length: 0\r\n\r\n",
    };
    for (const QByteArray& request : requests) {
        SCOPED_TRACE(request.left(60).toStdString());
        QByteArray replies[2];
        for (int i = 0; i < 2; ++i) {
            ServerProcess& s = i == 0 ? front : library;
            QByteArray r = request;
            r.replace("AUTH", i == 0 ? frontAuth : libraryAuth);
            Raw c(s.port());
            ASSERT_TRUE(c.send(r));
            replies[i] = c.reply();
        }
        EXPECT_FALSE(replies[0].isEmpty());
        EXPECT_EQ(replies[0], replies[1]);
    }
}

// 1,000 clients sending their heads a line at a time and 1,000 idle kept-alive connections, all
// held open, while an ordinary request is still answered within a second.
TEST(FrontLimits, SlowAndIdleClientsDoNotStarveOthers) {
    if (raiseFileLimit() < 2100) GTEST_SKIP() << "this system allows too few open files for 2,000 connections";
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--head-timeout"), QStringLiteral("60"), QStringLiteral("--keep-alive"), QStringLiteral("60")}));
    const int each = 1000, perAddress = 50; // within the default 64 per address
    std::vector<Raw> slow, idle;
    auto from = [&](int group, int i) { return QStringLiteral("127.0.%1.%2").arg(group).arg(1 + i / perAddress).toLatin1(); };
    for (int i = 0; i < each; ++i) {
        slow.emplace_back(server.port(), from(1, i).constData());
        ASSERT_TRUE(slow.back().connected());
        ASSERT_TRUE(slow.back().send("POST /scri/time.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    for (int i = 0; i < each; ++i) {
        idle.emplace_back(server.port(), from(5, i).constData());
        ASSERT_TRUE(idle.back().connected());
        ASSERT_TRUE(idle.back().send(post("/scri/time.php")));
    }
    for (Raw& c : idle) ASSERT_EQ(statusLine(c.reply()), "HTTP/1.1 200 OK"); // and kept alive
    qint64 worst = 0;
    for (int round = 0; round < 5; ++round) {
        for (Raw& c : slow) ASSERT_TRUE(c.send("X-Slow: " + QByteArray::number(round) + "\r\n"));
        worst = std::max(worst, timeOfOrdinaryRequest(server.port()));
    }
    int held = 0;
    for (Raw& c : slow) held += c.quietAndOpen();
    for (Raw& c : idle) held += c.quietAndOpen();
    std::printf("connections held: %d (of %d slow and %d idle); an ordinary request answered in at most %lld ms\n", held, each, each,
                worst);
    EXPECT_EQ(held, 2 * each);
    EXPECT_LT(worst, 1000);
    // the slow ones finish their heads and are answered too
    for (Raw& c : slow) ASSERT_TRUE(c.send("Content-Length: 0\r\n\r\n"));
    int answered = 0;
    for (Raw& c : slow) answered += statusLine(c.reply()) == "HTTP/1.1 200 OK";
    EXPECT_EQ(answered, each);
}

// The head has a deadline as a whole: a client that sends a byte every 100 ms is never silent,
// yet is refused (408) and closed once the head's time is up; so is a body, and an idle
// kept-alive connection is closed after its time; others are served meanwhile.
TEST(FrontLimits, AHeadOrABodyMustArriveWholeInTime) {
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--head-timeout"), QStringLiteral("1"), QStringLiteral("--body-timeout"), QStringLiteral("1"),
                              QStringLiteral("--body-min-rate"), QStringLiteral("1"), QStringLiteral("--keep-alive"), QStringLiteral("1")}));
    struct Case {
        const char* what;
        QByteArray start, trickle;
    };
    const Case cases[] = {
        {"head", "POST /scri/time.php HTTP/1.1\r\n", "X"},
        // the body's time: 1 s and 100 bytes at 1 KB/s
        {"body", "POST /scri/time.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raw client(server.port());
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(client.send(c.start));
        QByteArray got;
        while (t.elapsed() < 3000 && got.isEmpty()) {
            if (!client.send(c.trickle)) break;
            got = client.reply(100);
        }
        EXPECT_EQ(statusLine(got), "HTTP/1.1 408 Request Timeout");
        EXPECT_GE(t.elapsed(), 900);
        EXPECT_LT(t.elapsed(), 2500);
        EXPECT_TRUE(client.closedWithin(3000));
        EXPECT_LT(timeOfOrdinaryRequest(server.port()), 1000);
    }
    // a kept-alive connection left idle is closed after its own time
    Raw idle(server.port());
    ASSERT_TRUE(idle.send(post("/scri/time.php")));
    ASSERT_EQ(statusLine(idle.reply()), "HTTP/1.1 200 OK");
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(idle.closedWithin(3000));
    EXPECT_GE(t.elapsed(), 900);
}

// One connection sending header lines without end is refused at the head's bound and closed;
// 300 MiB of them (connection after connection) do not grow the server, and what it took returns.
TEST(FrontLimits, AHeaderFloodIsCutAtTheBoundAndTheMemoryReturns) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    const qint64 pid = server.pid();
    EXPECT_LT(timeOfOrdinaryRequest(server.port()), 1000);
    const qint64 rssBefore = procStatusKb(pid, "VmRSS:"), peakBefore = procStatusKb(pid, "VmHWM:");
    const QByteArray line = "X-Flood: " + QByteArray(1000, 'f') + "\r\n";
    QByteArray burst;
    while (burst.size() < (256 << 10)) burst += line;
    const qint64 total = 300ll << 20;
    qint64 sent = 0;
    int connections = 0;
    while (sent < total) {
        Raw flood(server.port());
        ASSERT_TRUE(flood.connected());
        ++connections;
        ASSERT_TRUE(flood.send("POST /scri/time.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
        QByteArray got;
        const qint64 before = sent;
        while (sent - before < (256ll << 20)) { // send until the server stops taking it, reading what it answers
            pollfd p{flood.fd(), POLLIN | POLLOUT, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            if (p.revents & POLLIN) {
                char buf[4096];
                const ssize_t n = ::recv(flood.fd(), buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0) break;
                got.append(buf, n);
            }
            if (p.revents & POLLOUT) {
                const ssize_t n = ::send(flood.fd(), burst.constData(), size_t(burst.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN) break;
                sent += std::max<ssize_t>(n, 0);
            }
            if (p.revents & (POLLERR | POLLHUP)) break;
        }
        EXPECT_EQ(statusLine(got), "HTTP/1.1 431 Request Header Fields Too Large");
        ASSERT_LT(connections, 1000) << "the server keeps reading the flood";
    }
    EXPECT_LT(timeOfOrdinaryRequest(server.port()), 1000);
    const qint64 peakAfter = procStatusKb(pid, "VmHWM:"), rssAfter = procStatusKb(pid, "VmRSS:");
    std::printf("header flood: %lld MiB over %d connections; server memory %lld KiB, peak %lld KiB before, peak %lld KiB, %lld KiB after\n",
                sent >> 20, connections, rssBefore, peakBefore, peakAfter, rssAfter);
    EXPECT_LT(peakAfter - peakBefore, 16 * 1024);
    EXPECT_LT(rssAfter - rssBefore, 8 * 1024);

    // too many header lines, and a request line longer than a head may be
    QByteArray many = "POST /scri/time.php HTTP/1.1\r\n";
    for (int i = 0; i < 65; ++i) many += "X-" + QByteArray::number(i) + ": 1\r\n";
    const struct {
        QByteArray request, status;
    } refused[] = {{many + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
                   {"GET /" + QByteArray(17 << 10, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
                   {"POST /scri/time.php\r\n\r\n", "HTTP/1.1 400 Bad Request"},
                   {"POST /scri/time.php HTTP/1.1\r\nNo colon here\r\n\r\n", "HTTP/1.1 400 Bad Request"},
                   {"POST /scri/time.php HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 40\r\n\r\nab", "HTTP/1.1 400 Bad Request"},
                   {"POST /scri/time.php HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\nab",
                    "HTTP/1.1 400 Bad Request"}};
    for (const auto& r : refused) {
        Raw c(server.port());
        ASSERT_TRUE(c.send(r.request));
        EXPECT_EQ(statusLine(c.reply()), r.status);
        EXPECT_TRUE(c.closedWithin(3000));
    }
}

// Connections are counted per client address: one address over its share is refused at once,
// another is still served, and a freed place can be taken again.
TEST(FrontLimits, ConnectionsPerAddressAreCapped) {
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--per-address"), QStringLiteral("5")}));
    std::vector<Raw> held;
    for (int i = 0; i < 5; ++i) {
        held.emplace_back(server.port(), "127.0.0.2");
        ASSERT_TRUE(held.back().send("POST /scri/time.php HTTP/1.1\r\n"));
    }
    Raw extra(server.port(), "127.0.0.2");
    EXPECT_TRUE(extra.closedWithin(2000));
    Raw other(server.port(), "127.0.0.3");
    ASSERT_TRUE(other.send(post("/scri/time.php")));
    EXPECT_EQ(statusLine(other.reply()), "HTTP/1.1 200 OK");
    for (Raw& c : held) EXPECT_TRUE(c.quietAndOpen());
    held.pop_back(); // closed by this side: its place is free again
    for (int attempt = 0; attempt < 20; ++attempt) {
        Raw again(server.port(), "127.0.0.2");
        if (!again.send(post("/scri/time.php"))) continue;
        const QByteArray r = again.reply(1000);
        if (r.isEmpty()) continue; // the server had not yet seen the other close
        EXPECT_EQ(statusLine(r), "HTTP/1.1 200 OK");
        return;
    }
    ADD_FAILURE() << "the freed place was not given again";
}

// A body is read only for whom may send it: a head without a valid credential (or with a length
// beyond every bound) is answered before its body, which the client need not send at all.
TEST(FrontLimits, ABodyIsReadOnlyAfterItsHeadIsAllowed) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    const QByteArray mib = "Content-Length: 1048576\r\n\r\n";
    const QByteArray form = "POST /scri/spec_info.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const struct {
        const char* what;
        QByteArray head, status;
    } heads[] = {
        {"no credential", form + mib, "HTTP/1.1 401 Unauthorized"},
        {"a made-up credential", form + "Authorization: Bearer " + UserGuid.toLatin1() + ":made-up\r\n" + mib, "HTTP/1.1 401 Unauthorized"},
        {"waiting to be told to go on", form + "Expect: 100-continue\r\n" + mib, "HTTP/1.1 401 Unauthorized"},
        {"an upload", "POST /scri/uploadfile3.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n" + mib,
         "HTTP/1.1 401 Unauthorized"},
        {"17 digits of length", "POST /scri/time.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 12345678901234567\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large"},
        {"18 digits of length to the upload",
         "POST /scri/uploadfile3.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 999999999999999999\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large"},
    };
    for (const auto& h : heads) {
        SCOPED_TRACE(h.what);
        Raw c(server.port());
        ASSERT_TRUE(c.send(h.head));
        EXPECT_EQ(statusLine(c.reply(5000)), h.status);
        EXPECT_TRUE(c.closedWithin(3000));
    }

    // 80 clients without a credential each send all of a 1 MiB body but its last byte: the server
    // refuses each on its head and drops what follows, holding none of it.
    const qint64 pid = server.pid();
    EXPECT_LT(timeOfOrdinaryRequest(server.port()), 1000);
    const qint64 peakBefore = procStatusKb(pid, "VmHWM:");
    const QByteArray body(1 << 20, 'b');
    std::vector<Raw> senders;
    for (int i = 0; i < 80; ++i) {
        senders.emplace_back(server.port(), i % 2 ? "127.0.0.4" : "127.0.0.5");
        ASSERT_TRUE(senders.back().connected());
        ASSERT_TRUE(senders.back().send(form + mib));
        senders.back().send(body.left(body.size() - 1)); // may be cut off once refused
    }
    int refused = 0;
    for (Raw& c : senders) refused += statusLine(c.reply(5000)) == "HTTP/1.1 401 Unauthorized";
    const qint64 peakAfter = procStatusKb(pid, "VmHWM:");
    std::printf("80 unauthenticated 1 MiB bodies: server peak %lld KiB before, %lld KiB after\n", peakBefore, peakAfter);
    EXPECT_EQ(refused, 80);
    EXPECT_LT(peakAfter - peakBefore, 16 * 1024);
}

// A reply that says it closes the connection closes it: the next request on it is not served.
TEST(FrontLimits, AReplySayingCloseClosesTheConnection) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    Raw c(server.port());
    ASSERT_TRUE(c.send(post("/scri/spec_info.php", "id=&guid=" + UserGuid.toLatin1()))); // no credential
    const QByteArray refused = c.reply();
    EXPECT_EQ(statusLine(refused), "HTTP/1.1 401 Unauthorized");
    EXPECT_TRUE(refused.contains("\r\nConnection: close\r\n"));
    c.send(post("/scri/time.php"));
    EXPECT_EQ(statusLine(c.reply(3000)), "");
    EXPECT_TRUE(c.closedWithin(3000));
}

// A workstation with its credential still sends a backup of 100 KiB in a form whose body comes
// after its head (and after being told to go on), and reads it back as it was.
TEST(FrontLimits, AnAuthenticatedUploadIsReadAfterItsHead) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    ExchangeClient client(server.host());
    const QByteArray guid = UserGuid.toLatin1();
    const QByteArray auth = "Authorization: Bearer " + guid + ':' + client.registerAccount(UserGuid).toLatin1() + "\r\n";
    for (const bool expectContinue : {false, true}) {
        SCOPED_TRACE(expectContinue ? "Expect: 100-continue" : "head, then body");
        QByteArray content(100 << 10, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i) content[i] = char((i * 7 + expectContinue) % 251);
        const QByteArray form = "--XyZ\r\nContent-Disposition: form-data; name=\"uploadfile\"; filename=\"" + guid +
                                ".7z\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--XyZ--\r\n";
        Raw c(server.port());
        ASSERT_TRUE(c.send("POST /scri/uploadfile3.php HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                           (expectContinue ? "Expect: 100-continue\r\n" : "") +
                           "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " + QByteArray::number(form.size()) +
                           "\r\n\r\n"));
        if (expectContinue) EXPECT_EQ(c.reply(5000), "HTTP/1.1 100 Continue\r\n\r\n");
        ASSERT_TRUE(c.send(form));
        const QByteArray stored = c.reply();
        EXPECT_EQ(statusLine(stored), "HTTP/1.1 200 OK");
        EXPECT_TRUE(stored.endsWith("\r\n\r\nok"));
        ASSERT_TRUE(c.send("GET /scri/uploads/" + guid + ".7z HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "\r\n"));
        const QByteArray back = c.reply();
        EXPECT_EQ(statusLine(back), "HTTP/1.1 200 OK");
        EXPECT_EQ(back.mid(back.indexOf("\r\n\r\n") + 4), content);
    }
}

// A download's provider that waits (a slow disk, a busy database) holds no other connection:
// another client is answered meanwhile, and the download then ends whole.
TEST(FrontDownloads, ASlowProviderHoldsNoOtherConnection) {
    constexpr size_t piece = 64 << 10, length = 12 * piece;
    std::mutex m;
    std::condition_variable changed;
    bool waiting = false, released = false;
    server::FrontLimits limits;
    limits.workers = 4;
    server::HttpFront front(
        limits,
        [&](httplib::Request& req, httplib::Response& res, const httplib::ContentReader&, bool) {
            if (req.path != "/slow") {
                res.set_content("quick", "text/plain");
                return true;
            }
            res.set_content_provider(length, "application/octet-stream", [&](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset >= 4 * piece) { // what went with the head is out; the rest waits
                    std::unique_lock lock(m);
                    waiting = true;
                    changed.notify_all();
                    changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
                }
                const std::string bytes(piece, char('a' + offset / piece));
                return sink.write(bytes.data(), bytes.size());
            });
            return true;
        },
        {});
    const int port = front.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread serving([&] { front.serve(); });
    Raw download(port);
    ASSERT_TRUE(download.send(get("/slow")));
    QByteArray downloaded;
    std::thread reading([&] { downloaded = download.reply(20000); });
    {
        std::unique_lock lock(m);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return waiting; }));
    }
    Raw other(port);
    ASSERT_TRUE(other.send(get("/quick")));
    const QByteArray quick = other.reply(3000);
    {
        std::lock_guard lock(m);
        released = true;
    }
    changed.notify_all();
    reading.join();
    front.stop();
    serving.join();
    EXPECT_EQ(statusLine(quick), "HTTP/1.1 200 OK");
    EXPECT_TRUE(quick.endsWith("\r\n\r\nquick"));
    ASSERT_EQ(statusLine(downloaded), "HTTP/1.1 200 OK");
    QByteArray expected;
    for (size_t i = 0; i < length / piece; ++i) expected += QByteArray(qsizetype(piece), char('a' + i));
    EXPECT_EQ(downloaded.mid(downloaded.indexOf("\r\n\r\n") + 4), expected);
}

} // namespace

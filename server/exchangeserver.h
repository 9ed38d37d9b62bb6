#pragma once
// The HTTP side of medorin-server: every address the program calls, with the replies it
// expects (cp1251 text, lines by position, "!@!" records), on cpp-httplib. Each request runs
// on the library's worker threads; database work goes through the connection pool.
#include <QString>
#include <memory>

namespace httplib {
class Server;
}

namespace medorin::server {

class DbPool;

struct ServerOptions {
    QString home;                            // with a trailing "/": up/, uploads/
    qint64 maxUploadBytes = 256ll << 20;     // a larger backup is refused (413)
    int threads = 256;                       // HTTP worker threads (a waiting keep-alive connection holds one)
};

class ExchangeServer {
public:
    ExchangeServer(DbPool& pool, ServerOptions options);
    ~ExchangeServer();
    // Binds host:port (port 0: any free port); returns the port, or -1 when it cannot bind.
    int bind(const QString& host, int port);
    // Serves until stop().
    void serve();
    void stop();

private:
    void routes();
    DbPool& m_pool;
    ServerOptions m_options;
    std::unique_ptr<httplib::Server> m_http;
    int m_listenSocket = -1;
};

} // namespace medorin::server

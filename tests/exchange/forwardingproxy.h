#pragma once
// A small HTTP forwarding proxy on 127.0.0.1 for the tests: takes a request in absolute form
// ("POST http://127.0.0.1:PORT/path HTTP/1.1"), sends it to that host in origin form with
// "Connection: close", and pipes the answer back. It records the paths it forwarded.
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace medorin::test {

class ForwardingProxy : public QObject {
public:
    ForwardingProxy() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection()) serve(client);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QStringList paths;

private:
    void serve(QTcpSocket* client) {
        auto* buffer = new QByteArray;
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QObject::destroyed, [buffer] { delete buffer; });
        connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
            *buffer += client->readAll();
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0) return;
            QList<QByteArray> head = buffer->left(headEnd).split('\n');
            qsizetype length = 0;
            for (QByteArray& h : head) {
                h = h.trimmed();
                if (h.toLower().startsWith("content-length:")) length = h.mid(15).trimmed().toLongLong();
            }
            if (buffer->size() < headEnd + 4 + length) return;
            const QList<QByteArray> requestLine = head[0].split(' ');
            if (requestLine.size() != 3) {
                client->disconnectFromHost();
                return;
            }
            const QUrl target(QString::fromLatin1(requestLine[1]));
            paths << target.path();
            QByteArray out = requestLine[0] + ' ' + target.path(QUrl::FullyEncoded).toLatin1() +
                             (target.hasQuery() ? '?' + target.query(QUrl::FullyEncoded).toLatin1() : QByteArray()) +
                             ' ' + requestLine[2] + "\r\n";
            for (const QByteArray& h : head.mid(1)) {
                const QByteArray name = h.left(h.indexOf(':')).toLower();
                if (name == "connection" || name == "proxy-connection" || name == "keep-alive") continue;
                out += h + "\r\n";
            }
            out += "Connection: close\r\n\r\n" + buffer->mid(headEnd + 4, length);
            buffer->clear();
            disconnect(client, &QTcpSocket::readyRead, this, nullptr);
            auto* upstream = new QTcpSocket(client);
            connect(upstream, &QTcpSocket::connected, [upstream, out] { upstream->write(out); });
            connect(upstream, &QTcpSocket::readyRead, [upstream, client] { client->write(upstream->readAll()); });
            connect(upstream, &QTcpSocket::disconnected, [client] { client->disconnectFromHost(); });
            connect(upstream, &QTcpSocket::errorOccurred, [client](QAbstractSocket::SocketError e) {
                if (e != QAbstractSocket::RemoteHostClosedError) client->disconnectFromHost();
            });
            upstream->connectToHost(target.host(), quint16(target.port(80)));
        });
    }
    QTcpServer m_server;
};

} // namespace medorin::test

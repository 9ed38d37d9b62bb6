// A region served by several hosts: the client turns to the next host when one cannot answer,
// writes a workstation repeats are done once, backups are served by every process, and a
// process whose database is gone says so with 503.
#include "exchangetest.h"
#include "mariadbserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

using namespace medorin;
using namespace medorin::test;

namespace {

// A host on 127.0.0.1 that answers every request with one fixed status, counting the requests.
class FixedStatusHost : public QObject {
public:
    explicit FixedStatusHost(QByteArray statusLine) : m_status(std::move(statusLine)) {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n")) return; // the small forms arrive whole
                    ++requests;
                    s->write("HTTP/1.1 " + m_status + "\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbusy");
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(m_server.serverPort()); }
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_status;
};

QString closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("127.0.0.1:") + QString::number(s.serverPort()); // closed when s goes
}

FormParams mail(const QString& text, const QString& key) {
    return {{QStringLiteral("text_"), text}, {QStringLiteral("email"), QStringLiteral("a@gkb1.ru")},
            {QStringLiteral("guid"), UserGuid}, {QStringLiteral("request_key"), key}};
}

} // namespace

TEST(RegionFailover, TheNextHostAnswersWhenOneIsGoneOrCannotServe) {
    ServerProcess live;
    ASSERT_TRUE(live.start());
    FixedStatusHost unavailable("503 Service Unavailable");
    FixedStatusHost refusing("400 Bad Request");

    // a host that does not answer and one that answers 503 are passed; the live one answers
    ExchangeClient http(closedPort() + QStringLiteral(", ") + unavailable.host() + QStringLiteral("; ") + live.host());
    EXPECT_EQ(http.hostCount(), 3);
    EXPECT_FALSE(http.post(QStringLiteral("/scri/time.php")).line(0).isEmpty());
    EXPECT_EQ(unavailable.requests, 1);
    // the host that answered is asked first from then on
    EXPECT_TRUE(http.url(QStringLiteral("/x")).endsWith(live.host() + QStringLiteral("/x")));
    EXPECT_FALSE(http.post(QStringLiteral("/scri/time.php")).line(0).isEmpty());
    EXPECT_EQ(unavailable.requests, 1);

    // a refusal is the answer: the next host is not asked
    ExchangeClient refused(refusing.host() + QStringLiteral(",") + live.host());
    try {
        refused.post(QStringLiteral("/scri/time.php"));
        ADD_FAILURE() << "a 400 was taken as an answer";
    } catch (const Error& e) {
        EXPECT_TRUE(e.detail().contains(QStringLiteral("HTTP 400"))) << e.detail().toStdString();
    }
    EXPECT_EQ(refusing.requests, 1);

    // no host answers: the last failure is reported
    ExchangeClient none(closedPort() + QStringLiteral(" ") + unavailable.host());
    try {
        none.post(QStringLiteral("/scri/time.php"));
        ADD_FAILURE() << "no host answered, yet no failure";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Network);
        EXPECT_TRUE(e.detail().contains(QStringLiteral("HTTP 503"))) << e.detail().toStdString();
    }
}

TEST(RegionFailover, RepeatedWritesCountOnceAndBackupsAreServedByEveryProcess) {
    auto mariadb = std::make_unique<MariaDbServer>();
    ASSERT_TRUE(mariadb->ready()) << mariadb->log().toStdString();
    const QStringList database{QStringLiteral("--database-socket"), mariadb->socket()};
    ServerProcess first, second;
    ASSERT_TRUE(first.start(database));
    // the second process remembers no confirmed secret: a reset account stops there at once
    ASSERT_TRUE(second.start(database + QStringList{QStringLiteral("--credential-cache"), QStringLiteral("0")}));
    ExchangeClient viaFirst(first.host()), viaSecond(second.host());
    const QString secret = viaFirst.registerAccount(UserGuid);
    // a registration sent again with its key (the reply lost) gets the same secret, also
    // through the other process; without that key the GUID stays refused
    EXPECT_EQ(viaFirst.registerAccount(UserGuid), secret);
    EXPECT_TRUE(statusOf([&] { viaSecond.registerAccount(UserGuid); }).startsWith(exchangetext::AccountTaken));
    const QString registrationKey = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    auto registration = [&](ExchangeClient& via, const QString& withKey) {
        return via.post(QStringLiteral("/scri/user_register.php"), {{QStringLiteral("guid"), OtherGuid}, {QStringLiteral("request_key"), withKey}});
    };
    const ExchangeReply registered = registration(viaFirst, registrationKey);
    EXPECT_EQ(registration(viaSecond, registrationKey).body, registered.body);
    EXPECT_EQ(registered.line(0), QStringLiteral("ok"));
    EXPECT_EQ(statusOf([&] { registration(viaSecond, QString(registrationKey).replace(u'0', u'1')); }), QStringLiteral("HTTP 409"));
    EXPECT_EQ(statusOf([&] { registration(viaSecond, QStringLiteral("short-key")); }), QStringLiteral("HTTP 400"));
    auto countAs = [&](const ServerProcess& via, const QString& otherSecret) {
        ExchangeClient other(via.host());
        other.setCredential(OtherGuid, otherSecret);
        return statusOf([&] {
            other.post(QStringLiteral("/scri/spec_info_count.php"), {{QStringLiteral("id"), QString()}, {QStringLiteral("guid"), OtherGuid}});
        });
    };
    EXPECT_EQ(countAs(first, registered.line(1)), QString()); // now remembered by the first process
    EXPECT_EQ(countAs(second, registered.line(1)), QString());
    // an account the staff released is registered anew, even with the old key; the new secret
    // works also where the old one is remembered, and the old one no longer does
    ASSERT_EQ(first.admin(QStringList{QStringLiteral("account-reset"), OtherGuid} + database), 0);
    EXPECT_EQ(countAs(second, registered.line(1)), QStringLiteral("HTTP 401"));
    const ExchangeReply anew = registration(viaSecond, registrationKey);
    EXPECT_EQ(anew.line(0), QStringLiteral("ok"));
    EXPECT_NE(anew.line(1), registered.line(1));
    EXPECT_EQ(countAs(first, anew.line(1)), QString());
    EXPECT_EQ(countAs(first, registered.line(1)), QStringLiteral("HTTP 401"));
    viaFirst.setCredential(UserGuid, secret);
    viaSecond.setCredential(UserGuid, secret);

    // the same message sent again (through another process) is stored once and answered alike
    const QString key = ExchangeClient::requestKey({UserGuid, QStringLiteral("1"), QStringLiteral("Спасибо")});
    const ExchangeReply once = viaFirst.post(QStringLiteral("/scri/mail_user_utf.php"), mail(QStringLiteral("Спасибо"), key));
    const ExchangeReply again = viaSecond.post(QStringLiteral("/scri/mail_user_utf.php"), mail(QStringLiteral("Спасибо"), key));
    EXPECT_EQ(once.line(0), QStringLiteral("Ok_k"));
    EXPECT_EQ(again.body, once.body);
    // another message, and one without a key (as older programs send), are each stored
    viaSecond.post(QStringLiteral("/scri/mail_user_utf.php"),
                   mail(QStringLiteral("Спасибо"), ExchangeClient::requestKey({UserGuid, QStringLiteral("2"), QStringLiteral("Спасибо")})));
    viaSecond.post(QStringLiteral("/scri/mail_user_utf.php"), mail(QStringLiteral("Без ключа"), QString()));
    ASSERT_EQ(first.admin(QStringList{QStringLiteral("mail")} + database), 0);
    EXPECT_EQ(first.lastOutput.count(QStringLiteral("\tСпасибо")), 2) << first.lastOutput.toStdString();
    EXPECT_EQ(first.lastOutput.count(QStringLiteral("\tБез ключа")), 1);
    // a key that is not one is refused, nothing stored
    try {
        viaFirst.post(QStringLiteral("/scri/mail_user_utf.php"), mail(QStringLiteral("Плохой ключ"), QStringLiteral("a b'c")));
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.detail().contains(QStringLiteral("HTTP 400")));
    }

    // a backup received by one process is served by the other, whole, also across pieces
    QTemporaryDir dir;
    QByteArray bytes((1 << 20) * 2 + 333, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) >> 3);
    const QString archive = writeText(dir.filePath(UserGuid + QStringLiteral(".7z")), bytes);
    EXPECT_TRUE(ExchangeClient::uploadStored(viaFirst.upload(QStringLiteral("/scri/uploadfile3.php"), QStringLiteral("uploadfile"), archive)));
    writeText(archive, "newer");
    EXPECT_TRUE(ExchangeClient::uploadStored(viaFirst.upload(QStringLiteral("/scri/uploadfile3.php"), QStringLiteral("uploadfile"), archive)));
    EXPECT_EQ(viaSecond.get(QStringLiteral("/scri/uploads/") + UserGuid.toLower() + QStringLiteral(".7z")), QByteArray("newer"));
    writeText(archive, bytes);
    EXPECT_TRUE(ExchangeClient::uploadStored(viaSecond.upload(QStringLiteral("/scri/uploadfile3.php"), QStringLiteral("uploadfile"), archive)));
    EXPECT_EQ(viaFirst.get(QStringLiteral("/scri/uploads/") + UserGuid + QStringLiteral(".7z")), bytes);
    EXPECT_THROW(viaFirst.get(QStringLiteral("/scri/uploads/") + OtherGuid + QStringLiteral(".7z")), Error);
    EXPECT_FALSE(QFile::exists(first.home() + QStringLiteral("/uploads/") + UserGuid + QStringLiteral(".7z")));

    // the database gone: scripts that need it answer 503, the others still answer
    mariadb.reset();
    try {
        viaFirst.post(QStringLiteral("/scri/user_id_info.php"));
        ADD_FAILURE() << "answered without a database";
    } catch (const Error& e) {
        EXPECT_TRUE(e.detail().contains(QStringLiteral("HTTP 503"))) << e.detail().toStdString();
    }
    EXPECT_FALSE(viaFirst.post(QStringLiteral("/scri/time.php")).line(0).isEmpty());
}

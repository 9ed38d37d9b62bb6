// HTTPS between the workstation and medorin-server: the certificate is verified (pinned in
// medorin.conf here, as for a server with its own certificate), the signing key is pinned at
// the first synchronization over it, and plain http stays on this machine unless allowed.
#include "exchange/signature.h"
#include "exchangetest.h"
#include "keyvalue.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>

using namespace medorin;
using namespace medorin::test;

namespace {

// A self-signed certificate for 127.0.0.1 and its key, made with the openssl tool.
bool makeCertificate(const QString& dir, const QString& name) {
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
             QStringLiteral("-keyout"), QDir(dir).filePath(name + QStringLiteral(".key")), QStringLiteral("-out"),
             QDir(dir).filePath(name + QStringLiteral(".pem"))});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class TlsTest : public DbTest {
protected:
    ServerProcess server;
    QTemporaryDir certs;
    RecordingObserver observer;
    QString signingKey;

    void SetUp() override {
        ASSERT_TRUE(makeCertificate(certs.path(), QStringLiteral("server")));
        ASSERT_TRUE(makeCertificate(certs.path(), QStringLiteral("impostor")));
        ASSERT_EQ(server.admin({QStringLiteral("keygen")}), 0);
        signingKey = server.lastOutput.split(u'\n', Qt::SkipEmptyParts).last().trimmed();
        ASSERT_EQ(server.admin({QStringLiteral("script"), writeText(certs.filePath(QStringLiteral("1.sql")), "SELECT 1;")}), 0);
        ASSERT_TRUE(server.start({QStringLiteral("--tls-cert"), certs.filePath(QStringLiteral("server.pem")), QStringLiteral("--tls-key"),
                                  certs.filePath(QStringLiteral("server.key"))}));
    }
    QString https() const { return QStringLiteral("https://") + server.host(); }
};

TEST_F(TlsTest, TheServersOwnCertificateIsTrustedAndItsSigningKeyPinnedOnce) {
    // The system's authorities do not know it: nothing is sent.
    ExchangeClient unverified(https());
    EXPECT_THROW(unverified.post(QStringLiteral("/scri/time.php")), Error);
    // Another certificate pinned (a server pretending to be this one): refused as well.
    ExchangeClient impostor(https());
    th.home().setSetting(exchangetext::CertificateSetting, certs.filePath(QStringLiteral("impostor.pem")));
    impostor.trustFrom(th.home());
    EXPECT_THROW(impostor.post(QStringLiteral("/scri/time.php")), Error);
    // Plain http to the HTTPS port gets no answer.
    EXPECT_THROW(ExchangeClient(server.host()).post(QStringLiteral("/scri/time.php")), Error);

    th.home().setSetting(exchangetext::CertificateSetting, certs.filePath(QStringLiteral("server.pem")));
    writeStatus(db(), QStringLiteral("ver"), QStringLiteral("9"));
    ExchangeClient http(https());
    http.useAccount(th.home(), UserGuid);
    EXPECT_FALSE(http.isPlainHttp());
    Synchronization sync(db(), th.home(), http, observer,
                         SyncIdentity{UserGuid, th.home().setting(conf::MakerGuid), th.home().setting(conf::DataKey1),
                                      QStringLiteral("Debian 12"), QStringLiteral("pc1"), QStringLiteral("2.0.0.1"), QString()});
    EXPECT_EQ(sync.run(), Synchronization::Outcome::Finished);
    EXPECT_FALSE(observer.events.contains(QStringLiteral("red ") + synctext::PlainHttp));
    EXPECT_EQ(th.home().setting(QString::fromLatin1(signaturetext::PublicKeySetting), QString()), signingKey);
    EXPECT_EQ(sync.archives(), QStringList{QStringLiteral("1.7z")}); // checked against the pinned key
    EXPECT_FALSE(th.home().setting(accountSecretKey(UserGuid), QString()).isEmpty());

    // A backup larger than a head goes through the check of its head over TLS too, and comes
    // back whole; without the credential it is refused on its head.
    QByteArray backup(300 << 10, Qt::Uninitialized);
    for (qsizetype i = 0; i < backup.size(); ++i) backup[i] = char(i * 31 % 253);
    const QString file = writeText(certs.filePath(UserGuid + QStringLiteral(".7z")), backup);
    EXPECT_TRUE(ExchangeClient::uploadStored(http.upload(QStringLiteral("/scri/uploadfile3.php"), QStringLiteral("uploadfile"), file)));
    http.download(QStringLiteral("/scri/uploads/") + UserGuid + QStringLiteral(".7z"), certs.filePath(QStringLiteral("back.7z")));
    QFile back(certs.filePath(QStringLiteral("back.7z")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), backup);
    ExchangeClient anonymous(https());
    anonymous.trustFrom(th.home());
    EXPECT_EQ(statusOf([&] { anonymous.upload(QStringLiteral("/scri/uploadfile3.php"), QStringLiteral("uploadfile"), file); }),
              QStringLiteral("HTTP 401"));
}

// Over HTTPS the handshake counts within the head's time: a connection that never finishes it is
// closed at the deadline, while verified requests are answered meanwhile.
TEST(TlsLimits, AHandshakeNeverFinishedIsClosedAtTheHeadsDeadline) {
    QTemporaryDir certs;
    ASSERT_TRUE(makeCertificate(certs.path(), QStringLiteral("server")));
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--tls-cert"), certs.filePath(QStringLiteral("server.pem")), QStringLiteral("--tls-key"),
                              certs.filePath(QStringLiteral("server.key")), QStringLiteral("--head-timeout"), QStringLiteral("1")}));
    QTcpSocket silent, halfHello;
    for (QTcpSocket* s : {&silent, &halfHello}) {
        s->connectToHost(QHostAddress::LocalHost, quint16(server.port()));
        ASSERT_TRUE(s->waitForConnected(5000));
    }
    halfHello.write(QByteArray::fromHex("160301020001")); // a record header promising more than ever comes
    ASSERT_TRUE(halfHello.waitForBytesWritten(5000));
    TestHome th;
    th.home().setSetting(exchangetext::CertificateSetting, certs.filePath(QStringLiteral("server.pem")));
    ExchangeClient https(QStringLiteral("https://") + server.host());
    https.trustFrom(th.home());
    EXPECT_EQ(https.post(QStringLiteral("/scri/time.php")).body.size(), 19);
    QElapsedTimer waited;
    waited.start();
    for (QTcpSocket* s : {&silent, &halfHello})
        EXPECT_TRUE(s->state() == QAbstractSocket::UnconnectedState || s->waitForDisconnected(4000));
    EXPECT_LT(waited.elapsed(), 3000);
}

TEST(PlainHttp, LeavesThisMachineOnlyWhenAllowed) {
    TestHome th;
    // A host without a scheme is reached over HTTPS; 127.0.0.1 over plain http.
    EXPECT_TRUE(ExchangeClient(QStringLiteral("medorin.example")).url(QStringLiteral("/x")).startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(ExchangeClient(QStringLiteral("127.0.0.1:8080")).isPlainHttp());
    ExchangeClient http(QStringLiteral("http://medorin.example"));
    http.trustFrom(th.home());
    try {
        http.post(QStringLiteral("/scri/time.php"));
        ADD_FAILURE() << "sent in the clear";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), exchangetext::PlainHttpRefused);
    }
}

} // namespace

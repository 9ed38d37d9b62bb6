#pragma once
// The synchronization's HTTP client: form posts to the project's server and file downloads,
// synchronous for the caller while the event loop keeps windows alive.
//
//   ExchangeClient http(host, proxy);
//   const ExchangeReply r = http.postRetry("/scri/user_id_info.php");
//   const int s = r.integerLine(0);
//   http.download("/up/12.7z", home.file("12.7z"), progress);
//
// Every address is the host with "https://" (a host written with "http://" keeps it; a bare
// 127.0.0.1 or localhost gets "http://") and the path. Plain http leaves this machine only when
// medorin.conf allows it (trustFrom); HTTPS certificates are verified against the system's
// authorities or the certificate pinned in medorin.conf. A region that serves from several hosts (a
// cluster) is given as a list, "a:8080, b:8080" (commas, semicolons or blanks between): a request
// that cannot reach a host, or that a host answers 502/503/504 (it cannot serve now), goes to the
// next host; the host that answered is asked first next time. Other answers (400, 401, 403, 404,
// 413, 500) are the answer. Posts are URL-encoded forms (UTF-8 values); replies are cp1251 bytes read as Latin-1,
// as the server's scripts were always read, and callers pass Russian replies through
// fix_cyrillic. A transport error or a status other than 2xx throws Error(Network).
#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;

namespace medorin {

class Home;

namespace exchangetext {
inline const QString UserAgent = QStringLiteral("Mozilla/3.0 (compatible; medorin1010)");
inline const QString AccountTaken = QStringLiteral(
    "Учётная запись пользователя уже зарегистрирована на сервере с другого рабочего места. "
    "Обратитесь к разработчикам.");
inline const QString AccountRefused = QStringLiteral("Сервер не принял учётные данные рабочего места.");
inline const QString PlainHttpRefused = QStringLiteral(
    "Адрес сервера указан без шифрования (http://). Укажите https:// или разрешите http в medorin.conf "
    "([server] allow_http=true).");
inline const QString BadCertificate = QStringLiteral("Не удалось прочитать сертификат сервера из medorin.conf");
inline constexpr const char* CertificateSetting = "server/certificate"; // PEM text or a file (relative to home)
inline constexpr const char* AllowHttpSetting = "server/allow_http";
} // namespace exchangetext

// medorin.conf key of an account's secret ("accounts/<GUID without braces>").
QString accountSecretKey(const QString& guid);
// The GUID the exchange speaks for: the active account's, or for the initial account (which has
// no profile and the same GUID on every installation) this installation's own, made once.
QString exchangeGuid(Home& home, const QString& activeGuid);

using FormParams = QList<QPair<QString, QString>>;

// A number the server sent or a counter the program keeps; anything else throws Error(BadInput)
// with the Russian conversion text, what naming the value.
qint64 integerOf(const QString& text, const QString& what);

struct ExchangeReply {
    QByteArray body;
    // The body as the client reads it: each byte one Latin-1 character.
    QString text() const { return QString::fromLatin1(body); }
    // Lines split at CR LF, LF or CR; a final line break adds no empty line.
    QStringList lines() const;
    // Lines of a reply that carries Russian text. The server sends cp1251 bytes; they are read
    // as cp1251 (what fix_cyrillic does for the letters, and Ё/ё too, which fix_cyrillic would
    // leave as Latin-1 signs the database cannot store).
    QStringList russianLines() const;
    // Line n ("" when the reply is shorter).
    QString line(int n) const;
    // Line n as an integer; anything else throws Error(BadInput) with the Russian conversion text.
    qint64 integerLine(int n) const;
    // Records separated by "!@!" (each record followed by it; the empty tail is dropped).
    QStringList records() const;
};

class ExchangeClient {
public:
    // host: "medorin.ru", "127.0.0.1:8080" or "https://medorin.ru".
    explicit ExchangeClient(const QString& host, const QNetworkProxy& proxy = QNetworkProxy(QNetworkProxy::NoProxy));
    ~ExchangeClient();
    ExchangeClient(const ExchangeClient&) = delete;
    ExchangeClient& operator=(const ExchangeClient&) = delete;

    // The address of path on the host asked first.
    QString url(const QString& path) const;
    int hostCount() const { return int(m_bases.size()); }
    void setProxy(const QNetworkProxy& proxy);

    // The account every request but the clock, the version check and the registration carries
    // (Authorization: Bearer GUID:SECRET). useAccount takes the secret from home's medorin.conf;
    // without one there, the first request that needs it registers the GUID with the server and
    // keeps the secret it gets (owner-only file).
    void setCredential(const QString& guid, const QString& secret);
    void useAccount(Home& home, const QString& guid);
    // The certificate pinned in home's medorin.conf and whether plain http may go over the network.
    void trustFrom(const Home& home);
    void pinCertificates(const QList<QSslCertificate>& certificates) { m_pinned = certificates; }
    // Whether requests go out unencrypted.
    bool isPlainHttp() const;
    // Registers guid; returns the secret. A GUID registered before: Error(Network, AccountTaken).
    QString registerAccount(const QString& guid);

    // One POST of the form (on each host in turn, see above); throws Error(Network) when none
    // answered. A write the server must not do twice carries a "request_key" parameter.
    ExchangeReply post(const QString& path, const FormParams& params = {});
    // The same request once more after a failure; the second failure throws.
    ExchangeReply postRetry(const QString& path, const FormParams& params = {});

    // GET of path into file. The file is written whole or not at all (an earlier file of that
    // name stays until a download succeeds). progress(received, total): total -1 when unknown.
    using Progress = std::function<void(qint64 received, qint64 total)>;
    void download(const QString& path, const QString& file, const Progress& progress = {});
    // The backup's multipart POST: one file field, with the content type its extension gives.
    ExchangeReply upload(const QString& path, const QString& field, const QString& file);
    // The upload's reply: stored only when the whole reply is "ok" (a line break after it is not).
    static bool uploadStored(const ExchangeReply& reply) { return reply.body == "ok"; }

    // GET of a small body (a signature file).
    QByteArray get(const QString& path);

    // The HTTP status of the last request's reply (0 when none came).
    int lastStatus() const { return m_lastStatus; }

    // Seconds without any data after which a request fails (default 60).
    void setTransferTimeout(int seconds) { m_timeoutMs = seconds * 1000; }

    // A key for a write that may be sent more than once (one send, its retry and its other
    // hosts): the same parts always give the same key.
    static QString requestKey(const QStringList& parts);

private:
    template <typename Call>
    auto onSomeHost(const QString& path, Call&& call) -> decltype(call(QString()));
    ExchangeReply uploadTo(const QString& url, const QString& path, const QString& field, const QString& file);

    QNetworkRequest request(const QString& path, bool withAgent);

    QStringList m_bases;
    int m_current = 0;
    bool m_onHostList = false; // inside onSomeHost: a failing host is passed over
    QString m_guid, m_secret;
    QByteArray m_registrationKey; // the request key of this client's registrations
    Home* m_home = nullptr;
    QList<QSslCertificate> m_pinned;
    bool m_allowPlainHttp = false;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    int m_timeoutMs = 60000;
    int m_lastStatus = 0;
};

} // namespace medorin

#include "exchange/exchangeclient.h"
#include "db/cp1251.h"
#include "error.h"
#include "home.h"
#include "textformat.h"

#include <QDir>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>
#include <QScopeGuard>
#include <optional>

namespace medorin {

namespace {
bool isLoopback(const QString& host) {
    return host == QStringLiteral("127.0.0.1") || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           host == QStringLiteral("::1");
}

QStringList splitLines(QString t) {
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    if (t.endsWith(u'\n')) t.chop(1);
    if (t.isEmpty()) return {};
    return t.split(u'\n');
}
} // namespace

QStringList ExchangeReply::lines() const { return splitLines(text()); }
QStringList ExchangeReply::russianLines() const { return splitLines(cp1251::decode(body)); }

QString ExchangeReply::line(int n) const {
    const QStringList l = lines();
    return n >= 0 && n < l.size() ? l[n] : QString();
}

qint64 integerOf(const QString& text, const QString& what) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok) throw Error(ErrorCode::BadInput, QStringLiteral("\"%1\" не является целым числом").arg(text), what);
    return v;
}

qint64 ExchangeReply::integerLine(int n) const { return integerOf(line(n), QStringLiteral("Ответ сервера")); }

QStringList ExchangeReply::records() const {
    QStringList r = text().split(QStringLiteral("!@!"));
    if (!r.isEmpty() && r.last().trimmed().isEmpty()) r.removeLast();
    return r;
}

ExchangeClient::ExchangeClient(const QString& hosts, const QNetworkProxy& proxy)
    : m_nam(std::make_unique<QNetworkAccessManager>()) {
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    for (QString host : hosts.split(separators, Qt::SkipEmptyParts)) {
        while (host.endsWith(u'/')) host.chop(1);
        if (host.isEmpty()) continue;
        if (!host.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) &&
            !host.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
            host.prepend(isLoopback(QUrl(QStringLiteral("http://") + host).host()) ? QStringLiteral("http://") : QStringLiteral("https://"));
        m_bases << host;
    }
    if (m_bases.isEmpty()) m_bases << QStringLiteral("https://"); // no host set: every request fails as unreachable
    m_nam->setProxy(proxy);
    // Redirects are not followed: a script answers where it is asked.
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ExchangeClient::~ExchangeClient() = default;

bool ExchangeClient::isPlainHttp() const { return m_bases[m_current].startsWith(QStringLiteral("http://"), Qt::CaseInsensitive); }

void ExchangeClient::trustFrom(const Home& home) {
    const QString allow = home.setting(QString::fromLatin1(exchangetext::AllowHttpSetting), QString()).trimmed().toLower();
    m_allowPlainHttp = allow == QStringLiteral("true") || allow == QStringLiteral("1") || allow == QStringLiteral("yes");
    const QString pinned = home.setting(QString::fromLatin1(exchangetext::CertificateSetting), QString()).trimmed();
    if (pinned.isEmpty()) return;
    QByteArray pem = pinned.toLatin1();
    if (!pinned.startsWith(QStringLiteral("-----BEGIN"))) {
        QFile f(QDir::isAbsolutePath(pinned) ? pinned : home.file(pinned));
        if (!f.open(QIODevice::ReadOnly)) throw Error(ErrorCode::BadInput, exchangetext::BadCertificate, pinned);
        pem = f.readAll();
    }
    m_pinned = QSslCertificate::fromData(pem, QSsl::Pem);
    if (m_pinned.isEmpty()) throw Error(ErrorCode::BadInput, exchangetext::BadCertificate, pinned);
}

QString ExchangeClient::url(const QString& path) const { return m_bases[m_current] + path; }

QString ExchangeClient::requestKey(const QStringList& parts) {
    return QString::fromLatin1(QCryptographicHash::hash(parts.join(QChar(0)).toUtf8(), QCryptographicHash::Sha256).toHex().left(40));
}

void ExchangeClient::setProxy(const QNetworkProxy& proxy) { m_nam->setProxy(proxy); }

namespace {

// A failure that another host of the list may not have: no answer at all, or a host that says
// it cannot serve now.
struct HostFailed {
    Error error;
};

// Waits for the reply with the event loop running (windows stay alive), then checks it.
void finish(QNetworkReply* reply, const QString& url) {
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status <= 299 && reply->error() == QNetworkReply::NoError) return;
    const Error e(ErrorCode::Network, QStringLiteral("Ошибка связи с сервером"),
                  url + QStringLiteral(": ") + (status ? QStringLiteral("HTTP %1").arg(status) : reply->errorString()));
    if (status == 0 || status == 502 || status == 503 || status == 504) throw HostFailed{e};
    throw e;
}

} // namespace

QString accountSecretKey(const QString& guid) {
    QString g = guid.toUpper();
    g.remove(u'{').remove(u'}');
    return QStringLiteral("accounts/") + g;
}

QString exchangeGuid(Home& home, const QString& activeGuid) {
    static const QString initial = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    if (!activeGuid.isEmpty() && activeGuid != initial) return activeGuid;
    QString own = home.setting(QStringLiteral("accounts/installation"), QString());
    if (own.isEmpty()) {
        own = newGuid();
        home.setSetting(QStringLiteral("accounts/installation"), own);
    }
    return own;
}

void ExchangeClient::setCredential(const QString& guid, const QString& secret) {
    m_guid = guid.toUpper();
    m_secret = secret;
}

void ExchangeClient::useAccount(Home& home, const QString& guid) {
    trustFrom(home);
    m_home = &home;
    m_guid = guid.toUpper();
    m_secret = home.setting(accountSecretKey(m_guid), QString());
}

QString ExchangeClient::registerAccount(const QString& guid) {
    const QString u = url(QStringLiteral("/scri/user_register.php"));
    QNetworkRequest r = request(QStringLiteral("/scri/user_register.php"), true);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // The same key for every repeat of this registration, on any host: a registration that was
    // done but whose reply was lost is answered again with the same secret.
    if (m_registrationKey.isEmpty()) {
        QByteArray raw(24, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
        m_registrationKey = raw.toHex();
    }
    std::unique_ptr<QNetworkReply> reply(
        m_nam->post(r, "guid=" + QUrl::toPercentEncoding(guid.toUpper()) + "&request_key=" + m_registrationKey));
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 409) throw Error(ErrorCode::Network, exchangetext::AccountTaken, guid);
    try {
        finish(reply.get(), u);
    } catch (const HostFailed& f) {
        if (m_onHostList) throw; // the request that needed the account goes to the next host
        throw f.error;
    }
    const ExchangeReply answer{reply->readAll()};
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9_-]{20,100}$"));
    if (answer.line(0) != QStringLiteral("ok") || !token.match(answer.line(1)).hasMatch())
        throw Error(ErrorCode::Network, exchangetext::AccountRefused, u);
    return answer.line(1);
}

QNetworkRequest ExchangeClient::request(const QString& path, bool withAgent) {
    const QUrl target(url(path));
    // Credentials, messages and archives never cross the network in the clear unless asked for.
    if (isPlainHttp() && !isLoopback(target.host()) && !m_allowPlainHttp)
        throw Error(ErrorCode::BadInput, exchangetext::PlainHttpRefused, m_bases[m_current]);
    QNetworkRequest r{target};
    if (!m_pinned.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(m_pinned); // only the pinned certificate is trusted for this server
        r.setSslConfiguration(tls);
    }
    if (withAgent) r.setHeader(QNetworkRequest::UserAgentHeader, exchangetext::UserAgent);
    r.setRawHeader("Accept", "text/html, */*");
    r.setTransferTimeout(m_timeoutMs);
    const bool open = path == QLatin1String("/scri/time.php") || path == QLatin1String("/scri/ver_info.php") ||
                      path == QLatin1String("/scri/user_register.php");
    if (!open && !m_guid.isEmpty()) {
        if (m_secret.isEmpty() && m_home) {
            m_secret = registerAccount(m_guid);
            m_home->setSetting(accountSecretKey(m_guid), m_secret);
        }
        if (!m_secret.isEmpty()) r.setRawHeader("Authorization", "Bearer " + m_guid.toLatin1() + ':' + m_secret.toLatin1());
    }
    return r;
}

template <typename Call>
auto ExchangeClient::onSomeHost(const QString& path, Call&& call) -> decltype(call(QString())) {
    const int n = int(m_bases.size());
    const int first = m_current;
    m_onHostList = true;
    const auto done = qScopeGuard([&] { m_onHostList = false; });
    std::optional<Error> last;
    for (int i = 0; i < n; ++i) {
        m_current = (first + i) % n; // request() and url() address this host
        try {
            return call(url(path));
        } catch (const HostFailed& f) {
            last = f.error;
        }
    }
    m_current = first;
    throw *last;
}

ExchangeReply ExchangeClient::post(const QString& path, const FormParams& params) {
    return onSomeHost(path, [&](const QString& u) {
        QNetworkRequest r = request(path, true);
        r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        QByteArray form;
        for (const auto& [name, value] : params) {
            if (!form.isEmpty()) form += '&';
            form += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
        std::unique_ptr<QNetworkReply> reply(m_nam->post(r, form));
        m_lastStatus = 0;
        struct Status {
            QNetworkReply* reply;
            int& into;
            ~Status() { into = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
        } status{reply.get(), m_lastStatus};
        finish(reply.get(), u);
        return ExchangeReply{reply->readAll()};
    });
}

ExchangeReply ExchangeClient::postRetry(const QString& path, const FormParams& params) {
    try {
        return post(path, params);
    } catch (const Error& e) {
        if (e.code() != ErrorCode::Network) throw;
    }
    return post(path, params);
}

void ExchangeClient::download(const QString& path, const QString& file, const Progress& progress) {
    onSomeHost(path, [&](const QString& u) {
        QSaveFile out(file); // a host that fails leaves nothing of its part
        if (!out.open(QIODevice::WriteOnly))
            throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), file);
        std::unique_ptr<QNetworkReply> reply(m_nam->get(request(path, false)));
        bool writeFailed = false;
        QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
            if (out.write(reply->readAll()) < 0) writeFailed = true;
        });
        if (progress)
            QObject::connect(reply.get(), &QNetworkReply::downloadProgress,
                             [&](qint64 received, qint64 total) { progress(received, total); });
        finish(reply.get(), u);
        if (out.write(reply->readAll()) < 0 || writeFailed || !out.commit())
            throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), file);
        return true;
    });
}

ExchangeReply ExchangeClient::upload(const QString& path, const QString& field, const QString& file) {
    return onSomeHost(path, [&](const QString& u) { return uploadTo(u, path, field, file); });
}

ExchangeReply ExchangeClient::uploadTo(const QString& u, const QString& path, const QString& field, const QString& file) {
    auto* body = new QFile(file);
    if (!body->open(QIODevice::ReadOnly)) {
        delete body;
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось прочитать файл"), file);
    }
    QHttpMultiPart multi(QHttpMultiPart::FormDataType);
    body->setParent(&multi);
    QHttpPart part;
    const QString name = QFileInfo(file).fileName();
    part.setHeader(QNetworkRequest::ContentTypeHeader, QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name());
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(field, name));
    part.setBodyDevice(body);
    multi.append(part);
    std::unique_ptr<QNetworkReply> reply(m_nam->post(request(path, false), &multi));
    finish(reply.get(), u);
    return ExchangeReply{reply->readAll()};
}

QByteArray ExchangeClient::get(const QString& path) {
    return onSomeHost(path, [&](const QString& u) {
        std::unique_ptr<QNetworkReply> reply(m_nam->get(request(path, false)));
        finish(reply.get(), u);
        return reply->readAll();
    });
}

} // namespace medorin

#pragma once
// Detecting the system's proxy for the settings window's "Автоматически определить прокси".
// The desktop's own setting is used where one names a proxy (GNOME's gsettings, KDE's
// kioslaverc), else the http_proxy / HTTP_PROXY environment. The result is brought to the
// proxy list form "host:port" or "http=host:port;https=host:port" and parsed by its rules.
#include <QProcessEnvironment>
#include <QString>
#include <optional>

namespace medorin {

namespace proxytext {
inline const QString NotFound =
    QStringLiteral("Прокси сервер не определен, либо у вас прямое соединение с Интернетом.");
inline const QString Found = QStringLiteral("Прокси сервер определен. Данные IP адреса и номер порта вписаны.");
} // namespace proxytext

struct DetectedProxy {
    QString address; // four groups of three digits: "010.000.000.001"
    int port = 0;    // 0 when the list gave no number
};

// The system's proxy list; "" when none is configured.
QString systemProxyList(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
// The list's http entry (or the whole list), split at its first ":" into address and port,
// the address's groups padded with zeros to three digits. A host name is resolved to its
// IPv4 address first, since the address field takes digits only. nullopt when no address.
std::optional<DetectedProxy> parseProxyList(const QString& list);
// "host:port" of a proxy URL or "host port" ("http://u:p@10.0.0.1:3128/" → "10.0.0.1:3128");
// a URL without a port gets its scheme's default. "" when no host.
QString proxyHostPort(const QString& url);

} // namespace medorin

#pragma once
// Program settings kept in `properties`: the proxy through which the program reaches the
// project's server ("proxy_on", "proxy_server", "proxy_port").
#include <QNetworkProxy>
#include <QString>

namespace medorin {

class Db;
class Session;

namespace settingstext {
inline const QString ShortcutCreated = QStringLiteral("Ярлык программы на рабочем столе успешно создан.");
inline const QString ScriptDone = QStringLiteral("Скрипт выполнен.");
inline const QString ScriptDialogTitle = QStringLiteral("Открыть файл скрипта");
inline const QString ScriptFilter = QStringLiteral("файл скрипта (*.sql)");
} // namespace settingstext

struct ProxySettings {
    bool on = false;
    QString server; // the address field's text: four dot-separated groups of up to three digits
    QString port;   // the port field's text
    bool operator==(const ProxySettings&) const = default;
};

// The three values, each by its own key, in the order proxy_on, proxy_server, proxy_port.
ProxySettings readProxySettings(Db& db);
// "Выход" of the settings window: three updates.
void writeProxySettings(Db& db, const ProxySettings& s);

// primenit_proxy: the proxy for the HTTP client from the stored values. "1" gives an HTTP
// proxy (address groups without their padding zeros, port as a number); anything else no
// proxy. A port that is not a number throws Error(BadInput).
QNetworkProxy primenit_proxy(Db& db);
// Applies primenit_proxy() as the application's proxy, so every HTTP client made afterwards
// goes through it.
void applyProxy(Db& db);
// The settings timer's tick at start-up (Timer_properties): reads the stored settings and
// applies the proxy; a stored port that is not a number leaves the proxy unset (the error
// comes back with the first request series, which applies the proxy again).
void applySettingsTimer(Session& session);

} // namespace medorin

#include "users/programsettings.h"
#include "db/db.h"
#include "keyvalue.h"
#include "session.h"

#include <QStringList>

namespace medorin {

ProxySettings readProxySettings(Db& db) {
    ProxySettings s;
    s.on = readProperty(db, QStringLiteral("proxy_on")) == QStringLiteral("1");
    s.server = readProperty(db, QStringLiteral("proxy_server"));
    s.port = readProperty(db, QStringLiteral("proxy_port"));
    return s;
}

void writeProxySettings(Db& db, const ProxySettings& s) {
    writeProperty(db, QStringLiteral("proxy_on"), s.on ? QStringLiteral("1") : QStringLiteral("0"));
    writeProperty(db, QStringLiteral("proxy_server"), s.server);
    writeProperty(db, QStringLiteral("proxy_port"), s.port);
}

namespace {

// "010.000.000.001" is the field's form; resolvers read a leading zero as octal, so the
// groups go to the client as plain numbers. Anything else (a host name) goes as typed.
QString clientHost(const QString& field) {
    const QStringList groups = field.split(u'.');
    if (groups.size() != 4) return field.trimmed();
    QStringList plain;
    for (const QString& g : groups) {
        bool ok = false;
        const int n = g.trimmed().toInt(&ok, 10);
        if (!ok || n < 0 || n > 255) return field.trimmed();
        plain << QString::number(n);
    }
    return plain.join(u'.');
}

} // namespace

QNetworkProxy primenit_proxy(Db& db) {
    const ProxySettings s = readProxySettings(db);
    if (!s.on) return QNetworkProxy(QNetworkProxy::NoProxy);
    bool ok = false;
    const int port = s.port.trimmed().toInt(&ok, 10);
    if (!ok || port < 0 || port > 65535)
        throw Error(ErrorCode::BadInput, QStringLiteral("\"%1\" не является целым числом").arg(s.port),
                    QStringLiteral("Порт прокси-сервера"));
    return QNetworkProxy(QNetworkProxy::HttpProxy, clientHost(s.server), quint16(port));
}

void applyProxy(Db& db) { QNetworkProxy::setApplicationProxy(primenit_proxy(db)); }

void applySettingsTimer(Session& session) {
    try {
        applyProxy(session.db());
    } catch (const Error& e) {
        if (e.code() != ErrorCode::BadInput) throw;
    }
}

} // namespace medorin

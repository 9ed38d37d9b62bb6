#include "users/proxy.h"

#include <QDir>
#include <QHostAddress>
#include <QHostInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace medorin {
namespace {

QString gsettingsGet(const QString& exe, const QProcessEnvironment& env, const QString& schema, const QString& key) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(exe, {QStringLiteral("get"), schema, key});
    if (!p.waitForFinished(3000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    QString v = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (v.startsWith(QStringLiteral("uint32 "))) v = v.mid(7);
    if (v.size() >= 2 && v.startsWith(u'\'') && v.endsWith(u'\'')) v = v.mid(1, v.size() - 2);
    return v;
}

// GNOME and the desktops that share its settings.
QString gnomeProxyList(const QProcessEnvironment& env) {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (exe.isEmpty()) return {};
    const QString base = QStringLiteral("org.gnome.system.proxy");
    if (gsettingsGet(exe, env, base, QStringLiteral("mode")) != QStringLiteral("manual")) return {};
    QStringList entries;
    for (const char* proto : {"http", "https"}) {
        const QString schema = base + u'.' + QLatin1String(proto);
        const QString host = gsettingsGet(exe, env, schema, QStringLiteral("host"));
        const QString port = gsettingsGet(exe, env, schema, QStringLiteral("port"));
        if (!host.isEmpty()) entries << QLatin1String(proto) + u'=' + host + u':' + port;
    }
    return entries.join(u';');
}

QString configHome(const QProcessEnvironment& env) {
    const QString xdg = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!xdg.isEmpty()) return xdg;
    const QString home = env.value(QStringLiteral("HOME"));
    return home.isEmpty() ? QString() : home + QStringLiteral("/.config");
}

// KDE: kioslaverc, ProxyType 1 = manually given proxies.
QString kdeProxyList(const QProcessEnvironment& env) {
    const QString dir = configHome(env);
    if (dir.isEmpty()) return {};
    const QString file = dir + QStringLiteral("/kioslaverc");
    if (!QFile::exists(file)) return {};
    QSettings rc(file, QSettings::IniFormat);
    rc.beginGroup(QStringLiteral("Proxy Settings"));
    if (rc.value(QStringLiteral("ProxyType")).toString().trimmed() != QStringLiteral("1")) return {};
    QStringList entries;
    for (const char* proto : {"http", "https"}) {
        const QString hp = proxyHostPort(rc.value(QLatin1String(proto) + QStringLiteral("Proxy")).toString());
        if (!hp.isEmpty()) entries << QLatin1String(proto) + u'=' + hp;
    }
    return entries.join(u';');
}

QString environmentProxy(const QProcessEnvironment& env) {
    for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
        const QString v = env.value(QLatin1String(name)).trimmed();
        if (!v.isEmpty()) return proxyHostPort(v);
    }
    return {};
}

// Four numeric groups padded to three digits; "" when the text is not an IPv4 address.
QString paddedGroups(const QString& address) {
    const QStringList groups = address.split(u'.');
    if (groups.size() != 4) return {};
    QStringList padded;
    for (const QString& g : groups) {
        bool ok = false;
        const int n = g.toInt(&ok, 10);
        if (!ok || g.isEmpty() || g.size() > 3 || n > 255 || g.startsWith(u'+') || g.startsWith(u'-')) return {};
        padded << QString(3 - g.size(), u'0') + g;
    }
    return padded.join(u'.');
}

} // namespace

QString proxyHostPort(const QString& url) {
    QString text = url.trimmed();
    if (text.isEmpty()) return {};
    // KDE writes "http://host 8080" in older versions.
    const qsizetype blank = text.lastIndexOf(u' ');
    if (blank > 0) text = text.left(blank).trimmed() + u':' + text.mid(blank + 1).trimmed();
    if (!text.contains(QStringLiteral("://"))) text.prepend(QStringLiteral("http://"));
    const QUrl u(text);
    if (!u.isValid() || u.host().isEmpty()) return {};
    const int defaultPort = u.scheme() == QStringLiteral("https") ? 443 : 80;
    return u.host() + u':' + QString::number(u.port(defaultPort));
}

QString systemProxyList(const QProcessEnvironment& env) {
    QString list = gnomeProxyList(env);
    if (list.isEmpty()) list = kdeProxyList(env);
    if (list.isEmpty()) list = environmentProxy(env);
    return list;
}

std::optional<DetectedProxy> parseProxyList(const QString& list) {
    QString t = list;
    const QString http = QStringLiteral("http=");
    const qsizetype at = t.indexOf(http);
    if (at >= 0) {
        t = t.mid(at + http.size());
        const qsizetype semi = t.indexOf(u';');
        if (semi >= 0) t = t.left(semi);
    }
    const qsizetype colon = t.indexOf(u':');
    if (colon < 0) return std::nullopt;
    DetectedProxy d;
    bool ok = false;
    d.port = t.mid(colon + 1).trimmed().toInt(&ok, 10);
    if (!ok) d.port = 0;
    const QString address = t.left(colon).trimmed();
    if (address.isEmpty()) return std::nullopt;
    d.address = paddedGroups(address);
    if (d.address.isEmpty()) {
        for (const QHostAddress& a : QHostInfo::fromName(address).addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                d.address = paddedGroups(a.toString());
                break;
            }
    }
    if (d.address.isEmpty()) return std::nullopt;
    return d;
}

} // namespace medorin

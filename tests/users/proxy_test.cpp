#include "users/proxy.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medorin;

TEST(ProxyDetection, ListParsingAndZeroPadding) {
    struct Case {
        const char* list;
        const char* address; // nullptr: not determined
        int port;
    };
    const Case cases[] = {
        {"10.0.0.1:3128", "010.000.000.001", 3128},
        {"http=10.0.0.1:3128;https=10.0.0.2:443", "010.000.000.001", 3128},
        {"https=10.0.0.2:443;http=192.168.1.10:8080", "192.168.001.010", 8080},
        {"ftp=1.2.3.4:21;http=172.16.5.99:80", "172.016.005.099", 80},
        {"192.168.100.200:8080", "192.168.100.200", 8080},
        {"10.0.0.1:abc", "010.000.000.001", 0},
        {"10.0.0.1", nullptr, 0},
        {"", nullptr, 0},
        {":3128", nullptr, 0},
        {"localhost:8080", "127.000.000.001", 8080},
        {"no-such-host.invalid:3128", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const auto d = parseProxyList(QString::fromLatin1(c.list));
        if (!c.address) {
            EXPECT_FALSE(d.has_value());
            continue;
        }
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->address, QString::fromLatin1(c.address));
        EXPECT_EQ(d->port, c.port);
    }
}

TEST(ProxyDetection, HostPortOfProxyUrls) {
    EXPECT_EQ(proxyHostPort(QStringLiteral("http://10.0.0.1:3128/")), QStringLiteral("10.0.0.1:3128"));
    EXPECT_EQ(proxyHostPort(QStringLiteral("http://user:secret@10.0.0.1:3128")), QStringLiteral("10.0.0.1:3128"));
    EXPECT_EQ(proxyHostPort(QStringLiteral("10.0.0.1:3128")), QStringLiteral("10.0.0.1:3128"));
    EXPECT_EQ(proxyHostPort(QStringLiteral("http://10.0.0.1 3128")), QStringLiteral("10.0.0.1:3128"));
    EXPECT_EQ(proxyHostPort(QStringLiteral("http://proxy.local")), QStringLiteral("proxy.local:80"));
    EXPECT_EQ(proxyHostPort(QString()), QString());
}

namespace {

// An environment that sees only the given settings: gsettings keeps its values in a key file
// under the temporary config folder.
QProcessEnvironment isolatedEnv(const QTemporaryDir& dir) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    return env;
}

void writeText(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

} // namespace

TEST(ProxyDetection, EnvironmentWhenTheDesktopNamesNone) {
    QTemporaryDir dir;
    QProcessEnvironment env = isolatedEnv(dir);
    EXPECT_EQ(systemProxyList(env), QString());
    env.insert(QStringLiteral("HTTP_PROXY"), QStringLiteral("http://10.0.0.9:8080/"));
    EXPECT_EQ(systemProxyList(env), QStringLiteral("10.0.0.9:8080"));
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://10.0.0.1:3128/"));
    EXPECT_EQ(systemProxyList(env), QStringLiteral("10.0.0.1:3128"));
}

TEST(ProxyDetection, KdeManualProxyComesBeforeTheEnvironment) {
    QTemporaryDir dir;
    QProcessEnvironment env = isolatedEnv(dir);
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://10.9.9.9:1/"));
    writeText(dir.path() + QStringLiteral("/config/kioslaverc"),
              QStringLiteral("[Proxy Settings]\nProxyType=1\nhttpProxy=http://10.0.0.1 3128\n"
                             "httpsProxy=http://10.0.0.2:443\n"));
    const QString list = systemProxyList(env);
    EXPECT_EQ(list, QStringLiteral("http=10.0.0.1:3128;https=10.0.0.2:443"));
    EXPECT_EQ(parseProxyList(list)->address, QStringLiteral("010.000.000.001"));
}

TEST(ProxyDetection, GnomeManualProxyComesFirst) {
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty()) GTEST_SKIP() << "no gsettings";
    QTemporaryDir dir;
    QProcessEnvironment env = isolatedEnv(dir);
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://10.9.9.9:1/"));
    writeText(dir.path() + QStringLiteral("/config/glib-2.0/settings/keyfile"),
              QStringLiteral("[system/proxy]\nmode='manual'\n\n[system/proxy/http]\nhost='10.0.0.1'\nport=3128\n\n"
                             "[system/proxy/https]\nhost='10.0.0.2'\nport=443\n"));
    EXPECT_EQ(systemProxyList(env), QStringLiteral("http=10.0.0.1:3128;https=10.0.0.2:443"));
    writeText(dir.path() + QStringLiteral("/config/glib-2.0/settings/keyfile"), QStringLiteral("[system/proxy]\nmode='none'\n"));
    EXPECT_EQ(systemProxyList(env), QStringLiteral("10.9.9.9:1"));
}

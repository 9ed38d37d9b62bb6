#include "keyvalue.h"
#include "users/programsettings.h"
#include "session.h"
#include "testhome.h"

#include <gtest/gtest.h>

using namespace medorin;
using medorin::test::DbTest;

TEST_F(DbTest, ProxySettingsEachComeBackByTheirOwnKey) {
    const ProxySettings s{true, QStringLiteral("1"), QStringLiteral("1")}; // equal texts must not merge
    writeProxySettings(db(), s);
    EXPECT_EQ(readProxySettings(db()), s);
    EXPECT_EQ(readProperty(db(), QStringLiteral("proxy_on")), QStringLiteral("1"));
}

TEST_F(DbTest, AppliedProxyFollowsTheStoredSettings) {
    struct Case {
        ProxySettings stored;
        QNetworkProxy::ProxyType type;
        QString host;
        quint16 port;
    };
    const Case cases[] = {
        {{true, QStringLiteral("010.000.000.001"), QStringLiteral("3128")}, QNetworkProxy::HttpProxy,
         QStringLiteral("10.0.0.1"), 3128}, // a leading zero must not turn into an octal group
        {{true, QStringLiteral("192.168.010.099"), QStringLiteral(" 8080 ")}, QNetworkProxy::HttpProxy,
         QStringLiteral("192.168.10.99"), 8080},
        {{false, QStringLiteral("010.000.000.001"), QStringLiteral("3128")}, QNetworkProxy::NoProxy, QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.server.toStdString());
        writeProxySettings(db(), c.stored);
        const QNetworkProxy p = primenit_proxy(db());
        EXPECT_EQ(p.type(), c.type);
        EXPECT_EQ(p.hostName(), c.host);
        EXPECT_EQ(p.port(), c.port);
    }

    writeProxySettings(db(), {true, QStringLiteral("010.000.000.001"), QStringLiteral("80a")});
    try {
        primenit_proxy(db());
        FAIL() << "a port that is not a number must fail";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadInput);
    }
    // the start-up tick leaves the proxy unset instead of stopping the start
    Session session(db(), th.home());
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    EXPECT_NO_THROW(applySettingsTimer(session));
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);

    writeProxySettings(db(), {true, QStringLiteral("010.000.000.001"), QStringLiteral("3128")});
    applySettingsTimer(session);
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("10.0.0.1"));
}

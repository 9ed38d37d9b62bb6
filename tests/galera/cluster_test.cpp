// A region's exchange on a three-node Galera cluster: three medorin-server processes, one per
// node, 50 workstations spread over them, the database of one node killed with SIGKILL in the
// middle of the load. Every request either succeeds or fails with a clear status that the
// client takes to another host; afterwards every node holds the same rows, nothing
// acknowledged is missing, nothing is doubled, and the killed node is back with everything.
#include "exchange/exchangeclient.h"
#include "galeracluster.h"
#include "home.h"
#include "serverprocess.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

using namespace medorin;
using namespace medorin::test;

namespace {

constexpr int Workstations = 50;
constexpr int Rounds = 5;
const QString Region = QStringLiteral("Тестовая область");

QString guidOf(int workstation) { return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(workstation + 1, 12, 10, QLatin1Char('0')); }

QString sha(const QByteArray& data) { return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()); }

// What one workstation did and what the servers acknowledged.
struct Outcome {
    QStringList mailAcked, mailTried;       // message texts
    QStringList infoAcked, infoTried;       // connect-info texts
    QStringList uploadsTried;               // sha256 of every archive sent, in order
    QString lastUploadAcked;                // sha256 of the last archive answered "ok"
    int requests = 0, failedOnAllHosts = 0; // failed on every host even after the retry
    QStringList unclear;                    // failures that were not a clear status
    QString secret;                         // the account registered on the way
};

// Workstations that collect their region's notifications (the right and a directory entry).
bool collects(int workstation) { return workstation % 5 == 0; }
// Workstations switched on only when the node is lost: they register their accounts meanwhile.
bool startsLate(int workstation) { return workstation % 10 == 9; }

// The hosts in the order this workstation tries them: spread over the three servers.
QString hostList(const std::vector<QString>& hosts, int workstation) {
    QStringList l;
    for (size_t i = 0; i < hosts.size(); ++i) l << hosts[(size_t(workstation) + i) % hosts.size()];
    return l.join(QStringLiteral(", "));
}

// One synchronization-like round after another, as the program calls the server. A call that
// fails on every host is tried again a little later (the user synchronizes again), a few times.
// The account is registered by the first request that needs it, on whichever host answers.
void workstation(int w, const QString& hosts, const QString& homeDir, std::atomic<int>& progress, Outcome& out) {
    Home home(homeDir);
    ExchangeClient http(hosts);
    http.setTransferTimeout(30);
    const QString guid = guidOf(w);
    http.useAccount(home, guid);
    auto call = [&](auto&& request) -> bool {
        for (int attempt = 0; attempt < 20; ++attempt) {
            ++out.requests;
            try {
                request();
                ++progress;
                return true;
            } catch (const Error& e) {
                ++out.failedOnAllHosts;
                // a clear status: no answer (a host that is gone) or 503 (cannot serve now)
                const bool noAnswer = e.code() == ErrorCode::Network && e.message() == QStringLiteral("Ошибка связи с сервером") &&
                                      !e.detail().contains(QStringLiteral("HTTP "));
                if (!noAnswer && !e.detail().contains(QStringLiteral("HTTP 503"))) out.unclear << e.fullText();
                QThread::msleep(150);
            }
        }
        return false;
    };
    for (int round = 0; round < Rounds; ++round) {
        call([&] { http.postRetry(QStringLiteral("/scri/time.php")); });
        const QString info = QStringLiteral(" Debian 12; ws%1; round %2 ").arg(w).arg(round);
        const QString infoKey = QUuid::createUuid().toString(QUuid::Id128);
        out.infoTried << info;
        if (call([&] {
                http.postRetry(QStringLiteral("/scri/connect_info_utf.php"),
                               {{QStringLiteral("info"), info}, {QStringLiteral("guid"), guid}, {QStringLiteral("request_key"), infoKey}});
            }))
            out.infoAcked << info;
        call([&] {
            const qint64 highest = http.postRetry(QStringLiteral("/scri/user_id_info.php")).integerLine(0);
            for (qint64 id = qMax<qint64>(1, highest - 2); id <= highest; ++id)
                http.postRetry(QStringLiteral("/scri/user_id_insert.php"), {{QStringLiteral("id"), QString::number(id)}});
        });
        call([&] { http.postRetry(QStringLiteral("/scri/script_info.php")); });
        call([&] {
            http.postRetry(QStringLiteral("/scri/spec_info_count.php"), {{QStringLiteral("id"), QString()}, {QStringLiteral("guid"), guid}});
        });
        const QString text = QStringLiteral("Сообщение %1 рабочего места %2").arg(round).arg(w);
        const QString mailKey = ExchangeClient::requestKey({guid, QString::number(round), text});
        out.mailTried << text;
        if (call([&] {
                const ExchangeReply r = http.postRetry(QStringLiteral("/scri/mail_user_utf.php"),
                                                       {{QStringLiteral("text_"), text},
                                                        {QStringLiteral("email"), QStringLiteral("ws%1@gkb1.ru").arg(w)},
                                                        {QStringLiteral("guid"), guid},
                                                        {QStringLiteral("request_key"), mailKey}});
                if (r.line(0) != QStringLiteral("Ok_k")) throw Error(ErrorCode::Network, QStringLiteral("refused"), r.text());
            }))
            out.mailAcked << text;
        // a backup every other round; one workstation's is larger than one stored piece
        if (round % 2 == w % 2) {
            QTemporaryDir dir;
            const QString file = dir.filePath(guid + QStringLiteral(".7z"));
            QByteArray archive(w == 0 ? (2 << 20) + 12345 : 4096 + w * 97 + round, Qt::Uninitialized);
            for (char& c : archive) c = char(QRandomGenerator::global()->bounded(256));
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(archive);
            f.close();
            out.uploadsTried << sha(archive);
            if (call([&] {
                    if (!ExchangeClient::uploadStored(http.upload(QStringLiteral("/scri/uploadfile3.php"), QStringLiteral("uploadfile"), file)))
                        throw Error(ErrorCode::Network, QStringLiteral("upload refused"));
                }))
                out.lastUploadAcked = out.uploadsTried.last();
        }
        if (collects(w)) call([&] {
            const QStringList ids = http.postRetry(QStringLiteral("/scri/adverse_out_id_onlyID_utf.php"),
                                                   {{QStringLiteral("obl_fed"), Region}, {QStringLiteral("id"), QStringLiteral("0")}})
                                        .records();
            if (!ids.isEmpty()) http.postRetry(QStringLiteral("/scri/adverse_out.php"), {{QStringLiteral("id"), ids.last()}});
        });
    }
    out.secret = home.setting(accountSecretKey(guid), QString());
}

QString notificationLine(int n) {
    QStringList v;
    for (int i = 0; i < 54; ++i) v << QStringLiteral("v%1").arg(i);
    v[7] = QStringLiteral("{ADADADAD-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
    return v.join(QStringLiteral("!@!")) + QStringLiteral("!@!\n");
}

// Rows of every table of the exchange's database on one node: count and checksum.
std::map<QString, QString> tableDigest(Db& db) {
    std::map<QString, QString> out;
    for (const Row& t : db.query(QStringLiteral("SHOW TABLES"))) {
        const QString name = t.text(0);
        const QString count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM `") + name + u'`');
        const ResultSet sum = db.query(QStringLiteral("CHECKSUM TABLE `") + name + u'`');
        out[name] = count + u'/' + sum[0].text(1);
    }
    return out;
}

} // namespace

TEST(GaleraCluster, NodeLostUnderLoadNothingLost) {
    GaleraCluster cluster;
    ASSERT_TRUE(cluster.start()) << cluster.why().toStdString();
    qputenv("MEDORIN_SERVER_DB_PASSWORD", GaleraCluster::Password.toUtf8());

    ServerProcess servers[3];
    std::vector<QString> hosts;
    for (int n = 1; n <= 3; ++n) {
        ServerProcess& s = servers[n - 1];
        // every workstation registers its account and connects from 127.0.0.1
        ASSERT_TRUE(s.start(cluster.serverDatabaseOptions(n) + QStringList{QStringLiteral("--threads"), QStringLiteral("48"),
                                                                            QStringLiteral("--db-connections"), QStringLiteral("6"),
                                                                            QStringLiteral("--accounts-per-hour"), QStringLiteral("1000"),
                                                                            QStringLiteral("--per-address"), QStringLiteral("0")}))
            << "medorin-server on node " << n;
        hosts.push_back(s.host());
    }
    auto admin = [&](int node, const QStringList& args) {
        const int rc = servers[node - 1].admin(args + cluster.serverDatabaseOptions(node));
        return rc == 0 ? QString() : servers[node - 1].lastOutput;
    };
    // The directory (the collectors of notifications among it, with their right) and messages the
    // workstations read, written through all three nodes.
    for (int w = 0; w < Workstations; ++w) {
        if (!collects(w)) continue;
        ASSERT_EQ(admin(1 + w % 3, {QStringLiteral("user"), QStringLiteral("fio_f=Врач%1").arg(w), QStringLiteral("obl_fed=") + Region,
                                    QStringLiteral("guid=") + guidOf(w)}),
                  QString());
        ASSERT_EQ(admin(1 + (w + 1) % 3, {QStringLiteral("right"), guidOf(w), QStringLiteral("poboch")}), QString());
    }
    QTemporaryDir files;
    std::map<QString, int> messagesAdded;
    auto addMessage = [&](int node, int w) {
        ASSERT_EQ(admin(node, {QStringLiteral("message"), guidOf(w), QStringLiteral("Для рабочего места %1").arg(w)}), QString());
        ++messagesAdded[guidOf(w)];
    };
    for (int w = 0; w < Workstations; w += 5) addMessage(3, w);
    int notificationsAdded = 0;
    auto addNotification = [&](int node) {
        const QString file = files.filePath(QStringLiteral("n%1.txt").arg(notificationsAdded));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(notificationLine(notificationsAdded).toUtf8());
        f.close();
        ASSERT_EQ(admin(node, {QStringLiteral("adverse"), Region, file}), QString());
        ++notificationsAdded;
    };
    addNotification(2);
    // an account of the staff's own, to ask node 2's server while its database is gone
    const QString probeGuid = QStringLiteral("{CCCCCCCC-0000-0000-0000-000000000001}");
    ExchangeClient onlyTwo(hosts[1]);
    onlyTwo.setCredential(probeGuid, onlyTwo.registerAccount(probeGuid));

    // The load, and node 2's database lost in the middle of it.
    std::vector<Outcome> outcomes(Workstations);
    std::atomic<int> progress{0};
    std::vector<std::unique_ptr<QThread>> threads;
    auto switchOn = [&](int w) {
        const QString homeDir = files.filePath(QStringLiteral("ws%1").arg(w));
        threads.emplace_back(QThread::create([&, w, homeDir] { workstation(w, hostList(hosts, w), homeDir, progress, outcomes[size_t(w)]); }));
        threads.back()->start();
    };
    for (int w = 0; w < Workstations; ++w)
        if (!startsLate(w)) switchOn(w);
    const int expected = Workstations * Rounds * 6; // calls that succeed in all, about
    QDeadlineTimer limit(240000);
    while (progress < expected / 3 && !limit.hasExpired()) QThread::msleep(20);
    QElapsedTimer clock;
    clock.start();
    cluster.kill(2);
    for (int w = 0; w < Workstations; ++w)
        if (startsLate(w)) switchOn(w);
    {
        // the server of the lost node says so clearly
        try {
            onlyTwo.post(QStringLiteral("/scri/user_id_info.php"));
            ADD_FAILURE() << "answered without its database";
        } catch (const Error& e) {
            EXPECT_TRUE(e.detail().contains(QStringLiteral("HTTP 503"))) << e.detail().toStdString();
        }
    }
    // The staff go on working through the nodes that are left.
    addMessage(1, 1);
    addNotification(3);
    // back when two thirds are done, or after 10 s as a machine that reboots
    while (progress < expected * 2 / 3 && clock.elapsed() < 10000) QThread::msleep(20);
    const qint64 restartAt = clock.elapsed();
    ASSERT_TRUE(cluster.restart(2)) << cluster.log(2).toStdString();
    const qint64 caughtUp = clock.elapsed();
    addMessage(2, 2); // through the node that came back
    for (auto& t : threads) ASSERT_TRUE(t->wait(std::max<qint64>(1, limit.remainingTime())));
    const qint64 loadEnd = clock.elapsed();

    // Every request succeeded, or failed with a clear status and succeeded on another host.
    int requests = 0, failed = 0;
    for (int w = 0; w < Workstations; ++w) {
        const Outcome& o = outcomes[size_t(w)];
        requests += o.requests;
        failed += o.failedOnAllHosts;
        EXPECT_TRUE(o.unclear.isEmpty()) << "workstation " << w << ": " << o.unclear.join(u'\n').toStdString();
        EXPECT_FALSE(o.secret.isEmpty()) << "workstation " << w;
        EXPECT_EQ(o.mailAcked.size(), Rounds) << "workstation " << w;
        EXPECT_EQ(o.infoAcked.size(), Rounds) << "workstation " << w;
    }
    std::printf("requests %d, failed on every host and repeated %d; node 2 killed, restarted %lld ms later, "
                "caught up after %lld ms more; load ended %lld ms after the kill\n",
                requests, failed, restartAt, caughtUp - restartAt, loadEnd);
    // the servers' own failures: none but the database being unavailable while node 2 was lost
    for (ServerProcess& s : servers) {
        const QStringList lines = s.log().split(u'\n', Qt::SkipEmptyParts);
        for (const QString& l : lines)
            EXPECT_TRUE(l.startsWith(QStringLiteral("medorin-server: unavailable: "))) << l.toStdString();
    }

    // Every node holds the same rows, the restarted one included.
    ASSERT_TRUE(cluster.waitSynced(2, 3, 60000)) << cluster.log(2).toStdString();
    std::map<QString, QString> digests[3];
    for (int n = 1; n <= 3; ++n) {
        const auto db = cluster.connect(n, QStringLiteral("medorin_exchange"));
        db->exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
        digests[n - 1] = tableDigest(*db);
    }
    EXPECT_GE(digests[0].size(), 10u);
    EXPECT_EQ(digests[0], digests[1]);
    EXPECT_EQ(digests[0], digests[2]);

    // Nothing acknowledged is missing and nothing is doubled (read on the node that was lost).
    const auto db = cluster.connect(2, QStringLiteral("medorin_exchange"));
    for (int w = 0; w < Workstations; ++w) {
        const Outcome& o = outcomes[size_t(w)];
        const QString guid = guidOf(w);
        for (const QString& text : o.mailTried) {
            const int rows = db->scalar(QStringLiteral("SELECT COUNT(*) FROM mail WHERE guid=? AND text_=?"), {guid, text}).toInt();
            if (o.mailAcked.contains(text)) EXPECT_EQ(rows, 1) << text.toStdString();
            else EXPECT_LE(rows, 1) << text.toStdString();
        }
        for (const QString& info : o.infoTried) {
            const int rows = db->scalar(QStringLiteral("SELECT COUNT(*) FROM connect_info WHERE guid=? AND info=?"), {guid, info}).toInt();
            if (o.infoAcked.contains(info)) EXPECT_EQ(rows, 1) << info.toStdString();
            else EXPECT_LE(rows, 1) << info.toStdString();
        }
        if (!o.lastUploadAcked.isEmpty()) {
            // the last archive acknowledged, or one sent after it whose answer was lost
            const QString stored = db->scalar(QStringLiteral("SELECT sha256 FROM backup_archive WHERE guid=?"), {guid});
            EXPECT_TRUE(o.uploadsTried.mid(o.uploadsTried.lastIndexOf(o.lastUploadAcked)).contains(stored)) << "workstation " << w;
        }
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM mail")).toInt(),
              db->scalar(QStringLiteral("SELECT COUNT(DISTINCT guid, text_) FROM mail")).toInt());
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM adverse")).toInt(), notificationsAdded);
    // every published backup is whole (pieces of an upload cut short by the kill may be left for
    // the daily clean-up, never referenced)
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM backup_archive a WHERE a.chunks <> (SELECT COUNT(*) FROM archive_chunk c "
                                        "WHERE c.upload=a.upload) OR a.size <> (SELECT COALESCE(SUM(LENGTH(c.data)), 0) FROM "
                                        "archive_chunk c WHERE c.upload=a.upload)"))
                  .toInt(),
              0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM backup_archive")).toInt(), int(std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) {
                  return !o.lastUploadAcked.isEmpty();
              })));

    // Every message the staff added reaches its workstation, through whichever host answers.
    ExchangeClient region(hostList(hosts, 0));
    for (int w = 0; w < Workstations; ++w) {
        region.setCredential(guidOf(w), outcomes[size_t(w)].secret);
        EXPECT_EQ(region.post(QStringLiteral("/scri/spec_info_count.php"), {{QStringLiteral("id"), QString()}, {QStringLiteral("guid"), guidOf(w)}})
                      .integerLine(0),
                  messagesAdded[guidOf(w)])
            << "workstation " << w;
    }

    // The server on the node that was lost serves again, and a backup is whole through any host.
    ExchangeClient viaTwo(hosts[1]);
    const QString largest = guidOf(0); // a collector as well
    viaTwo.setCredential(largest, outcomes[0].secret);
    QByteArray archive;
    try {
        EXPECT_EQ(viaTwo.post(QStringLiteral("/scri/adverse_out_id.php")).integerLine(0), notificationsAdded);
        archive = viaTwo.get(QStringLiteral("/scri/uploads/") + largest + QStringLiteral(".7z"));
    } catch (const Error& e) {
        ADD_FAILURE() << e.fullText().toStdString() << "\n" << servers[1].log().right(3000).toStdString();
    }
    EXPECT_GT(archive.size(), 2 << 20);
    EXPECT_EQ(sha(archive), db->scalar(QStringLiteral("SELECT sha256 FROM backup_archive WHERE guid=?"), {largest}));
}

// The exchange server as an attacker on the hospital network meets it: requests without a
// credential, with a wrong one, or asking for another account's data.
#include "exchangetest.h"
#include "passwordhash.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace medorin;
using namespace medorin::test;

namespace {

const QString Region = QStringLiteral("Томская область");

class TrustTest : public ::testing::Test {
protected:
    ServerProcess server;
    QTemporaryDir dir;

    // A victim with a directory entry, a message, a notification of the region and a backup.
    void prepare() {
        ASSERT_EQ(server.admin({QStringLiteral("user"), QStringLiteral("fio_f=Иванова"), QStringLiteral("pass=секрет"),
                                QStringLiteral("obl_fed=") + Region, QStringLiteral("guid=") + UserGuid}),
                  0)
            << server.lastOutput.toStdString();
        ASSERT_EQ(server.admin({QStringLiteral("right"), UserGuid, QStringLiteral("poboch")}), 0);
        ASSERT_EQ(server.admin({QStringLiteral("message"), UserGuid, QStringLiteral("Личное")}), 0);
        QStringList values;
        for (int i = 0; i < 54; ++i) values << QStringLiteral("v%1").arg(i);
        values[7] = QStringLiteral("{A0000000-0000-0000-0000-000000000001}");
        values[30] = QStringLiteral("Пациентова Анна");
        ASSERT_EQ(server.admin({QStringLiteral("adverse"), Region,
                                writeText(dir.filePath(QStringLiteral("n.txt")), values.join(QStringLiteral("!@!")).toUtf8())}),
                  0);
        ASSERT_EQ(server.admin({QStringLiteral("script"), writeText(dir.filePath(QStringLiteral("s.sql")), "SELECT 1;")}), 0);
    }
    QString archive(const QString& guid, const QByteArray& content) {
        QDir().mkpath(dir.filePath(content));
        return writeText(dir.filePath(QString::fromLatin1(content) + u'/' + guid + QStringLiteral(".7z")), content);
    }
    QString stored(const QString& guid) { return readAllText(server.home() + QStringLiteral("/uploads/") + guid + QStringLiteral(".7z")); }
};

TEST_F(TrustTest, NothingIsGivenOrTakenWithoutTheOwnersCredential) {
    prepare();
    ASSERT_TRUE(server.start());
    ExchangeClient victim(server.host());
    signIn(victim, UserGuid);
    ASSERT_TRUE(ExchangeClient::uploadStored(victim.upload(QStringLiteral("/scri/uploadfile3.php"), QStringLiteral("uploadfile"),
                                                           archive(UserGuid, "victim"))));

    const FormParams victimsMessages{{QStringLiteral("id"), QString()}, {QStringLiteral("guid"), UserGuid}};
    const QString back = dir.filePath(QStringLiteral("back.7z"));
    const QString uploadsPath = QStringLiteral("/scri/uploads/") + UserGuid + QStringLiteral(".7z");
    struct Case {
        const char* what;
        std::function<void(ExchangeClient&)> request;
    };
    const Case cases[] = {
        {"directory size", [](ExchangeClient& c) { c.post(QStringLiteral("/scri/user_id_info.php")); }},
        {"directory entry", [](ExchangeClient& c) { c.post(QStringLiteral("/scri/user_id_insert.php"), {{QStringLiteral("id"), QStringLiteral("1")}}); }},
        {"messages", [&](ExchangeClient& c) { c.post(QStringLiteral("/scri/spec_info.php"), victimsMessages); }},
        {"message count", [&](ExchangeClient& c) { c.post(QStringLiteral("/scri/spec_info_count.php"), victimsMessages); }},
        {"notification", [](ExchangeClient& c) { c.post(QStringLiteral("/scri/adverse_out.php"), {{QStringLiteral("id"), QStringLiteral("1")}}); }},
        {"notification list", [](ExchangeClient& c) {
             c.post(QStringLiteral("/scri/adverse_out_id_onlyID_utf.php"), {{QStringLiteral("obl_fed"), Region}, {QStringLiteral("id"), QStringLiteral("0")}});
         }},
        {"mail as the victim", [](ExchangeClient& c) {
             c.post(QStringLiteral("/scri/mail_user_utf.php"), {{QStringLiteral("text_"), QStringLiteral("спам")},
                                                               {QStringLiteral("email"), QStringLiteral("doctor@gkb1.ru")},
                                                               {QStringLiteral("guid"), UserGuid}});
         }},
        {"presence as the victim", [](ExchangeClient& c) {
             c.post(QStringLiteral("/scri/connect_info_utf.php"), {{QStringLiteral("info"), QStringLiteral("x")}, {QStringLiteral("guid"), UserGuid}});
         }},
        {"backup download", [&](ExchangeClient& c) { c.download(uploadsPath, back); }},
        {"update script", [](ExchangeClient& c) { c.get(QStringLiteral("/up/1.7z")); }},
        {"backup replaced", [&](ExchangeClient& c) {
             c.upload(QStringLiteral("/scri/uploadfile3.php"), QStringLiteral("uploadfile"), archive(UserGuid, "attacker"));
         }},
    };
    // Without a credential, with a made-up one, and as another registered account (which may
    // read the directory and scripts, as every workstation does, but nothing of the victim's).
    ExchangeClient anonymous(server.host());
    ExchangeClient forged(server.host());
    forged.setCredential(UserGuid, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
    ExchangeClient attacker(server.host());
    signIn(attacker, OtherGuid);
    const QStringList sharedWithAll{"directory size", "directory entry", "update script"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(statusOf([&] { c.request(anonymous); }), QStringLiteral("HTTP 401"));
        EXPECT_EQ(statusOf([&] { c.request(forged); }), QStringLiteral("HTTP 401"));
        EXPECT_EQ(statusOf([&] { c.request(attacker); }),
                  sharedWithAll.contains(QLatin1String(c.what)) ? QString() : QStringLiteral("HTTP 403"));
        EXPECT_EQ(stored(UserGuid), QStringLiteral("victim")); // the victim's backup as the victim left it (last case: their own upload)
        EXPECT_EQ(statusOf([&] { c.request(victim); }), QString());
    }
    EXPECT_EQ(readAllText(back), QStringLiteral("victim"));

    // A replayed registration hands out no new secret; the owner's goes on working.
    try {
        attacker.registerAccount(UserGuid);
        ADD_FAILURE() << "registered twice";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), exchangetext::AccountTaken);
    }
    EXPECT_EQ(victim.post(QStringLiteral("/scri/spec_info_count.php"), victimsMessages).integerLine(0), 1);

    // The directory carries the password only as a salted slow hash.
    const QStringList entry = victim.post(QStringLiteral("/scri/user_id_insert.php"), {{QStringLiteral("id"), QStringLiteral("1")}}).russianLines();
    EXPECT_TRUE(isPasswordHash(entry.value(4))) << entry.value(4).toStdString();
    EXPECT_TRUE(passwordMatches(entry.value(4), QStringLiteral("секрет")));

    server.stop();
    const QString log = server.log();
    EXPECT_TRUE(log.contains(QStringLiteral("refused 401 POST /scri/spec_info.php from 127.0.0.1"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("refused 403 GET ") + uploadsPath)) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("AAAAAAAAAAAAAAAAAAAA")));
    EXPECT_FALSE(log.contains(QStringLiteral("Bearer")));
}

TEST_F(TrustTest, NotificationsOnlyToCollectorsOfTheirOwnRegion) {
    prepare();
    // a collector of another region, and a user of this region without the right
    ASSERT_EQ(server.admin({QStringLiteral("user"), QStringLiteral("obl_fed=Другая область"), QStringLiteral("guid=") + OtherGuid}), 0);
    ASSERT_EQ(server.admin({QStringLiteral("right"), OtherGuid, QStringLiteral("poboch")}), 0);
    const QString plain = QStringLiteral("{BBBBBBBB-0000-0000-0000-000000000000}");
    ASSERT_EQ(server.admin({QStringLiteral("user"), QStringLiteral("obl_fed=") + Region, QStringLiteral("guid=") + plain}), 0);
    ASSERT_TRUE(server.start());
    ExchangeClient own(server.host()), foreign(server.host()), noRight(server.host());
    signIn(own, UserGuid);
    signIn(foreign, OtherGuid);
    signIn(noRight, plain);
    const FormParams list{{QStringLiteral("obl_fed"), Region}, {QStringLiteral("id"), QStringLiteral("0")}};
    const FormParams one{{QStringLiteral("id"), QStringLiteral("1")}};
    EXPECT_EQ(own.post(QStringLiteral("/scri/adverse_out_id_onlyID_utf.php"), list).text(), QStringLiteral("1!@!"));
    EXPECT_TRUE(own.post(QStringLiteral("/scri/adverse_out.php"), one).russianLines().join(u'\n').contains(QStringLiteral("Пациентова Анна")));
    for (ExchangeClient* c : {&foreign, &noRight}) {
        EXPECT_EQ(statusOf([&] { c->post(QStringLiteral("/scri/adverse_out_id_onlyID_utf.php"), list); }), QStringLiteral("HTTP 403"));
        EXPECT_EQ(statusOf([&] { c->post(QStringLiteral("/scri/adverse_out.php"), one); }), QStringLiteral("HTTP 403"));
        EXPECT_EQ(statusOf([&] {
                      c->post(QStringLiteral("/scri/adverse_out_id_onlyID_add.php"),
                              {{QStringLiteral("guid"), QStringLiteral("{A0000000-0000-0000-0000-000000000001}")}});
                  }),
                  QStringLiteral("HTTP 403"));
    }
    EXPECT_EQ(statusOf([&] { noRight.post(QStringLiteral("/scri/adverse_out_id.php")); }), QStringLiteral("HTTP 403"));
}

TEST_F(TrustTest, WhatAnyoneCouldGrowIsLimited) {
    ASSERT_TRUE(server.start({QStringLiteral("--accounts-per-hour"), QStringLiteral("2"), QStringLiteral("--mail-per-day"),
                              QStringLiteral("1"), QStringLiteral("--connect-info-per-day"), QStringLiteral("1"),
                              QStringLiteral("--uploads-per-day"), QStringLiteral("1"), QStringLiteral("--max-upload-mb"),
                              QStringLiteral("1")}));
    ExchangeClient http(server.host());
    signIn(http, UserGuid);
    // a backup that was not kept (here: just over the size limit) does not count against the day's
    QDir().mkpath(dir.filePath(QStringLiteral("large")));
    const QString large = writeText(dir.filePath(QStringLiteral("large/") + UserGuid + QStringLiteral(".7z")),
                                    QByteArray((1 << 20) + 1000, 'x'));
    EXPECT_EQ(statusOf([&] { http.upload(QStringLiteral("/scri/uploadfile3.php"), QStringLiteral("uploadfile"), large); }),
              QStringLiteral("HTTP 413"));
    http.registerAccount(OtherGuid);
    EXPECT_EQ(statusOf([&] { http.registerAccount(QStringLiteral("{CCCCCCCC-0000-0000-0000-000000000000}")); }), QStringLiteral("HTTP 429"));
    struct Case {
        const char* what;
        std::function<void()> request;
    };
    const Case cases[] = {
        {"mail", [&] {
             EXPECT_EQ(http.post(QStringLiteral("/scri/mail_user_utf.php"), {{QStringLiteral("text_"), QStringLiteral("т")},
                                                                             {QStringLiteral("email"), QStringLiteral("doctor@gkb1.ru")},
                                                                             {QStringLiteral("guid"), UserGuid}})
                           .line(0),
                       QStringLiteral("Ok_k"));
         }},
        {"presence", [&] { http.post(QStringLiteral("/scri/connect_info_utf.php"), {{QStringLiteral("info"), QStringLiteral("x")}, {QStringLiteral("guid"), UserGuid}}); }},
        {"upload", [&] {
             EXPECT_TRUE(ExchangeClient::uploadStored(
                 http.upload(QStringLiteral("/scri/uploadfile3.php"), QStringLiteral("uploadfile"), archive(UserGuid, "b"))));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(statusOf(c.request), QString());
        EXPECT_EQ(statusOf(c.request), QStringLiteral("HTTP 429"));
    }
}

} // namespace

namespace {

// A client that starts a request and goes silent is dropped after the read time limit, and the
// server answers others meanwhile.
TEST(TrustLimits, ASilentClientIsDroppedAndOthersAreAnswered) {
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--read-timeout"), QStringLiteral("1")}));
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    ASSERT_TRUE(slow.waitForConnected(5000));
    slow.write("POST /scri/time.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1\r\n");
    ASSERT_TRUE(slow.waitForBytesWritten(5000));
    ExchangeClient http(server.host());
    EXPECT_EQ(http.post(QStringLiteral("/scri/time.php")).body.size(), 19); // "yyyy-MM-dd HH:mm:ss"
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(slow.state() == QAbstractSocket::UnconnectedState || slow.waitForDisconnected(5000));
    EXPECT_LT(waited.elapsed(), 4000);
}

} // namespace

namespace {

// Peak resident memory of a process so far, in KiB (VmHWM of /proc).
qint64 peakKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Four 200 MB backups sent at once go to disk as they arrive: the server's memory hardly moves.
TEST(TrustLimits, FourParallelLargeUploadsGoToDiskNotMemory) {
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--max-upload-mb"), QStringLiteral("256")}));
    const qint64 size = 200ll << 20;
    QTemporaryDir dir;
    QStringList guids, secrets, files;
    for (int i = 1; i <= 4; ++i) {
        guids << QStringLiteral("{00000000-0000-0000-0000-0000000000A%1}").arg(i);
        ExchangeClient c(server.host());
        secrets << c.registerAccount(guids.last());
        files << dir.filePath(guids.last() + QStringLiteral(".7z"));
        QFile f(files.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size)); // sparse: quick to make and to read
    }
    const qint64 before = peakKb(server.pid());
    ASSERT_GT(before, 0);
    std::atomic<int> stored{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i)
        senders.emplace_back([&, i] {
            try {
                ExchangeClient c(server.host());
                c.setCredential(guids[i], secrets[i]);
                if (ExchangeClient::uploadStored(c.upload(QStringLiteral("/scri/uploadfile3.php"), QStringLiteral("uploadfile"), files[i])))
                    ++stored;
            } catch (const Error&) {
            }
        });
    for (std::thread& t : senders) t.join();
    EXPECT_EQ(stored.load(), 4);
    const qint64 after = peakKb(server.pid());
    for (const QString& g : guids) EXPECT_EQ(QFileInfo(server.home() + QStringLiteral("/uploads/") + g + QStringLiteral(".7z")).size(), size);
    std::printf("server peak memory: %lld KiB before, %lld KiB after 4 x 200 MB uploads\n", before, after);
    EXPECT_LT(after - before, 64 * 1024) << "the uploads were held in memory";
}

} // namespace

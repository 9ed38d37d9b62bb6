#pragma once
// What the exchange tests share: a real server, the client's database, and an observer that
// records what the synchronization showed.
#include "exchange/exchangeclient.h"
#include "exchange/synchronization.h"
#include "home.h"
#include "serverprocess.h"
#include "testhome.h"

#include <QFile>
#include <QStringList>
#include <functional>

namespace medorin::test {

inline const QString UserGuid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
inline const QString OtherGuid = QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");

class RecordingObserver : public SyncObserver {
public:
    QStringList events; // "start 1", "done 1", "notice red ...", "question"
    bool downloadVersion = true;
    qint64 lastProgress = -1;
    void stepStarted(int step) override { events << QStringLiteral("start %1").arg(step); }
    void stepFinished(int step) override { events << QStringLiteral("done %1").arg(step); }
    void progressRange(qint64, qint64) override {}
    void progressValue(qint64 v) override { lastProgress = v; }
    void progressReset() override {}
    void notice(const QString& text, Color c) override {
        events << (c == Color::Red ? QStringLiteral("red ") : c == Color::Green ? QStringLiteral("green ") : QStringLiteral("blue ")) + text;
    }
    void pause(int) override {}
    bool askDownloadVersion() override {
        events << QStringLiteral("question");
        return downloadVersion;
    }
    QStringList steps() const {
        QStringList out;
        for (const QString& e : events)
            if (e.startsWith(QStringLiteral("start")) || e.startsWith(QStringLiteral("done"))) out << e;
        return out;
    }
};

// The client speaks for guid: the account is registered with the server now.
inline void signIn(ExchangeClient& http, const QString& guid) { http.setCredential(guid, http.registerAccount(guid)); }

// "HTTP nnn" of a refused request (the whole text of another failure); "" when it was answered.
inline QString statusOf(const std::function<void()>& request) {
    try {
        request();
        return {};
    } catch (const Error& e) {
        const int at = e.detail().indexOf(QStringLiteral("HTTP "));
        return at < 0 ? e.fullText() : e.detail().mid(at, 8);
    }
}

inline QString writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text);
    return path;
}

inline QString readAllText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace medorin::test

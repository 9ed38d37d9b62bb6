#pragma once
// Prompts for tests: answers come from queues, everything shown is recorded in order.
// Install with ScriptedPrompts p; (installs itself; the destructor restores the real ones).
#include "ui/prompts.h"

#include <QList>
#include <QQueue>

namespace medorin::ui {

class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        QString kind; // "message", "question", "notice", "open", "save", "folder", "input", "desktop", "restart"
        QString text;
        NoticeColor color = NoticeColor::Navy;
        MessageKind messageKind = MessageKind::Information;
    };

    ScriptedPrompts() { setPrompts(this); }
    ~ScriptedPrompts() override { setPrompts(nullptr); }

    QQueue<bool> questionAnswers;   // empty queue answers Yes
    QQueue<bool> messageOk;         // empty queue answers OK
    QQueue<QString> fileAnswers;    // for open/save/folder; empty answers "" (cancel)
    QQueue<QString> inputAnswers;   // empty answers cancel
    bool desktopOpens = true;
    QList<Shown> shown;
    int restarts = 0;
    int pausedMs = 0;

    QStringList texts(const QString& kind) const {
        QStringList out;
        for (const auto& s : shown)
            if (s.kind == kind) out << s.text;
        return out;
    }
    QStringList notices() const { return texts(QStringLiteral("notice")); }
    QStringList messages() const { return texts(QStringLiteral("message")); }
    QStringList questions() const { return texts(QStringLiteral("question")); }

    bool message(QWidget*, const QString& text, MessageKind kind, const QString&) override {
        shown.append({QStringLiteral("message"), text, NoticeColor::Navy, kind});
        return messageOk.isEmpty() ? true : messageOk.dequeue();
    }
    bool question(QWidget*, const QString& text, const QString&, MessageKind icon) override {
        shown.append({QStringLiteral("question"), text, NoticeColor::Navy, icon});
        return questionAnswers.isEmpty() ? true : questionAnswers.dequeue();
    }
    QString openFile(QWidget*, const QString& title, const QString&, const QString&) override {
        shown.append({QStringLiteral("open"), title});
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    QString saveFile(QWidget*, const QString& title, const QString&, const QString&) override {
        shown.append({QStringLiteral("save"), title});
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    QString chooseFolder(QWidget*, const QString& title, const QString&) override {
        shown.append({QStringLiteral("folder"), title});
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    bool inputText(QWidget*, const QString& title, const QString&, QString& value, bool) override {
        shown.append({QStringLiteral("input"), title});
        if (inputAnswers.isEmpty()) return false;
        value = inputAnswers.dequeue();
        return true;
    }
    void notice(const Notice& n) override { shown.append({QStringLiteral("notice"), n.text, n.color}); }
    bool openWithDesktop(const QString& path) override {
        shown.append({QStringLiteral("desktop"), path});
        return desktopOpens;
    }
    void pause(int ms) override { pausedMs += ms; }
    void restart() override {
        shown.append({QStringLiteral("restart"), {}});
        ++restarts;
    }
    using Prompts::notice;
};

} // namespace medorin::ui

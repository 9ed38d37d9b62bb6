#pragma once
// Window tests of the users and settings windows: a fresh database, a session on it and
// scripted prompts; controls are found by object name.
#include "session.h"
#include "testhome.h"
#include "ui/scriptedprompts.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace medorin::test {

template <typename T = QLineEdit>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

inline void click(QWidget* w, const char* name) { child<QPushButton>(w, name)->click(); }

class SessionTest : public DbTest {
protected:
    void SetUp() override {
        session = std::make_unique<Session>(db(), th.home());
        session->refreshUser();
    }
    ui::ScriptedPrompts prompts;
    std::unique_ptr<Session> session;
};

} // namespace medorin::test

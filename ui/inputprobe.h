#pragma once
// Tells when a window is really usable: it has been painted on the screen and its event loop
// delivers input to it. After the first paint a key press is posted to the window; when the
// window receives it, `taking` is called once and the key goes no further. Qt alone, header
// only: the start-up measurements use it in the program and in the bare Qt program they are
// compared with.
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace medorin::ui {

class InputProbe : public QObject {
public:
    InputProbe(QWidget* window, std::function<void()> taking)
        : QObject(window), m_window(window), m_taking(std::move(taking)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window) return false;
        if (event->type() == QEvent::Paint && !m_posted) {
            m_posted = true;
            QCoreApplication::postEvent(m_window, new QKeyEvent(QEvent::KeyPress, Qt::Key_F35, Qt::NoModifier));
        } else if (event->type() == QEvent::KeyPress && m_posted && !m_told &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_F35) {
            m_told = true;
            m_taking();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_taking;
    bool m_posted = false;
    bool m_told = false;
};

} // namespace medorin::ui

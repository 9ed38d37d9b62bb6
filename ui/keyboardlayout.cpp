#include "ui/keyboardlayout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QWidget>

namespace medorin::ui {
namespace {

class LayoutOnFocus : public QObject {
public:
    LayoutOnFocus(QObject* parent, QString layout, QEvent::Type when)
        : QObject(parent), m_layout(std::move(layout)), m_when(when) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == m_when) {
            auto* w = static_cast<QWidget*>(watched);
            w->setProperty("medorinKeyboardLayout", m_layout);
            w->setLocale(m_layout == QLatin1String(LayoutRussian) ? QLocale(QLocale::Russian, QLocale::Russia)
                                                                  : QLocale(QLocale::English, QLocale::UnitedStates));
            if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImQueryAll);
        }
        return false;
    }

private:
    QString m_layout;
    QEvent::Type m_when;
};

} // namespace

void switchKeyboardLayoutOnFocus(QWidget* field, const char* layoutId) {
    field->installEventFilter(new LayoutOnFocus(field, QString::fromLatin1(layoutId), QEvent::FocusIn));
}

void switchKeyboardLayoutOnLeave(QWidget* field, const char* layoutId) {
    field->installEventFilter(new LayoutOnFocus(field, QString::fromLatin1(layoutId), QEvent::FocusOut));
}

QString requestedKeyboardLayout(const QWidget* field) { return field->property("medorinKeyboardLayout").toString(); }

} // namespace medorin::ui

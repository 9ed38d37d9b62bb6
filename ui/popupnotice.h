#pragma once
// The sliding pop-up notice ("сообщение"): slides in at the bottom-right corner of the screen
// in 400 ms, stays (5000 ms by default), slides out in 400 ms. Not closed by a click,
// centred text, bold 16 px by default. It never waits for the user.
#include "ui/prompts.h"

#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;

namespace medorin::ui {

class PopupNotice : public QWidget {
    Q_OBJECT
public:
    static PopupNotice& instance();
    void popUp(const Notice& notice);
    QString text() const;
    QColor textColor() const;

protected:
    void mousePressEvent(QMouseEvent*) override {} // a click does not close it

private:
    PopupNotice();
    void slideOut();
    QLabel* m_label;
    QTimer* m_timer;
    QPropertyAnimation* m_anim;
    QColor m_color;
};

// Delphi font sizes 3..6 were points on a 96-dpi screen; 0 keeps the default 16 px.
int noticePixelSize(int fontSize);

} // namespace medorin::ui

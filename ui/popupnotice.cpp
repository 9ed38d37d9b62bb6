#include "ui/popupnotice.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace medorin::ui {

QColor noticeQColor(NoticeColor color) {
    switch (color) {
    case NoticeColor::Red: return QColor(Qt::red);
    case NoticeColor::Green: return QColor(0, 128, 0);
    case NoticeColor::Navy: return QColor(0, 0, 128);
    case NoticeColor::Blue: return QColor(Qt::blue);
    }
    return QColor(Qt::black);
}

int noticePixelSize(int fontSize) {
    if (fontSize <= 0) return 16;
    return qMax(10, fontSize * 96 / 72 + 8);
}

PopupNotice& PopupNotice::instance() {
    static PopupNotice* notice = new PopupNotice;
    return *notice;
}

PopupNotice::PopupNotice()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("suiMSNPopForm1"));
    setWindowTitle(QStringLiteral("сообщение"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(260, 140);
    setStyleSheet(QStringLiteral("background:#F4F7FC; border:1px solid #7A96C8;"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("сообщение"), this);
    title->setStyleSheet(QStringLiteral("border:none; background:#7A96C8; color:white; padding:2px;"));
    layout->addWidget(title);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("noticeText"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    layout->addWidget(m_label, 1);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PopupNotice::slideOut);
    m_anim = new QPropertyAnimation(this, "pos", this);
    m_anim->setDuration(400);
}

void PopupNotice::popUp(const Notice& notice) {
    m_color = noticeQColor(notice.color);
    m_label->setText(notice.text);
    m_label->setStyleSheet(QStringLiteral("border:none; background:transparent; color:%1; font-weight:bold; "
                                          "font-size:%2px;")
                               .arg(m_color.name())
                               .arg(noticePixelSize(notice.fontSize)));
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    const QPoint shown(screen.right() - width() - 4, screen.bottom() - height() - 4);
    const QPoint hidden(shown.x(), screen.bottom() + 1);
    m_anim->stop();
    disconnect(m_anim, &QPropertyAnimation::finished, this, nullptr);
    move(hidden);
    show();
    m_anim->setStartValue(hidden);
    m_anim->setEndValue(shown);
    m_anim->start();
    m_timer->start(notice.durationMs);
}

void PopupNotice::slideOut() {
    m_anim->stop();
    m_anim->setStartValue(pos());
    m_anim->setEndValue(QPoint(pos().x(), pos().y() + height() + 8));
    connect(m_anim, &QPropertyAnimation::finished, this, &QWidget::hide, Qt::SingleShotConnection);
    m_anim->start();
}

QString PopupNotice::text() const { return m_label->text(); }
QColor PopupNotice::textColor() const { return m_color; }

} // namespace medorin::ui

#include "ui/scrollingtextview.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

namespace medorin::ui {

namespace {
// A 32×32 arrow, pointing up ("CURSUP": the text goes up, towards its end) or down.
QCursor arrowCursor(bool up) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::black);
    const QPolygonF arrow = up ? QPolygonF{{16, 3}, {27, 15}, {20, 15}, {20, 29}, {12, 29}, {12, 15}, {5, 15}}
                               : QPolygonF{{16, 29}, {27, 17}, {20, 17}, {20, 3}, {12, 3}, {12, 17}, {5, 17}};
    p.drawPolygon(arrow);
    p.end();
    return QCursor(pm, 16, 16);
}

const QCursor& cursUp() {
    static const QCursor c = arrowCursor(true);
    return c;
}
const QCursor& cursDown() {
    static const QCursor c = arrowCursor(false);
    return c;
}
} // namespace

ScrollingTextView::ScrollingTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setCursorWidth(0);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(cursUp());
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, [this] { scrollLines(m_direction); });
}

int ScrollingTextView::directionAt(const QPoint& viewportPos) const {
    return viewportPos.y() >= viewport()->height() / 2 ? 1 : -1;
}

QString ScrollingTextView::cursorNameAt(const QPoint& viewportPos) const {
    return directionAt(viewportPos) > 0 ? QStringLiteral("CURSUP") : QStringLiteral("CURSDOWN");
}

void ScrollingTextView::scrollLines(int lines) {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + lines);
}

void ScrollingTextView::updatePointer(const QPoint& viewportPos) {
    m_direction = directionAt(viewportPos);
    viewport()->setCursor(m_direction > 0 ? cursUp() : cursDown());
}

void ScrollingTextView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    updatePointer(e->position().toPoint());
    scrollLines(m_direction);
    m_timer.start();
}

void ScrollingTextView::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void ScrollingTextView::mouseMoveEvent(QMouseEvent* e) { updatePointer(e->position().toPoint()); }

void ScrollingTextView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_timer.stop();
}

void ScrollingTextView::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_PageUp: scrollLines(-1); break;
    case Qt::Key_Down:
    case Qt::Key_PageDown: scrollLines(1); break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        QScrollBar* bar = horizontalScrollBar();
        const int step = fontMetrics().horizontalAdvance(u'x');
        bar->setValue(bar->value() + (e->key() == Qt::Key_Left ? -step : step));
        break;
    }
    default:
        // Tab still moves the focus; every other key does nothing here.
        if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
            QWidget::keyPressEvent(e);
            return;
        }
        break;
    }
    e->accept();
}

void ScrollingTextView::keyReleaseEvent(QKeyEvent* e) { e->accept(); }
void ScrollingTextView::inputMethodEvent(QInputMethodEvent* e) { e->accept(); }
void ScrollingTextView::contextMenuEvent(QContextMenuEvent* e) { e->accept(); }

void ScrollingTextView::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    setCursorWidth(0);
}

} // namespace medorin::ui

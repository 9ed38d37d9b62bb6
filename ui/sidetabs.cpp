#include "ui/sidetabs.h"

#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace medorin::ui {
namespace {

class HorizontalTextTabBar : public QTabBar {
public:
    HorizontalTextTabBar(QWidget* parent, int width) : QTabBar(parent), m_width(width) {}

protected:
    QSize tabSizeHint(int index) const override {
        const QSize s = QTabBar::tabSizeHint(index);
        return QSize(m_width, qMax(34, qMin(s.width(), s.height())));
    }

    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab opt;
            initStyleOption(&opt, i);
            painter.drawControl(QStyle::CE_TabBarTabShape, opt);
            painter.save();
            const QRect r = tabRect(i).adjusted(8, 0, -4, 0);
            painter.setPen(isTabEnabled(i) ? palette().color(QPalette::WindowText)
                                           : palette().color(QPalette::Disabled, QPalette::WindowText));
            QFont f = font();
            f.setBold(i == currentIndex());
            painter.setFont(f);
            painter.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, tabText(i));
            painter.restore();
        }
    }

private:
    int m_width;
};

} // namespace

SideTabWidget::SideTabWidget(QWidget* parent, int tabWidth) : QTabWidget(parent) {
    setTabBar(new HorizontalTextTabBar(this, tabWidth));
    setTabPosition(QTabWidget::West);
}

} // namespace medorin::ui

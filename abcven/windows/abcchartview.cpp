#include "abcven/windows/abcchartview.h"

#include "abcven/abcchart.h"
#include "textformat.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineSeries>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QValueAxis>

namespace medorin::abcven {

namespace {
const QColor kClassColors[] = {QColor(0x2e, 0x7d, 0x32), QColor(0xf9, 0xa8, 0x25), QColor(0xc6, 0x28, 0x28)};
const char* const kClassNames[] = {"A", "B", "C"};
const char* const kVenNames[] = {"V", "E", "N"};
} // namespace

AbcChartView::AbcChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("charts"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QChartView(new QChart, this);
    m_view->setObjectName(QStringLiteral("pareto"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumHeight(220);
    m_matrix = new QTableWidget(3, 3, this);
    m_matrix->setObjectName(QStringLiteral("matrix"));
    m_matrix->setHorizontalHeaderLabels({QStringLiteral("V"), QStringLiteral("E"), QStringLiteral("N")});
    m_matrix->setVerticalHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    m_matrix->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_matrix->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_matrix->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_matrix->setMaximumWidth(320);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_matrix);
    clear();
}

QChart* AbcChartView::pareto() const { return m_view->chart(); }

QByteArray AbcChartView::paretoPng(const QSize& size) const {
    // Drawn from the chart's scene at the picture's own size, whatever the view shows now.
    QChart* chart = m_view->chart();
    const QSizeF shown = chart->size();
    chart->resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        chart->scene()->render(&painter, QRectF(QPointF(0, 0), size), chart->sceneBoundingRect());
    }
    chart->resize(shown);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

void AbcChartView::clear() {
    QChart* chart = m_view->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    chart->setTitle(QString());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m_matrix->setItem(r, c, new QTableWidgetItem);
}

void AbcChartView::setResult(const std::vector<ResultRow>& rows) {
    clear();
    const std::vector<ParetoPoint> points = paretoPoints(rows);
    const int bars = std::min<int>(int(points.size()), kBars);
    QChart* chart = m_view->chart();
    chart->setTitle(bars < int(points.size())
                        ? QStringLiteral("Парето: первые %1 из %2 позиций").arg(bars).arg(points.size())
                        : QStringLiteral("Парето: %1 позиций").arg(points.size()));

    auto* money = new QStackedBarSeries;
    money->setObjectName(QStringLiteral("money"));
    QBarSet* sets[3];
    for (int k = 0; k < 3; ++k) {
        sets[k] = new QBarSet(QLatin1String(kClassNames[k]));
        sets[k]->setColor(kClassColors[k]);
        money->append(sets[k]);
    }
    auto* cumulative = new QLineSeries;
    cumulative->setObjectName(QStringLiteral("cumulative"));
    cumulative->setName(QStringLiteral("Накопленная доля, %"));
    QStringList labels;
    double maxMoney = 0;
    for (int i = 0; i < bars; ++i) {
        const ParetoPoint& p = points[size_t(i)];
        for (int k = 0; k < 3; ++k) sets[k]->append(k == p.abcClass ? p.money : 0.0);
        cumulative->append(i, p.cumulative);
        labels << QString::number(i + 1);
        maxMoney = std::max(maxMoney, p.money);
    }
    chart->addSeries(money);
    chart->addSeries(cumulative);
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    auto* yMoney = new QValueAxis;
    yMoney->setRange(0, maxMoney > 0 ? maxMoney * 1.05 : 1);
    yMoney->setTitleText(QStringLiteral("Сумма"));
    auto* yShare = new QValueAxis;
    yShare->setRange(0, 100);
    yShare->setTitleText(QStringLiteral("%"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(yMoney, Qt::AlignLeft);
    chart->addAxis(yShare, Qt::AlignRight);
    money->attachAxis(x);
    money->attachAxis(yMoney);
    cumulative->attachAxis(x);
    cumulative->attachAxis(yShare);
    for (const double level : {85.0, 95.0}) {
        auto* line = new QLineSeries;
        line->setObjectName(QStringLiteral("line%1").arg(int(level)));
        line->setName(QStringLiteral("%1 %").arg(int(level)));
        line->append(0, level);
        line->append(std::max(bars - 1, 0), level);
        QPen pen(Qt::DashLine);
        pen.setColor(Qt::darkGray);
        line->setPen(pen);
        chart->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(yShare);
    }

    const CrossMoney m = crossMoney(rows);
    for (int a = 0; a < 3; ++a)
        for (int v = 0; v < 3; ++v) {
            auto* item = new QTableWidgetItem(QStringLiteral("%1\n%2").arg(m.counts.n[size_t(a)][size_t(v)])
                                                  .arg(percentText(m.share(a, v))));
            item->setTextAlignment(Qt::AlignCenter);
            QColor c = kClassColors[a];
            c.setAlpha(m.counts.n[size_t(a)][size_t(v)] > 0 ? 60 + int(std::min(m.share(a, v), 100.0) * 1.9) : 20);
            item->setBackground(c);
            item->setToolTip(QStringLiteral("%1%2: %3 поз., %4").arg(QLatin1String(kClassNames[a]), QLatin1String(kVenNames[v]))
                                 .arg(m.counts.n[size_t(a)][size_t(v)])
                                 .arg(moneyText(m.money[size_t(a)][size_t(v)])));
            m_matrix->setItem(a, v, item);
        }
}

} // namespace medorin::abcven

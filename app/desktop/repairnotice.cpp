#include "desktop/repairnotice.h"

#include <QApplication>
#include <QLabel>

namespace medorin {

RepairNoticeWindow::RepairNoticeWindow() = default;
RepairNoticeWindow::~RepairNoticeWindow() = default;

QString RepairNoticeWindow::text(const QString& table) {
    return QStringLiteral("Идет проверка и восстановление таблицы «") + table +
           QStringLiteral("» базы данных. Подождите пожалуйста!");
}

void RepairNoticeWindow::show(const QString& table) {
    if (!m_label) {
        m_label = std::make_unique<QLabel>();
        m_label->setObjectName(QStringLiteral("repairNotice"));
        m_label->setWindowTitle(QStringLiteral("Medorin"));
        m_label->setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setWordWrap(true);
        m_label->setMargin(24);
        m_label->setStyleSheet(QStringLiteral("color: navy; font-weight: bold;"));
        m_label->resize(420, 120);
    }
    m_label->setText(text(table));
    m_label->show();
    m_label->raise();
    // The repair blocks this thread: paint now, it will not get another chance.
    m_label->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace medorin

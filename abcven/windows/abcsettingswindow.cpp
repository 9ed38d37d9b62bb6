#include "abcven/windows/abcsettingswindow.h"

#include "abcven/abcsettings.h"
#include "session.h"
#include "ui/guard.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace medorin::abcven {

AbcSettingsWindow::AbcSettingsWindow(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("Tabc6"));
    setWindowTitle(QStringLiteral("Настройки АВС-VEN"));
    auto* g = new QGridLayout(this);
    auto percent = [&](const QString& caption, const QString& value, const char* name, int row) {
        auto* field = new QLineEdit(value, this);
        field->setObjectName(QLatin1String(name));
        field->setReadOnly(true);
        g->addWidget(new QLabel(caption, this), row, 0);
        g->addWidget(field, row, 1);
    };
    percent(QStringLiteral("Процент группы А"), kGroupAPercent, "percentA", 0);
    percent(QStringLiteral("Процент группы С"), kGroupCPercent, "percentC", 1);
    m_departments = new QPlainTextEdit(this);
    m_departments->setObjectName(QStringLiteral("departments"));
    m_departments->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_sources = new QPlainTextEdit(this);
    m_sources->setObjectName(QStringLiteral("sources"));
    m_sources->setLineWrapMode(QPlainTextEdit::NoWrap);
    g->addWidget(new QLabel(QStringLiteral("Список отделений (прямое радактирование)"), this), 2, 0);
    g->addWidget(m_departments, 3, 0);
    g->addWidget(new QLabel(QStringLiteral("Список источников финансирования (прямое редактирование)"), this), 2, 1);
    g->addWidget(m_sources, 3, 1);
    auto* exit = new QPushButton(QStringLiteral("Выход"), this);
    exit->setObjectName(QStringLiteral("exit"));
    g->addWidget(exit, 4, 1, Qt::AlignRight);
    connect(exit, &QPushButton::clicked, this, &AbcSettingsWindow::accept);
    resize(720, 480);
}

void AbcSettingsWindow::load() {
    ui::guarded(this, QStringLiteral("Не удалось прочитать настройки"), [&] {
        m_departments->setPlainText(departmentsText(m_session.db()));
        m_sources->setPlainText(sourcesText(m_session.db()));
    });
}

void AbcSettingsWindow::showEvent(QShowEvent* event) {
    load();
    QDialog::showEvent(event);
}

void AbcSettingsWindow::done(int result) {
    if (!ui::guarded(this, QStringLiteral("Не удалось сохранить списки"), [&] {
            rewriteDictionaries(m_session.db(), m_departments->toPlainText(), m_sources->toPlainText());
        }))
        return;
    QDialog::done(result);
}

} // namespace medorin::abcven

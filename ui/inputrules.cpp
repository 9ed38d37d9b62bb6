#include "ui/inputrules.h"
#include "ui/prompts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

namespace medorin::ui {

QString withoutQuotes(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c == u'"' || c == u'\'' || c == u'`') c = u' ';
    return out;
}

void applyQuoteFilter(QLineEdit* field) {
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
        const QString clean = withoutQuotes(text);
        if (clean == text) return;
        const int pos = field->cursorPosition();
        field->setText(clean);
        field->setCursorPosition(pos);
    });
}

void applyQuoteFilter(QPlainTextEdit* field) {
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field] {
        const QString text = field->toPlainText();
        const QString clean = withoutQuotes(text);
        if (clean == text) return;
        const int pos = field->textCursor().position();
        const QSignalBlocker block(field);
        field->setPlainText(clean);
        QTextCursor c = field->textCursor();
        c.setPosition(qMin(pos, int(clean.size())));
        field->setTextCursor(c);
    });
}

void applyDigitsOnly(QLineEdit* field) {
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
        if (text.isEmpty()) return;
        bool ok = false;
        text.toInt(&ok);
        if (ok) return;
        field->clear();
        prompts().message(field->window(), QStringLiteral("Вводить только цифры !!!"), MessageKind::Error);
    });
}

} // namespace medorin::ui

#pragma once
// Input rules of entry fields: the quote filter (a typed double quote, apostrophe or backquote
// becomes a blank, so names and memos never carry them) and digits-only fields (a text that is
// not an integer is erased and the user told so).
#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace medorin::ui {

QString withoutQuotes(const QString& text);
void applyQuoteFilter(QLineEdit* field);
void applyQuoteFilter(QPlainTextEdit* field);
// After every change a non-empty text that is not an integer is erased and the error box
// "Вводить только цифры !!!" is shown over the field's window.
void applyDigitsOnly(QLineEdit* field);

} // namespace medorin::ui

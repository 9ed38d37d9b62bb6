#pragma once
// The small shared routines every module calls by name.
#include <QString>
#include <QStringList>

namespace medorin {

class Db;

// Every CR LF pair becomes "; " (lone CR or LF stay). Empty gives empty.
QString replace_crlf_semicolon(const QString& text);
// Every CR LF pair becomes one blank.
QString replace_crlf_blank(const QString& text);
// The twin used by callers that hold the first set of shared queries; same result.
QString replace_crlf_blank2(const QString& text);
// Text with a decimal comma (the program's separator) rounded to two decimals by the
// server's floating-point ROUND(); back as text without trailing zeros.
// A non-number throws Error(BadInput).
QString round2_sql(Db& db, const QString& number);
// Leading and trailing blanks only (tabs and line breaks stay).
QString trim_sql(const QString& text);
bool check_email(const QString& text);
// cp1251 letters received as Latin-1 (192..255) become Cyrillic; Ё/ё (168/184) stay.
QString fix_cyrillic(const QString& text);
QString digits_only(const QString& text);
// Starts program with arguments (never through a shell) in the current folder and waits for
// it to end; false when it cannot be started. The exit code is not examined.
bool run_and_wait(const QString& program, const QStringList& arguments);

} // namespace medorin

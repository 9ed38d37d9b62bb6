#pragma once
// medorin-cli: each subsystem adds its commands in its own commands_<name>.cpp with
//   static const CliCommand reg("name", "usage text", [](CliContext& c) { ...; return 0; });
// Output is UTF-8 text; exit 0 on success, 2 on bad input, 1 on other failures.
#include "db/db.h"
#include "home.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <memory>

namespace medorin::cli {

class CliContext {
public:
    CliContext(QString homeDir, QStringList args);
    ~CliContext();

    const QStringList& args() const { return m_args; }
    // "--name value" among the arguments; def when absent
    QString option(const QString& name, const QString& def = {}) const;
    bool hasOption(const QString& name) const;
    // arguments that are neither options nor their values
    QStringList positional(const QStringList& optionsWithValue = {}) const;

    Home& home();
    // Locks home, starts the database (creating it on first use) and connects.
    Db& db();
    bool databaseCreated() const { return m_created; }

    QTextStream& out() { return m_out; }
    QTextStream& err() { return m_err; }

private:
    QString m_homeDir;
    QStringList m_args;
    std::unique_ptr<Home> m_home;
    std::unique_ptr<Db> m_db;
    bool m_created = false;
    QTextStream m_out;
    QTextStream m_err;
};

using CliHandler = std::function<int(CliContext&)>;

struct CliCommand {
    CliCommand(const char* name, const char* usage, CliHandler handler);
};

// A command that lays out printed pages (PDF output): it runs with Qt's GUI application object on
// the display-less "offscreen" platform, since page layout needs the font database.
struct CliPageCommand {
    CliPageCommand(const char* name, const char* usage, CliHandler handler);
};

// A date typed as YYYY-MM-DD; anything else gives an invalid date.
inline QDate isoDate(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return re.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
}

} // namespace medorin::cli

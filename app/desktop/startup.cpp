#include "desktop/startup.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "help.h"
#include "home.h"
#include "keyvalue.h"
#include "programinfo.h"
#include "schemaupgrade.h"
#include "textformat.h"

#include <QDir>
#include <QFile>

namespace medorin {

void deleteUnlinkedConcomitantRows(Db& db) {
    // The notifications module brings this table; before it exists there is nothing to clean.
    if (db.query(QStringLiteral("SHOW TABLES LIKE 'inf_adverse_add'")).isEmpty()) return;
    db.exec(QStringLiteral("DELETE FROM inf_adverse_add WHERE guid_main IS NULL OR guid_main=\"\""));
}

void clearActivePgxPatient(Db& db) {
    try {
        db.exec(QStringLiteral("UPDATE phg_patient SET activ=\"0\""));
    } catch (const Error&) {
        // the table may not exist yet; a start never fails on this
    }
}

std::optional<DeveloperMessage> firstUnreadDeveloperMessage(Db& db, const QString& userGuid) {
    const ResultSet rs = db.query(QStringLiteral("select date_, text_ from spec_information where Guid=? and active=\"1\""),
                                  {userGuid});
    if (rs.isEmpty()) return std::nullopt;
    return DeveloperMessage{rs[0].text(0), rs[0].text(1)};
}

QString developerMessageBoxText(const DeveloperMessage& m) {
    return QStringLiteral("Информационное сообщение от разработчиков\n\nДата сообщения \n") + m.date + u'\n' + m.text;
}

void markDeveloperMessageShown(Db& db, const QString& userGuid, const QString& date) {
    db.exec(QStringLiteral("UPDATE spec_information SET active=\"0\" WHERE Guid=? AND date_=?"), {userGuid, date});
}

void storeProgramVersion(Db& db, const QString& version) { writeStatus(db, QStringLiteral("ver"), version); }

QString tabHtml(Db& db, int tab) { return readInf(db, QStringLiteral("tab%1").arg(tab)); }

QString newsHtml(Db& db) {
    QString html = QStringLiteral("<span style=\"color:#0000FF; font-size:12pt; font-weight:bold\">Новости проекта:</span><br><br>");
    for (const VersionNote& note : versionHistory(db))
        html += note.date + QStringLiteral(" (") + note.ver + QStringLiteral(")<br>") + note.text + QStringLiteral("<br><br>");
    return html;
}

StartUpFacts runStartUpSteps(Db& db, const QString& dataKey1) {
    StartUpFacts facts;
    try {
        facts.account = activeAccount(db);
        facts.version = fileVersion();
        for (int i = 1; i <= 8; ++i) facts.tabs[size_t(i - 1)] = tabHtml(db, i);
        facts.news = newsHtml(db);
        facts.connected = true;
        upgradeSchema(db, dataKey1);
        deleteUnlinkedConcomitantRows(db);
        facts.upgraded = true;
        clearActivePgxPatient(db);
        facts.message = firstUnreadDeveloperMessage(db, facts.account.guid);
        facts.pending = pendingScripts(db);
    } catch (const Error& e) {
        facts.failure = e;
    } catch (const std::exception& e) {
        facts.failure = Error(ErrorCode::Internal, QString::fromUtf8(e.what()));
    }
    return facts;
}

void adverseHousekeeping(const Home& home) {
    // The updater is started from beside the program's binary: a delivered one replaces it there.
    const QString run = Home::binDir() + QStringLiteral("/run");
    const QString runNew = Home::binDir() + QStringLiteral("/run_");
    if (QFile::exists(run) && QFile::exists(runNew)) {
        QFile::remove(run);
        QFile::rename(runNew, run);
    }
    QDir().mkpath(home.file(QStringLiteral("template")));
    const QString card = home.file(QStringLiteral("karta_.xlt"));
    if (QFile::exists(card)) {
        const QString target = home.file(QStringLiteral("template/karta_.xlt"));
        QFile::remove(target);
        QFile::rename(card, target);
    }
}

} // namespace medorin

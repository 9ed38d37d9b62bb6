#include "consult/hislookup.h"
#include "error.h"
#include "home.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace medorin::consult {

namespace {

constexpr const char* ConnectionKey = "his/connection";
constexpr const char* PhysicianKey = "his/physician";
constexpr const char* AgeKey = "his/age";

[[noreturn]] void fail(const QString& what, const QSqlError& e) {
    throw Error(ErrorCode::Database, what, e.text());
}

// The diagnosis line of a kind: the first line (by N_LINE) of the event's latest primary
// examination in the department (model 99).
QString diagnosisJoin(const QString& alias, int kind) {
    const QString g = QStringLiteral("g") + alias, c = QStringLiteral("c") + alias;
    return QStringLiteral(
               " LEFT JOIN DATA22 %1 ON %1.TYPE = %3 AND %1.MOTCONSU_ID = ("
               "SELECT MAX(e.MOTCONSU_ID) FROM MOTCONSU e WHERE e.MOTCONSU_EV_ID = m.MOTCONSU_EV_ID AND e.MODELS_ID = 99 "
               "AND e.DATE_CONSULTATION = (SELECT MAX(e2.DATE_CONSULTATION) FROM MOTCONSU e2 "
               "WHERE e2.MOTCONSU_EV_ID = m.MOTCONSU_EV_ID AND e2.MODELS_ID = 99)) "
               "AND %1.N_LINE = (SELECT MIN(x.N_LINE) FROM DATA22 x WHERE x.MOTCONSU_ID = %1.MOTCONSU_ID AND x.TYPE = %3)"
               " LEFT JOIN CIM10 %2 ON %2.CIM10_ID = %1.CIM10_ID")
        .arg(g, c)
        .arg(kind);
}

} // namespace

HisSettings HisLookup::settingsFrom(const Home& home) {
    HisSettings s;
    s.connection = home.setting(QString::fromLatin1(ConnectionKey),
                                QStringLiteral("DRIVER={FreeTDS};SERVER=;PORT=1433;DATABASE=;UID=;PWD=;TDS_Version=7.4"));
    s.physicianId = home.setting(QString::fromLatin1(PhysicianKey), QStringLiteral("1827")).toInt();
    s.ageExpression = home.setting(QString::fromLatin1(AgeKey), QStringLiteral("dbo.GetAgeText({birth}, {date})"));
    return s;
}

HisLookup::HisLookup(HisSettings settings)
    : m_settings(std::move(settings)), m_connectionName(QStringLiteral("his-") + QUuid::createUuid().toString()) {
    // The age expression is site configuration spliced into the statement: one expression only.
    if (m_settings.ageExpression.contains(u';') || m_settings.ageExpression.contains(QStringLiteral("--")))
        throw Error(ErrorCode::BadInput, QStringLiteral("Недопустимое выражение возраста в настройках МИС"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connectionName);
    db.setDatabaseName(m_settings.connection);
    if (!db.open()) {
        const QSqlError e = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        fail(QStringLiteral("Не удалось подключиться к базе данных МИС"), e); // the string holds a password: not shown
    }
}

HisLookup::~HisLookup() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QList<HisRow> HisLookup::run(const QString& where, const QList<QVariant>& values) {
    QString age = m_settings.ageExpression;
    age.replace(QStringLiteral("{birth}"), QStringLiteral("p.NE_LE")).replace(QStringLiteral("{date}"), QStringLiteral("m.DATE_CONSULTATION"));
    const QString sql =
        QStringLiteral("SELECT p.NOM, p.PRENOM, p.PATRONYME, p.NE_LE, ") + age +
        QStringLiteral(" AS VOZRAST, CASE WHEN p.POL = 0 THEN 'M' ELSE ? END AS POL, h.NUM, d.CODE AS DEP, "
                       "m.DATE_CONSULTATION, f.DANN_E_OSMOTRA, c0.CODE, c0.DESCRIPTION, c2.CODE, c2.DESCRIPTION "
                       "FROM DATA276 f JOIN MOTCONSU m ON m.MOTCONSU_ID = f.MOTCONSU_ID "
                       "JOIN PATIENTS p ON p.PATIENTS_ID = m.PATIENTS_ID "
                       "LEFT JOIN DATA123 h ON h.MOTCONSU_EV_ID = m.MOTCONSU_EV_ID "
                       "LEFT JOIN FM_DEP d ON d.FM_DEP_ID = h.FM_DEP_ID") +
        diagnosisJoin(QStringLiteral("0"), 0) + diagnosisJoin(QStringLiteral("2"), 2) + QStringLiteral(" WHERE ") + where +
        QStringLiteral(" ORDER BY m.DATE_CONSULTATION DESC");
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    if (!q.prepare(sql)) fail(QStringLiteral("Ошибка запроса к МИС"), q.lastError());
    q.addBindValue(QStringLiteral("Ж"));
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) fail(QStringLiteral("Ошибка запроса к МИС"), q.lastError());
    QList<HisRow> rows;
    while (q.next()) {
        HisRow r;
        r.NOM = q.value(0).toString();
        r.PRENOM = q.value(1).toString();
        r.PATRONYME = q.value(2).toString();
        r.NE_LE = q.value(3).toDate();
        r.VOZRAST = q.value(4).toString();
        r.POL = q.value(5).toString();
        r.NUM = q.value(6).toString();
        r.DEP = q.value(7).toString();
        r.DATE = q.value(8).toDateTime();
        r.DANN_E_OSMOTRA = q.value(9).toString();
        r.CODE = q.value(10).toString();
        r.DIAGNOZ = q.value(11).toString();
        r.CODE_S = q.value(12).toString();
        r.DIAGNOZ_S = q.value(13).toString();
        rows << r;
    }
    return rows;
}

QList<HisRow> HisLookup::byDate(const QDate& day) {
    return run(QStringLiteral("m.DATE_CONSULTATION >= ? AND m.DATE_CONSULTATION < ? AND m.MEDECINS_ID = ?"),
               {day, day.addDays(1), m_settings.physicianId});
}

QList<HisRow> HisLookup::byPatient(const QString& patientId) {
    bool ok = false;
    const qint64 id = patientId.trimmed().toLongLong(&ok);
    if (!ok) throw Error(ErrorCode::BadInput, QStringLiteral("Номер пациента должен быть числом"), patientId);
    return run(QStringLiteral("p.PATIENTS_ID = ?"), {id});
}

EntryFill fillFrom(const HisRow& row, const QDate& lookupDate, bool withExamination) {
    EntryFill f;
    f.fio = row.NOM + u' ' + row.PRENOM + u' ' + row.PATRONYME;
    f.vogr = row.VOZRAST;
    f.date = lookupDate;
    f.numbHist = row.NUM;
    f.profil = row.DEP;
    f.ds = row.DIAGNOZ;
    f.sexItem = row.POL == QStringLiteral("M") ? 0 : 1;
    f.mkb = row.CODE_S.isEmpty() ? row.CODE : row.CODE + QStringLiteral(", ") + row.CODE_S;
    f.setRekom = withExamination;
    if (withExamination) f.rekom = row.DANN_E_OSMOTRA;
    return f;
}

} // namespace medorin::consult

#include "reference/drugreference.h"

#include "db/db.h"
#include "db/likepattern.h"
#include "db/sqltext.h"
#include "textformat.h"

#include <QUrlQuery>

namespace medorin::reference {

namespace {

// "SELECT" and the decoded text of each column, read as the window shows it; the key is added to
// values once per column.
template <size_t N>
QString selectDecoded(const char* const (&columns)[N], const QString& key, QList<SqlValue>& values) {
    QStringList select;
    for (const char* c : columns) {
        select << QStringLiteral("LTRIM(DECODE(`%1`, ?))").arg(QLatin1String(c));
        values << key;
    }
    return QStringLiteral("SELECT ") + select.join(QStringLiteral(", "));
}

// Decoded register names as cp1251 text, so they sort by the table's collation.
QString registerNames(const QString& where) {
    return QStringLiteral("SELECT t, m FROM (SELECT LTRIM(DECODE(`torg`, ?)) AS t, LTRIM(DECODE(`MNN`, ?)) AS m "
                          "FROM `rznls` WHERE ") +
           where + QStringLiteral(") AS found ");
}

QList<TradeNameEntry> tradeRows(const ResultSet& rows) {
    QList<TradeNameEntry> out;
    for (const Row& r : rows) out.append({r.text(0), r.text(1)});
    return out;
}

QUrl httpUrl(const QString& host, const QString& path, const QString& key, const QString& value) {
    if (value.trimmed().isEmpty()) return {};
    QUrl url(host.trimmed());
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return {};
    url.setPath(path);
    QUrlQuery query;
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value.trimmed())));
    url.setQuery(query);
    return url;
}

} // namespace

QString sectionLabel(Section section) {
    static const char16_t* labels[SectionCount] = {
        u"Фарм. действие:",   u"Фармакокинетика:", u"Показания:",      u"Противопоказания:", u"Режим дозирования:",
        u"Побочные эффекты:", u"Особые указания:", u"Взаимодействие:", u"Категория FDA:"};
    return QString::fromUtf16(labels[int(section)]);
}

QList<QPair<QString, QString>> registrationRows(const Registration& r) {
    return {{QStringLiteral("Торговое наименование"), r.torg},
            {QStringLiteral("Международное наименование"), r.mnn},
            {QStringLiteral("Форма выпуска"), r.form},
            {QStringLiteral("Фирма производитель"), r.maker},
            {QStringLiteral("Страна производитель"), r.makerCountry},
            {QStringLiteral("Фирма заявитель / владелец"), r.holder},
            {QStringLiteral("Страна заявитель / владелец"), r.holderCountry},
            {QStringLiteral("Фирма фасовщик/упаковщик"), r.packer},
            {QStringLiteral("Страна фасовщик/упаковщик"), r.packerCountry},
            {QStringLiteral("Номер регистрации"), r.number},
            {QStringLiteral("Дата регистрации"), r.date.isValid() ? formatShortDate(r.date) : QString()}};
}

QStringList innLookupForms(const QString& inn) {
    QString plain = inn;
    plain.remove(u'[').remove(u']').replace(QStringLiteral("+"), QStringLiteral(" + "));
    const qsizetype bracket = inn.indexOf(u'[');
    return {inn, plain, (bracket < 0 ? inn : inn.left(bracket)).trimmed()};
}

QUrl atxIndexUrl(const QString& host, const QString& code) {
    return httpUrl(host, QStringLiteral("/atc_ddd_index/"), QStringLiteral("code"), code);
}

QUrl drugBankUrl(const QString& host, const QString& card) {
    return httpUrl(host, QStringLiteral("/cgi-bin/getCard.cgi"), QStringLiteral("CARD"), card);
}

DrugReference::DrugReference(Db& db, QString dataKey1) : m_db(db), m_key(std::move(dataKey1)) {}

void DrugReference::createWorkTable(Db& db) {
    db.exec(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS `tkfs_temp` (  `id` int(11) NULL,  `mnn` varchar(255)  NULL, "
                           "   `fVip` text  NULL,  `fVip_char` varchar(255)  NULL,  PRIMARY KEY (`id`)) "
                           "ENGINE=MyISAM DEFAULT CHARSET=cp1251; "));
}

QString DrugReference::capitalised(const QString& typed) { return capitalisedByServer(m_db, typed); }

QList<MonographEntry> DrugReference::monographsContaining(const QString& text) {
    // DECODE() gives a binary string, so LOCATE() compares case-sensitively and needs no escaping.
    m_db.exec(QStringLiteral("DELETE FROM `tkfs_temp`"));
    m_db.exec(QStringLiteral("INSERT INTO `tkfs_temp` (`id`, `mnn`, `fVip`, `fVip_char`) "
                             "SELECT `id`, LEFT(LTRIM(DECODE(`mnn`, ?)), 255), LTRIM(DECODE(`fvip`, ?)), "
                             "LEFT(LTRIM(DECODE(`fvip`, ?)), 255) FROM `tcfs` WHERE LOCATE(?, DECODE(`mnn`, ?)) > 0"),
              {m_key, m_key, m_key, text, m_key});
    QList<MonographEntry> out;
    for (const Row& r : m_db.query(QStringLiteral("SELECT `id`, `mnn`, `fVip` FROM `tkfs_temp` ORDER BY `mnn`, `id`")))
        out.append({r.integer(0), r.text(1), r.text(2)});
    return out;
}

QList<TradeNameEntry> DrugReference::tradeNamesOfInn(const QString& text) {
    return tradeRows(m_db.query(
        registerNames(QStringLiteral("LOCATE(?, DECODE(`MNN`, ?)) = 1")) +
            QStringLiteral("GROUP BY t ORDER BY CONVERT(t USING cp1251)"),
        {m_key, m_key, text, m_key}));
}

InnSearch DrugReference::searchInn(const QString& typed) {
    InnSearch result;
    result.monographs = monographsContaining(capitalised(typed));
    if (result.monographs.isEmpty()) return result;
    const QString firstWord = result.monographs.first().mnn.split(u' ', Qt::SkipEmptyParts).value(0);
    result.tradeNames = tradeNamesOfInn(firstWord);
    return result;
}

TradeSearch DrugReference::searchTrade(const QString& typed) {
    TradeSearch result;
    const QString text = capitalised(typed);
    result.tradeNames = tradeRows(m_db.query(
        registerNames(QStringLiteral("LOCATE(?, DECODE(`torg`, ?)) = 1")) +
            QStringLiteral("GROUP BY m ORDER BY CONVERT(m USING cp1251)"),
        {m_key, m_key, text, m_key}));
    if (result.tradeNames.size() != 1 || result.tradeNames.first().mnn.trimmed().isEmpty()) return result;
    for (const QString& form : innLookupForms(result.tradeNames.first().mnn)) {
        result.searchedInn = form;
        result.monographs = monographsContaining(form);
        if (!result.monographs.isEmpty()) break;
    }
    return result;
}

std::optional<Monograph> DrugReference::monograph(qint64 id) {
    static const char* const columns[] = {"mnn", "fvip", "chim", "DrugBank", "ATX", "FD", "FK", "Pok", "PPok",
                                    "Dose", "NPR", "add", "vzaim", "FDA"};
    QList<SqlValue> values;
    const QString select = selectDecoded(columns, m_key, values);
    values << id;
    const ResultSet rows = m_db.query(bindSql(select + QStringLiteral(" FROM `tcfs` WHERE `id` = ?"), values));
    if (rows.isEmpty()) return std::nullopt;
    const Row& r = rows[0];
    Monograph m;
    m.id = id;
    m.mnn = r.text(0);
    m.forms = r.text(1);
    m.chemical = r.text(2);
    m.drugBank = r.text(3).trimmed();
    m.atx = r.text(4).trimmed();
    for (int s = 0; s < SectionCount; ++s) m.sections[size_t(s)] = r.text(5 + s);
    return m;
}

std::optional<Registration> DrugReference::registration(const TradeNameEntry& entry) {
    static const char* const columns[] = {"torg", "MNN", "forma_vip", "vender", "country", "vladelec",
                                    "country_vladelec", "firm_fasovshik", "country_fasovshik", "num_reg"};
    QList<SqlValue> values;
    const QString select = selectDecoded(columns, m_key, values);
    values << m_key << entry.torg << m_key << entry.mnn;
    const ResultSet rows = m_db.query(bindSql(
        select + QStringLiteral(", `date_reg` FROM `rznls` WHERE LTRIM(DECODE(`torg`, ?)) = ? AND LTRIM(DECODE(`MNN`, ?)) = ? "
                           "ORDER BY `id` LIMIT 1"),
        values));
    if (rows.isEmpty()) return std::nullopt;
    const Row& r = rows[0];
    Registration g{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.text(5),
                   r.text(6), r.text(7), r.text(8), r.text(9), QDate::fromString(r.text(10), Qt::ISODate)};
    return g;
}

} // namespace medorin::reference

#include "reference/drugreference.h"

#include "db/bytecollation.h"
#include "db/cp1251.h"
#include "db/db.h"
#include "db/likepattern.h"
#include "db/sqlcrypt.h"
#include "db/sqltext.h"
#include "textformat.h"

#include <QUrlQuery>
#include <algorithm>
#include <cstring>
#include <map>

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

// The decoded names, in the tables' stored order, with the collation that sorts them.
struct DrugReference::Names {
    struct Monograph {
        qint64 id;
        QByteArray mnn;  // DECODE(mnn) as it is
        bool mnnNull;
        QString listed;  // LEFT(LTRIM(DECODE(mnn)), 255), as `tkfs_temp` holds it
        QByteArray listedBytes;
        QString forms;   // LTRIM(DECODE(fvip))
    };
    struct Registered {
        QByteArray torg, mnn; // DECODE() as it is
        bool torgNull, mnnNull;
    };
    std::vector<Monograph> monographs;
    std::vector<Registered> register_;
    ByteCollation collation; // cp1251's own, as `tkfs_temp` and CONVERT(… USING cp1251) sort
};

namespace {
QByteArray leftTrimmed(const QByteArray& bytes) {
    qsizetype from = 0;
    while (from < bytes.size() && bytes[from] == ' ') ++from;
    return bytes.mid(from);
}
QByteArray cell(const char* data, unsigned long length) { return data ? QByteArray(data, qsizetype(length)) : QByteArray(); }
} // namespace

DrugReference::DrugReference(Db& db, QString dataKey1) : m_db(db), m_key(std::move(dataKey1)) {}
DrugReference::~DrugReference() = default;

void DrugReference::createWorkTable(Db& db) {
    db.exec(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS `tkfs_temp` (  `id` int(11) NULL,  `mnn` varchar(255)  NULL, "
                           "   `fVip` text  NULL,  `fVip_char` varchar(255)  NULL,  PRIMARY KEY (`id`)) "
                           "ENGINE=MyISAM DEFAULT CHARSET=cp1251; "));
}

QString DrugReference::capitalised(const QString& typed) { return capitalisedByServer(m_db, typed); }

DrugReference::Names* DrugReference::names() {
    if (m_statementsOnly) return nullptr;
    const ResultSet sums = m_db.query(QStringLiteral("CHECKSUM TABLE tcfs, rznls QUICK"));
    QStringList parts;
    for (const Row& r : sums) parts << (r.isNull(1) ? QString() : r.text(1));
    if (parts.size() != 2 || parts.contains(QString())) return nullptr;
    const QString checksum = parts.join(u'/');
    if (m_names && checksum == m_checksum) return m_names.get();

    const SqlCrypt crypt(m_key);
    if (!m_cryptAgrees) m_cryptAgrees = crypt.agreesWith(m_db);
    const auto collation = ByteCollation::named(m_db, QString());
    if (!*m_cryptAgrees || !collation) return nullptr;
    auto n = std::make_unique<Names>();
    n->collation = *collation;
    m_db.stream(QStringLiteral("SELECT id, mnn, fvip FROM tcfs"), [&](const char* const* c, const unsigned long* l, unsigned) {
        Names::Monograph m;
        m.id = QByteArray(c[0], qsizetype(l[0])).toLongLong();
        m.mnnNull = !c[1];
        m.mnn = crypt.decode(cell(c[1], l[1]));
        m.listedBytes = leftTrimmed(m.mnn).left(255);
        m.listed = cp1251::decode(m.listedBytes);
        m.forms = c[2] ? cp1251::decode(leftTrimmed(crypt.decode(cell(c[2], l[2])))) : QString();
        n->monographs.push_back(std::move(m));
    });
    m_db.stream(QStringLiteral("SELECT torg, MNN FROM rznls"), [&](const char* const* c, const unsigned long* l, unsigned) {
        n->register_.push_back({crypt.decode(cell(c[0], l[0])), crypt.decode(cell(c[1], l[1])), !c[0], !c[1]});
    });
    m_names = std::move(n);
    m_checksum = checksum;
    return m_names.get();
}

QList<MonographEntry> DrugReference::monographsContaining(const QString& text) {
    Names* n = names();
    if (!n || !cp1251::canEncode(text))
        return monographsContainingByStatement(text);
    // DECODE() gives a binary string: LOCATE() is a case-sensitive byte search.
    const QByteArray needle = cp1251::encode(text);
    std::vector<const Names::Monograph*> found;
    for (const Names::Monograph& m : n->monographs)
        if (!m.mnnNull && (needle.isEmpty() || memmem(m.mnn.constData(), size_t(m.mnn.size()), needle.constData(), size_t(needle.size()))))
            found.push_back(&m);
    // `tkfs_temp` holds them as the statement would put them there.
    m_db.exec(QStringLiteral("DELETE FROM `tkfs_temp`"));
    if (!found.empty()) {
        QStringList ids;
        for (const auto* m : found) ids << QString::number(m->id);
        // The ids are numbers of this program's own reading.
        m_db.exec(bindSql(QStringLiteral("INSERT INTO `tkfs_temp` (`id`, `mnn`, `fVip`, `fVip_char`) "
                                         "SELECT `id`, LEFT(LTRIM(DECODE(`mnn`, ?)), 255), LTRIM(DECODE(`fvip`, ?)), "
                                         "LEFT(LTRIM(DECODE(`fvip`, ?)), 255) FROM `tcfs` WHERE `id` IN ("),
                          {m_key, m_key, m_key}) +
                  ids.join(u',') + u')');
    }
    // ORDER BY `mnn`, `id` of `tkfs_temp`.
    std::sort(found.begin(), found.end(), [&](const Names::Monograph* a, const Names::Monograph* b) {
        const int c = n->collation.compare(a->listedBytes, b->listedBytes);
        return c != 0 ? c < 0 : a->id < b->id;
    });
    QList<MonographEntry> out;
    for (const auto* m : found) out.append({m->id, m->listed, m->forms});
    return out;
}

QList<MonographEntry> DrugReference::monographsContainingByStatement(const QString& text) {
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

// Register rows whose decoded trade name (or INN) begins with prefix, one per distinct
// trade name (INN) with the other name of its first row in stored order, ordered by the
// collation; nothing when the server's order is not certain (names equal to the collation but
// not in bytes, a NULL among them).
std::optional<QList<TradeNameEntry>> DrugReference::registerInMemory(const QString& prefix, bool byTradeName) {
    Names* n = names();
    if (!n || !cp1251::canEncode(prefix)) return std::nullopt;
    const QByteArray start = cp1251::encode(prefix);
    std::map<QByteArray, QByteArray> groups; // the grouped name (LTRIM'd) -> the other of its first row
    std::vector<QByteArray> order;
    for (const Names::Registered& r : n->register_) {
        const QByteArray& matched = byTradeName ? r.torg : r.mnn;
        if ((byTradeName ? r.torgNull : r.mnnNull) || !matched.startsWith(start)) continue;
        if (r.torgNull || r.mnnNull) return std::nullopt;
        const QByteArray key = leftTrimmed(byTradeName ? r.mnn : r.torg);
        if (groups.emplace(key, leftTrimmed(byTradeName ? r.torg : r.mnn)).second) order.push_back(key);
    }
    std::sort(order.begin(), order.end(), [&](const QByteArray& a, const QByteArray& b) { return n->collation.compare(a, b) < 0; });
    QList<TradeNameEntry> out;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && n->collation.compare(order[i - 1], order[i]) == 0) return std::nullopt;
        const QString key = cp1251::decode(order[i]), other = cp1251::decode(groups[order[i]]);
        out.append(byTradeName ? TradeNameEntry{other, key} : TradeNameEntry{key, other});
    }
    return out;
}

QList<TradeNameEntry> DrugReference::registerByStatement(const QString& prefix, bool byTradeName) {
    return tradeRows(m_db.query(
        registerNames(byTradeName ? QStringLiteral("LOCATE(?, DECODE(`torg`, ?)) = 1") : QStringLiteral("LOCATE(?, DECODE(`MNN`, ?)) = 1")) +
            (byTradeName ? QStringLiteral("GROUP BY m ORDER BY CONVERT(m USING cp1251)")
                         : QStringLiteral("GROUP BY t ORDER BY CONVERT(t USING cp1251)")),
        {m_key, m_key, prefix, m_key}));
}

QList<TradeNameEntry> DrugReference::tradeNamesOfInn(const QString& text) {
    if (auto rows = registerInMemory(text, false)) return *rows;
    return registerByStatement(text, false);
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
    if (auto rows = registerInMemory(text, true)) result.tradeNames = *rows;
    else result.tradeNames = registerByStatement(text, true);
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

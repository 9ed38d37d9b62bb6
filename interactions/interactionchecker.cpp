#include "interactions/interactionchecker.h"

#include "db/cp1251.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "db/workingtable.h"
#include "routines.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace medorin::interactions {

namespace {

// Alphabetical for a Russian reader: case folded, Ё filed with Е; ties keep a fixed order.
QString sortKey(const QString& s) {
    QString k = s.toLower();
    k.replace(u'ё', u'е');
    return k;
}

void sortNames(QStringList& names) {
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(size_t(names.size()));
    for (const QString& n : names) keyed.emplace_back(sortKey(n), n);
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& [key, name] : keyed) names << name;
}

QStringList beginningWith(const QStringList& names, const QString& text) {
    if (text.isEmpty()) return names;
    QStringList out;
    for (const QString& n : names)
        if (n.startsWith(text, Qt::CaseInsensitive)) out << n;
    return out;
}

// Working tables (the delivered definitions): the list being sorted and the P450 rows of a check.
const QString kListTable = QStringLiteral(
    "`vrem` (`id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY, `name` VARCHAR(512) NULL) "
    "ENGINE=MyISAM DEFAULT CHARSET=cp1251");
const QString kP450Table = QStringLiteral(
    "`p450_v` (`id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY, `LS` VARCHAR(255) NULL, `metabol` VARCHAR(255) NULL, "
    "`inhibitor` VARCHAR(255) NULL, `inductor` VARCHAR(255) NULL, `koment` TEXT NULL, "
    "`koment1_0` CHAR(1) NULL DEFAULT '0') ENGINE=MyISAM DEFAULT CHARSET=cp1251");

// Values held end to end, each followed by a NUL, for finding every value that contains a text
// with one memmem() pass instead of one search per value.
class Haystack {
public:
    void add(int id, const QByteArray& value) {
        m_ids.push_back(id);
        m_starts.push_back(int(m_text.size()));
        m_text += value;
        m_text += '\0';
        if (value.contains('\0')) m_plain = false;
    }
    // Calls found(id) once for each value containing needle, in the order they were added.
    template <typename F>
    void forEachContaining(const QByteArray& needle, F&& found) const {
        if (needle.isEmpty() || needle.contains('\0') || !m_plain) {
            for (size_t k = 0; k < m_ids.size(); ++k)
                if (value(k).contains(needle)) found(m_ids[k]);
            return;
        }
        const char* base = m_text.constData();
        const char* end = base + m_text.size();
        const char* from = base;
        while (from < end) {
            const void* hit = memmem(from, size_t(end - from), needle.constData(), size_t(needle.size()));
            if (!hit) return;
            const int at = int(static_cast<const char*>(hit) - base);
            const size_t k = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), at) - m_starts.begin()) - 1;
            const int next = k + 1 < m_starts.size() ? m_starts[k + 1] : int(m_text.size());
            // A hit that runs over the value's NUL is no hit of this value, nor of any later
            // position in it.
            if (at + int(needle.size()) < next) found(m_ids[k]);
            from = base + next;
        }
    }
    bool anyContains(const QByteArray& needle) const {
        bool any = false;
        forEachContaining(needle, [&](int) { any = true; });
        return any;
    }

private:
    QByteArrayView value(size_t k) const {
        const int next = k + 1 < m_starts.size() ? m_starts[k + 1] : int(m_text.size());
        return QByteArrayView(m_text.constData() + m_starts[k], next - m_starts[k] - 1);
    }
    QByteArray m_text;
    std::vector<int> m_starts, m_ids;
    bool m_plain = true;
};

// The stored cells, read once and decoded once per distinct value.
struct RawCells {
    std::vector<QByteArray> pool;
    std::unordered_map<std::string_view, int> ids; // views into pool's own bytes
    int intern(const char* cell, unsigned long length) {
        const std::string_view key(cell ? cell : "", cell ? length : 0);
        const auto it = ids.find(key);
        if (it != ids.end()) return it->second;
        const int id = int(pool.size());
        pool.emplace_back(key.data(), qsizetype(key.size()));
        ids.emplace(std::string_view(pool.back().constData(), size_t(pool.back().size())), id);
        return id;
    }
};

qint64 cellInteger(const char* cell, unsigned long length) {
    qint64 v = 0;
    if (cell) std::from_chars(cell, cell + length, v);
    return v;
}

} // namespace

// `vzaumod2` decoded, names kept as the raw cp1251 bytes the server compares: every distinct
// value once in `pool`, each row as pool ids, in the table's stored order; and `p450_1`.
struct InteractionChecker::Index {
    struct Rec {
        qint64 id;
        int mnn1, mnn2, pole4;
    };
    struct P450 {
        QString ls, metabol, inhibitor, inductor, inf, infText;
    };
    std::vector<Rec> rows;
    std::vector<QByteArray> pool;
    QHash<QByteArray, int> poolId;
    std::vector<std::vector<int>> byMnn1; // pool id -> positions of rows with that mnn1, ascending
    std::vector<int> mnn1Ids, pole4Ids;   // pool ids in use as mnn1 / as pole4
    Haystack mnn1s, pole4s, all;          // the values of mnn1Ids, of pole4Ids, of the whole pool
    QStringList names;                    // decoded distinct mnn1, alphabetical
    QHash<QString, QString> byFoldedName; // case-folded name -> its first spelling in names
    std::vector<P450> p450;
    int synonym = -1, analogue = -1, group = -1, note = -1;

    int find(const QString& value) const { return poolId.value(cp1251::encode(value), -1); }
    QString text(int id) const { return cp1251::decode(pool[size_t(id)]); }
    // First row (stored order) with exactly this mnn1 and the marker as mnn2.
    const Rec* markerRow(const QString& mnn1, int marker) const {
        const int id = find(mnn1);
        if (id < 0 || marker < 0 || size_t(id) >= byMnn1.size()) return nullptr;
        for (int pos : byMnn1[size_t(id)])
            if (rows[size_t(pos)].mnn2 == marker) return &rows[size_t(pos)];
        return nullptr;
    }
};

InteractionChecker::InteractionChecker(Db& db, QString dataKey) : m_db(db), m_key(std::move(dataKey)) {}
InteractionChecker::~InteractionChecker() = default;

InteractionChecker::Pin::Pin(InteractionChecker& checker) : m_checker(checker) {
    checker.index();
    ++checker.m_pins;
}
InteractionChecker::Pin::~Pin() { --m_checker.m_pins; }

bool InteractionChecker::inProcessDecoding() {
    if (m_serverPaths) return false;
    if (!m_cryptAgrees) {
        auto crypt = std::make_unique<SqlCrypt>(m_key);
        m_cryptAgrees = crypt->agreesWith(m_db);
        if (*m_cryptAgrees) m_crypt = std::move(crypt);
    }
    return *m_cryptAgrees;
}

const InteractionChecker::Index& InteractionChecker::index() {
    if (m_index && m_pins > 0 && !m_serverPaths) return *m_index;
    // The live checksums (CHECKSUM=1) answer at once; a table recreated without one is summed the
    // slow way, and one that gives no sum at all is read every time.
    auto sum = [](const Row& r) { return r.size() < 2 || r.isNull(1) ? QString() : r.text(1); };
    QStringList checksums;
    for (const Row& r : m_db.query(QStringLiteral("CHECKSUM TABLE vzaumod2, p450_1 QUICK"))) {
        QString value = sum(r);
        if (value.isEmpty()) {
            const QString table = r.text(0).section(u'.', -1);
            if (table == QLatin1String("vzaumod2") || table == QLatin1String("p450_1")) {
                const ResultSet slow = m_db.query(QStringLiteral("CHECKSUM TABLE ") + table + QStringLiteral(" EXTENDED"));
                if (!slow.isEmpty()) value = sum(slow[0]);
            }
        }
        checksums << value;
    }
    const QString checksum = checksums.size() != 2 || checksums.contains(QString()) ? QString() : checksums.join(u'/');
    if (m_index && !checksum.isEmpty() && m_checksum == checksum) return *m_index;

    auto ix = std::make_unique<Index>();
    readIndex(*ix);
    m_index = std::move(ix);
    m_checksum = checksum;
    ++m_builds;
    return *m_index;
}

void InteractionChecker::readIndex(Index& ix) {
    // ENCODE() is a one-to-one, length-keeping map for a given key, so rows are pooled by their
    // stored bytes and only the distinct values are decoded: a few thousand instead of three per row.
    RawCells raw;
    raw.ids.reserve(8192);
    m_db.stream(QStringLiteral("SELECT id, mnn1, mnn2, pole4 FROM vzaumod2"),
                [&](const char* const* cells, const unsigned long* lengths, unsigned) {
                    const Index::Rec rec{cellInteger(cells[0], lengths[0]), raw.intern(cells[1], lengths[1]),
                                         raw.intern(cells[2], lengths[2]), raw.intern(cells[3], lengths[3])};
                    if (size_t(rec.mnn1) >= ix.byMnn1.size()) ix.byMnn1.resize(size_t(rec.mnn1) + 1);
                    if (ix.byMnn1[size_t(rec.mnn1)].empty()) ix.mnn1Ids.push_back(rec.mnn1);
                    ix.byMnn1[size_t(rec.mnn1)].push_back(int(ix.rows.size()));
                    ix.rows.push_back(rec);
                });
    raw.ids.clear();
    ix.pool = std::move(raw.pool);
    if (inProcessDecoding()) {
        for (QByteArray& value : ix.pool) value = m_crypt->decode(value);
    } else {
        constexpr size_t batch = 400;
        for (size_t from = 0; from < ix.pool.size(); from += batch) {
            QStringList columns;
            const size_t to = std::min(ix.pool.size(), from + batch);
            for (size_t id = from; id < to; ++id)
                // The stored bytes as a hexadecimal literal: binary, never text to escape.
                columns << (ix.pool[id].isEmpty() ? QStringLiteral("\"\"")
                                                  : QStringLiteral("DECODE(0x") + QLatin1String(ix.pool[id].toHex()) +
                                                        bindSql(QStringLiteral(", ?)"), {m_key}));
            const ResultSet decoded = m_db.query(QStringLiteral("SELECT ") + columns.join(u','));
            for (size_t id = from; id < to; ++id) ix.pool[id] = decoded[0].bytes(int(id - from));
        }
    }
    ix.poolId.reserve(qsizetype(ix.pool.size()));
    for (size_t id = 0; id < ix.pool.size(); ++id) {
        ix.poolId.insert(ix.pool[id], int(id));
        ix.all.add(int(id), ix.pool[id]);
    }
    std::vector<bool> asPole4(ix.pool.size());
    for (const auto& rec : ix.rows) asPole4[size_t(rec.pole4)] = true;
    for (size_t id = 0; id < asPole4.size(); ++id)
        if (asPole4[id]) {
            ix.pole4Ids.push_back(int(id));
            ix.pole4s.add(int(id), ix.pool[id]);
        }
    for (int id : ix.mnn1Ids) {
        ix.names << ix.text(id);
        ix.mnn1s.add(id, ix.pool[size_t(id)]);
    }
    sortNames(ix.names);
    // Walked from the end, so the first spelling in name order is the one kept.
    for (auto it = ix.names.crbegin(); it != ix.names.crend(); ++it) ix.byFoldedName.insert(it->toCaseFolded(), *it);
    ix.synonym = ix.poolId.value(cp1251::encode(SynonymMarker), -1);
    ix.analogue = ix.poolId.value(cp1251::encode(AnalogueMarker), -1);
    ix.group = ix.poolId.value(cp1251::encode(GroupMarker), -1);
    ix.note = ix.poolId.value(cp1251::encode(NoteMarker), -1);

    const bool local = inProcessDecoding();
    for (const Row& r : m_db.query(
             (local ? QStringLiteral("SELECT LS") : bindSql(QStringLiteral("SELECT DECODE(LS, ?)"), {m_key})) +
             QStringLiteral(", metabol, inhibitor, inductor, inf, inf_text FROM p450_1")))
        ix.p450.push_back({local ? cp1251::decode(m_crypt->decode(r.bytes(0))) : r.text(0), r.text(1), r.text(2), r.text(3),
                           r.text(4), r.text(5)});
}

QStringList InteractionChecker::names() { return index().names; }

QStringList InteractionChecker::namesBeginningWith(const QString& text) { return beginningWith(index().names, text); }

QString InteractionChecker::nameTyped(const QString& typed) {
    const Index& ix = index();
    if (m_serverPaths) {
        for (const QString& known : beginningWith(ix.names, typed))
            if (known.compare(typed, Qt::CaseInsensitive) == 0) return known;
        return {};
    }
    return ix.byFoldedName.value(typed.toCaseFolded());
}

AddResult InteractionChecker::add(const QStringList& list, const QString& searchText, const QString& selected,
                                  const AddPrompts& prompts) {
    AddResult r{list, searchText, false};
    if (selected.isEmpty()) return r;
    // One index for the whole call: asking index() again may rebuild it under `ix`.
    const Index& ix = index();
    const auto firstNameBeginningWith = [&](const QString& text) {
        const QStringList found = beginningWith(ix.names, text);
        return found.isEmpty() ? QString() : found.first();
    };
    QString name = selected;

    if (const Index::Rec* syn = ix.markerRow(name, ix.synonym)) {
        const QString target = ix.text(syn->pole4);
        if (prompts.ask(SynonymQuestion.arg(target))) {
            // Setting the search field refilters the grid: its first row is selected.
            r.searchText = target;
            name = firstNameBeginningWith(target);
            r.list << target;
        }
    }
    if (!name.isEmpty()) {
        if (const Index::Rec* an = ix.markerRow(name, ix.analogue)) {
            const QString target = ix.text(an->pole4);
            if (prompts.ask(AnalogueQuestion.arg(target))) {
                r.list << name;
                r.searchText = target;
                name = firstNameBeginningWith(target);
            }
        }
    }
    if (!name.isEmpty()) {
        const int id = ix.find(name);
        if (id >= 0 && size_t(id) < ix.byMnn1.size())
            for (int pos : ix.byMnn1[size_t(id)])
                if (ix.rows[size_t(pos)].mnn2 == ix.group) r.list << ix.text(ix.rows[size_t(pos)].pole4);

        const QByteArray raw = cp1251::encode(name);
        if (ix.mnn1s.anyContains(raw) || ix.pole4s.anyContains(raw)) {
            r.list << name;
            r.searchText.clear();
            r.added = true;
        } else {
            prompts.warn(NotInBaseWarning);
        }
    }
    const QStringList entries = r.list;
    for (const QString& entry : entries)
        if (const Index::Rec* g = ix.markerRow(entry, ix.group)) r.list << ix.text(g->pole4);
    r.list = sortedDistinct(r.list);
    return r;
}

QStringList InteractionChecker::sortedDistinct(const QStringList& list) {
    if (!m_serverPaths)
        if (std::optional<QStringList> sorted = sortedDistinctInMemory(list)) return *sorted;
    return sortedDistinctByServer(list);
}

// What "SELECT DISTINCT name FROM vrem WHERE name <> '' ORDER BY name" gives, worked out by the
// collation's weights; nothing where only the server can say (two names the collation takes for
// one, a name the column cannot hold).
std::optional<QStringList> InteractionChecker::sortedDistinctInMemory(const QStringList& list) {
    if (!m_listCollation) m_listCollation = ByteCollation::named(m_db, QString());
    if (!*m_listCollation) return std::nullopt;
    const ByteCollation& c = **m_listCollation;
    constexpr qsizetype columnWidth = 512; // `vrem`.`name`
    std::vector<QByteArray> names;
    for (const QString& e : list) {
        if (e.size() > columnWidth || !cp1251::canEncode(e))
            return std::nullopt;
        QByteArray bytes = cp1251::encode(e);
        if (!c.equalsEmpty(bytes)) names.push_back(std::move(bytes));
    }
    std::stable_sort(names.begin(), names.end(), [&](const QByteArray& a, const QByteArray& b) { return c.compare(a, b) < 0; });
    QStringList out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0 && c.compare(names[i - 1], names[i]) == 0) {
            if (names[i - 1] != names[i]) return std::nullopt;
            continue;
        }
        out << cp1251::decode(names[i]);
    }
    return out;
}

QStringList InteractionChecker::sortedDistinctByServer(const QStringList& list) {
    m_db.exec(workingTableStatement(m_db, kListTable));
    m_db.exec(QStringLiteral("DELETE FROM vrem"));
    if (!list.isEmpty()) {
        QStringList values;
        for (const QString& e : list) values << bindSql(QStringLiteral("(?)"), {e});
        m_db.exec(QStringLiteral("INSERT INTO vrem (name) VALUES ") + values.join(u','));
    }
    QStringList out;
    for (const Row& r : m_db.query(QStringLiteral("SELECT DISTINCT name FROM vrem WHERE name <> \"\" ORDER BY name")))
        out << r.text(0);
    return out;
}

QHash<qint64, QString> InteractionChecker::effects(const std::vector<qint64>& ids) {
    QHash<qint64, QString> out;
    if (ids.empty()) return out;
    QStringList idTexts;
    for (qint64 id : ids) idTexts << QString::number(id);
    const bool local = inProcessDecoding();
    const ResultSet rs = m_db.query(
        (local ? QStringLiteral("SELECT id, effect") : bindSql(QStringLiteral("SELECT id, DECODE(effect, ?)"), {m_key})) +
        QStringLiteral(" FROM vzaumod2 WHERE id IN (") + idTexts.join(u',') + u')');
    for (const Row& r : rs) out.insert(r.integer(0), local ? cp1251::decode(m_crypt->decode(r.bytes(1))) : r.text(1));
    return out;
}

QStringList InteractionChecker::calculate(const QStringList& list) {
    const Index& ix = index();
    const size_t n = size_t(list.size());
    std::vector<QByteArray> raw;
    for (const QString& e : list) raw.push_back(cp1251::encode(e));

    // Which entries each value contains: one pass over all values per entry.
    const size_t words = std::max<size_t>((n + 63) / 64, 1);
    std::vector<quint64> masks(ix.pool.size() * words);
    for (size_t j = 0; j < n; ++j)
        ix.all.forEachContaining(raw[j], [&](int id) { masks[size_t(id) * words + j / 64] |= quint64(1) << (j % 64); });
    auto contains = [&](int id, size_t j) { return masks[size_t(id) * words + j / 64] >> (j % 64) & 1; };

    // Pairs: for entry i, walk the rows whose mnn1 contains it in stored order; each row
    // settles every later entry j that its mnn2 contains and that has no row yet.
    struct Found {
        size_t i, j;
        int pos;
    };
    std::vector<Found> found;
    std::vector<int> firstFor(n);
    std::vector<int> positions;
    for (size_t i = 0; i + 1 < n; ++i) {
        positions.clear();
        for (int id : ix.mnn1Ids)
            if (contains(id, i)) positions.insert(positions.end(), ix.byMnn1[size_t(id)].begin(), ix.byMnn1[size_t(id)].end());
        std::sort(positions.begin(), positions.end());
        std::fill(firstFor.begin(), firstFor.end(), -1);
        size_t open = n - 1 - i;
        for (int pos : positions) {
            const int mnn2 = ix.rows[size_t(pos)].mnn2;
            for (size_t j = i + 1; j < n; ++j)
                if (firstFor[j] < 0 && contains(mnn2, j)) {
                    firstFor[j] = pos;
                    --open;
                }
            if (open == 0) break;
        }
        for (size_t j = i + 1; j < n; ++j)
            if (firstFor[j] >= 0) found.push_back({i, j, firstFor[j]});
    }

    // Notes: the first note row whose mnn1 begins with the entry.
    std::vector<int> notes(n, -1);
    for (size_t e = 0; e < n && ix.note >= 0; ++e)
        for (int id : ix.mnn1Ids) {
            if (!contains(id, e) || !ix.pool[size_t(id)].startsWith(raw[e])) continue;
            for (int pos : ix.byMnn1[size_t(id)])
                if (ix.rows[size_t(pos)].pole4 == ix.note) {
                    if (notes[e] < 0 || pos < notes[e]) notes[e] = pos;
                    break;
                }
        }

    std::vector<qint64> ids;
    for (const Found& f : found) ids.push_back(ix.rows[size_t(f.pos)].id);
    for (int pos : notes)
        if (pos >= 0) ids.push_back(ix.rows[size_t(pos)].id);
    const QHash<qint64, QString> effect = effects(ids);

    QStringList lines;
    for (const Found& f : found) {
        const Index::Rec& r = ix.rows[size_t(f.pos)];
        lines << QStringLiteral("- ") + ix.text(r.mnn1) + QStringLiteral(" + ") + ix.text(r.mnn2) +
                     QStringLiteral(" => ") + effect.value(r.id);
    }
    for (int pos : notes)
        if (pos >= 0) lines << QString() << NotePrefix + effect.value(ix.rows[size_t(pos)].id);
    lines += p450Lines(ix, list);
    return lines;
}

QStringList InteractionChecker::p450Lines(const Index& ix, const QStringList& list) {
    using Source = Index::P450;
    struct Working {
        const Source* src;
        QString ls;
        QString koment = QStringLiteral(" ");
        bool flagged = false;
    };
    std::vector<Working> rows;
    for (const QString& entry : list) {
        const QString lower = entry.toLower();
        for (const Source& s : ix.p450)
            if (s.ls.toLower() == lower) rows.push_back({&s, lower});
    }
    // Every isoenzyme a drug inhibits (induces) raises (lowers) the level of each other drug
    // that it metabolises; the isoenzyme list ends at its first empty piece.
    auto pass = [&](QString Source::*field, const QString& effectText, const QString& action) {
        for (const Working& actor : rows) {
            const QString& isoList = actor.src->*field;
            if (isoList == QStringLiteral("-")) continue;
            for (const QString& piece : isoList.split(u',')) {
                const QString iso = trim_sql(piece);
                if (iso.isEmpty()) break;
                for (Working& other : rows) {
                    if (other.ls == actor.ls || !other.src->metabol.contains(iso, Qt::CaseInsensitive)) continue;
                    other.flagged = true;
                    other.koment += effectText + QStringLiteral(" (") + action + QStringLiteral(" изофермента ") + iso +
                                    QStringLiteral(" препаратом ") + actor.ls + QStringLiteral("); ");
                }
            }
        }
    };
    pass(&Source::inhibitor, QStringLiteral("повышение концентрации"), QStringLiteral("ингибирование"));
    pass(&Source::inductor, QStringLiteral("понижение концентрации"), QStringLiteral("индуцирование"));

    m_db.exec(workingTableStatement(m_db, kP450Table));
    m_db.exec(QStringLiteral("DELETE FROM p450_v"));
    if (!rows.empty()) {
        QStringList values;
        for (const Working& w : rows)
            values << bindSql(QStringLiteral("(?, ?, ?, ?, ?, ?)"),
                              {w.ls, w.src->metabol, w.src->inhibitor, w.src->inductor, w.koment,
                               w.flagged ? QStringLiteral("1") : QStringLiteral("0")});
        m_db.exec(QStringLiteral("INSERT INTO p450_v (LS, metabol, inhibitor, inductor, koment, koment1_0) VALUES ") +
                  values.join(u','));
    }

    QStringList lines;
    auto heading = [&](const QString& title) { lines << QStringLiteral(" ") << DashedLine << title << DashedLine; };
    const bool any = std::any_of(rows.begin(), rows.end(), [](const Working& w) { return w.flagged; });
    if (any) {
        heading(P450Title);
        for (const Working& w : rows) {
            if (!w.flagged) continue;
            lines << w.ls;
            const QStringList pieces = w.koment.split(u';');
            for (qsizetype p = 0; p + 1 < pieces.size(); ++p) lines << QStringLiteral("        -") + pieces[p];
        }
    }
    const bool anyNote =
        std::any_of(rows.begin(), rows.end(), [](const Working& w) { return w.flagged && w.src->inf == u'1'; });
    if (anyNote) {
        heading(P450NotesTitle);
        for (const Working& w : rows)
            if (w.flagged && w.src->inf == u'1') lines << w.src->ls + QStringLiteral(":   ") + w.src->infText;
    }
    return lines;
}

QStringList InteractionChecker::pairLinesByQueries(const QStringList& list) {
    const QString& k = m_key;
    QStringList lines;
    for (qsizetype i = 0; i < list.size(); ++i)
        for (qsizetype j = i + 1; j < list.size(); ++j) {
            const ResultSet rs = m_db.query(
                QStringLiteral("SELECT DECODE(mnn1, ?), DECODE(mnn2, ?), DECODE(effect, ?) FROM vzaumod2 "
                               "WHERE INSTR(DECODE(mnn1, ?), ?) > 0 AND INSTR(DECODE(mnn2, ?), ?) > 0 LIMIT 1"),
                {k, k, k, k, list[i], k, list[j]});
            if (!rs.isEmpty())
                lines << QStringLiteral("- ") + rs[0].text(0) + QStringLiteral(" + ") + rs[0].text(1) +
                             QStringLiteral(" => ") + rs[0].text(2);
        }
    return lines;
}

} // namespace medorin::interactions

#include "icdindex.h"

#include "db/bytecollation.h"
#include "db/cp1251.h"
#include "db/db.h"

#include <algorithm>
#include <cstring>

namespace medorin {

bool IcdIndex::ready() {
    const ResultSet sum = m_db.query(QStringLiteral("CHECKSUM TABLE mkb_list QUICK"));
    const QString checksum = sum.isEmpty() || sum[0].isNull(1) ? QString() : sum[0].text(1);
    if (checksum.isEmpty()) {
        m_loaded = false;
        return false;
    }
    if (m_loaded && checksum == m_checksum) return true;

    const auto name = ByteCollation::ofColumn(m_db, "mkb_list", "ILLNAME");
    const auto code = ByteCollation::ofColumn(m_db, "mkb_list", "MKB");
    if (!name || !code) return m_loaded = false;
    m_name = *name;
    m_code = *code;
    std::vector<IcdIndexRow> rows;
    std::vector<Keys> keys;
    rows.reserve(16384);
    keys.reserve(16384);
    m_db.stream(QStringLiteral("SELECT MKB, ILLNAME, MKB_1, MKB_2 FROM mkb_list"),
                [&](const char* const* cells, const unsigned long* lengths, unsigned) {
                    auto text = [&](int i) { return cells[i] ? cp1251::decode(cells[i], qsizetype(lengths[i])) : QString(); };
                    rows.push_back({text(0), text(1), text(2), text(3)});
                    Keys k;
                    k.codeNull = !cells[0];
                    k.nameNull = !cells[1];
                    if (cells[0]) {
                        k.codeRaw = QByteArray(cells[0], qsizetype(lengths[0]));
                        k.code = code->mapped(k.codeRaw);
                    }
                    if (cells[1]) k.name = name->mapped(QByteArrayView(cells[1], qsizetype(lengths[1])));
                    keys.push_back(std::move(k));
                });
    m_rows = std::move(rows);
    m_keys = std::move(keys);
    m_checksum = checksum;
    return m_loaded = true;
}

std::optional<QByteArray> IcdIndex::mappedText(const QString& text, bool forName) const {
    if (!cp1251::canEncode(text)) return std::nullopt;
    return (forName ? m_name : m_code).mapped(cp1251::encode(text));
}

std::optional<std::vector<int>> IcdIndex::nameContaining(const QString& text) const {
    const auto needle = mappedText(text, true);
    if (!needle) return std::nullopt;
    std::vector<int> out;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        const Keys& k = m_keys[i];
        if (k.nameNull) continue;
        if (needle->isEmpty() ||
            memmem(k.name.constData(), size_t(k.name.size()), needle->constData(), size_t(needle->size())))
            out.push_back(int(i));
    }
    return out;
}

std::optional<std::vector<int>> IcdIndex::nameBeginning(const QString& text) const {
    const auto prefix = mappedText(text, true);
    if (!prefix) return std::nullopt;
    std::vector<int> out;
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (!m_keys[i].nameNull && m_keys[i].name.startsWith(*prefix)) out.push_back(int(i));
    return out;
}

std::optional<std::vector<int>> IcdIndex::codeBeginning(const QString& text) const {
    const auto prefix = mappedText(text, false);
    if (!prefix) return std::nullopt;
    std::vector<int> out;
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (!m_keys[i].codeNull && m_keys[i].code.startsWith(*prefix)) out.push_back(int(i));
    // A typed prefix is a range of the key on MKB, which the server reads in the key's order
    // (equal codes in stored order); "%" alone is a full scan.
    if (!prefix->isEmpty())
        std::stable_sort(out.begin(), out.end(),
                         [&](int a, int b) { return m_code.compare(m_keys[size_t(a)].codeRaw, m_keys[size_t(b)].codeRaw) < 0; });
    return out;
}

std::optional<std::vector<int>> IcdIndex::codeLeftEquals(const QString& text) const {
    if (!mappedText(text, false)) return std::nullopt;
    const QByteArray typed = cp1251::encode(text);
    std::vector<int> out;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        const Keys& k = m_keys[i];
        if (!k.codeNull && m_code.compare(QByteArrayView(k.codeRaw).first(std::min(k.codeRaw.size(), typed.size())), typed) == 0)
            out.push_back(int(i));
    }
    return out;
}

} // namespace medorin

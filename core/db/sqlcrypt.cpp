#include "db/sqlcrypt.h"

#include "db/cp1251.h"
#include "db/db.h"
#include "db/sqltext.h"

namespace medorin {

namespace {
constexpr std::uint64_t kMaxValue = 0x3FFFFFFFULL;
}

double SqlCrypt::Random::next() {
    seed1 = (seed1 * 3 + seed2) % kMaxValue;
    seed2 = (seed1 + seed2 + 33) % kMaxValue;
    return double(seed1) / double(kMaxValue);
}

SqlCrypt::SqlCrypt(const QString& key) : m_key(key) {
    // The server's hash of the key: two 31-bit numbers seeding its generator.
    std::uint64_t nr = 1345345333ULL, add = 7, nr2 = 0x12345671ULL;
    for (const char c : cp1251::encode(key)) {
        if (c == ' ' || c == '\t') continue;
        const std::uint64_t tmp = static_cast<unsigned char>(c);
        nr ^= (((nr & 63) + add) * tmp) + (nr << 8);
        nr2 += (nr2 << 8) ^ nr;
        add += tmp;
    }
    const std::uint64_t mask = (std::uint64_t(1) << 31) - 1;
    Random r{(nr & mask) % kMaxValue, (nr2 & mask) % kMaxValue};
    // A key-driven shuffle of the 256 byte values and its inverse.
    for (int i = 0; i < 256; ++i) m_decode[size_t(i)] = static_cast<unsigned char>(i);
    for (int i = 0; i < 256; ++i) {
        const auto at = size_t(unsigned(r.next() * 255.0));
        std::swap(m_decode[at], m_decode[size_t(i)]);
    }
    for (int i = 0; i < 256; ++i) m_encode[m_decode[size_t(i)]] = static_cast<unsigned char>(i);
    m_start = r;
}

QByteArray SqlCrypt::decode(QByteArrayView stored) const {
    QByteArray out(stored.size(), Qt::Uninitialized);
    Random r = m_start;
    unsigned shift = 0;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        shift ^= unsigned(r.next() * 255.0);
        const unsigned char plain = m_decode[(static_cast<unsigned char>(stored[i]) ^ shift) & 0xFF];
        out[i] = char(plain);
        shift ^= plain;
    }
    return out;
}

QByteArray SqlCrypt::encode(QByteArrayView plain) const {
    QByteArray out(plain.size(), Qt::Uninitialized);
    Random r = m_start;
    unsigned shift = 0;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        shift ^= unsigned(r.next() * 255.0);
        const auto byte = static_cast<unsigned char>(plain[i]);
        out[i] = char((m_encode[byte] ^ shift) & 0xFF);
        shift ^= byte;
    }
    return out;
}

bool SqlCrypt::agreesWith(Db& db) const {
    QByteArray probe;
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b) probe += char((b * 37 + round * 101) & 0xFF);
    // The probe goes as a hexadecimal literal: binary, never text to escape.
    const ResultSet rs = db.query(QStringLiteral("SELECT DECODE(0x") + QLatin1String(probe.toHex()) +
                                  bindSql(QStringLiteral(", ?)"), {m_key}));
    return !rs.isEmpty() && rs[0].bytes(0) == decode(probe);
}

} // namespace medorin

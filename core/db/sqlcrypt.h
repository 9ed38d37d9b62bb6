#pragma once
// The server's ENCODE()/DECODE() done in this process: a byte-for-byte equal transform, so that
// reference tables stored ENCODE()d can be read once as raw bytes and decoded here instead of
// one DECODE() call per cell. The key is hashed as the server hashes it (blanks and tabs skipped),
// from its cp1251 bytes as the connection sends them.
//
//   SqlCrypt crypt(key);
//   if (crypt.agreesWith(db)) text = crypt.decode(raw);   // else ask the server
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>

namespace medorin {

class Db;

class SqlCrypt {
public:
    explicit SqlCrypt(const QString& key);
    QByteArray decode(QByteArrayView stored) const;
    QByteArray encode(QByteArrayView plain) const;
    // Whether the server's DECODE() gives what decode() gives for a probe covering every byte
    // value: a server whose transform differed would make the in-process reading wrong.
    bool agreesWith(Db& db) const;

private:
    struct Random {
        std::uint64_t seed1, seed2;
        double next();
    };
    Random m_start{};
    std::array<unsigned char, 256> m_decode{}, m_encode{};
    QString m_key;
};

} // namespace medorin

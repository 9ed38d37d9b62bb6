#pragma once
// The items of the ABC analysis by the key cells of their lines, byte for byte: each of 10^6 lines
// is looked up once, so this is the analysis's hot loop.
//
//   SpellingTable table(2);                          // two key cells a line
//   const std::uint64_t h = SpellingTable::hashOf(cells, 2);
//   std::uint32_t entry;
//   if (table.find(cells, h, &entry) == SpellingTable::kNone) table.insert(cells, h, newItem, &entry);
//   table.add(entry, amount);                        // false when the sum would overflow
//   table.forEach([](std::uint32_t item, __int128 sum) {…});
#include "db/db.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace medorin::abcven {

// A 64-bit hash of key cells, eight bytes at a time: each line's key is hashed once, so this is
// the hot loop of the analysis.
class KeyHash {
public:
    void add(const char* p, size_t n) {
        mix(n);
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            mix(w);
        }
        if (n > 0) {
            std::uint64_t w = 0;
            std::memcpy(&w, p, n);
            mix(w);
        }
    }
    std::uint64_t value() const { return m_h ^ (m_h >> 31); }

private:
    void mix(std::uint64_t w) {
        m_h = (m_h ^ w) * 0x9E3779B97F4A7C15ull;
        m_h ^= m_h >> 29;
    }
    std::uint64_t m_h = 0x243F6A8885A308D3ull;
};

// The key cells of a line byte for byte (NULL as empty: both are the same item) → their item.
// Open addressing over one arena of the spellings seen, each with its hash, item and running sum;
// a slot is eight bytes (the hash's high half and the arena offset), so the slots of 10^5
// spellings stay in the cache and a line of a known spelling costs one hash, one probe and one
// comparison. The sum sits beside the key it was compared with: adding to a separate array by
// item cost another cache miss a line.
class SpellingTable {
public:
    static constexpr std::uint32_t kNone = ~0u;

    explicit SpellingTable(int keys) : m_keys(keys), m_slots(1u << 12) {}

    using Sum = __int128;

    // The item of a spelling; `entry`, when given, receives where its sum is kept.
    std::uint32_t find(const Db::Cell* cells, std::uint64_t hash, std::uint32_t* entry = nullptr) const {
        const std::uint32_t tag = std::uint32_t(hash >> 32);
        for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot& s = m_slots[i];
            if (s.at == kNone) return kNone;
            if (s.tag == tag) {
                const char* p = m_arena.data() + s.at;
                if (same(p + kHead, cells)) {
                    std::uint32_t item;
                    std::memcpy(&item, p + sizeof hash, sizeof item);
                    if (entry) *entry = s.at;
                    return item;
                }
            }
        }
    }
    // Nothing when the arena would pass the offsets' range. The new spelling's sum is zero.
    bool insert(const Db::Cell* cells, std::uint64_t hash, std::uint32_t item, std::uint32_t* entry = nullptr) {
        if ((m_count + 1) * 2 > m_slots.size()) grow();
        const size_t at = m_arena.size();
        if (at >= kNone - 4096) return false;
        const Sum zero = 0;
        m_arena.append(reinterpret_cast<const char*>(&hash), sizeof hash);
        m_arena.append(reinterpret_cast<const char*>(&item), sizeof item);
        m_arena.append(reinterpret_cast<const char*>(&zero), sizeof zero);
        if (entry) *entry = std::uint32_t(at);
        for (int k = 0; k < m_keys; ++k) {
            const std::uint32_t n = cells[k].null ? 0 : std::uint32_t(cells[k].length);
            m_arena.append(reinterpret_cast<const char*>(&n), sizeof n);
            m_arena.append(cells[k].text, n);
        }
        place({std::uint32_t(hash >> 32), std::uint32_t(at)}, hash);
        ++m_count;
        return true;
    }
    // Adds to the sum of the spelling at `entry`; false (the sum unchanged) when it would overflow.
    bool add(std::uint32_t entry, Sum amount) {
        char* p = m_arena.data() + entry + kSumAt;
        Sum sum;
        std::memcpy(&sum, p, sizeof sum);
        if (__builtin_add_overflow(sum, amount, &sum)) return false;
        std::memcpy(p, &sum, sizeof sum);
        return true;
    }
    // f(item, sum) for every spelling, in the order they were inserted.
    template <typename F>
    void forEach(F&& f) const {
        for (size_t at = 0; at < m_arena.size();) {
            const char* p = m_arena.data() + at;
            std::uint32_t item;
            Sum sum;
            std::memcpy(&item, p + sizeof(std::uint64_t), sizeof item);
            std::memcpy(&sum, p + kSumAt, sizeof sum);
            f(item, sum);
            at += kHead;
            for (int k = 0; k < m_keys; ++k) {
                std::uint32_t n;
                std::memcpy(&n, m_arena.data() + at, sizeof n);
                at += sizeof n + n;
            }
        }
    }
    static std::uint64_t hashOf(const Db::Cell* cells, int keys) {
        KeyHash h;
        for (int k = 0; k < keys; ++k) h.add(cells[k].text, cells[k].null ? 0 : cells[k].length);
        return h.value();
    }

private:
    // A spelling in the arena: its hash, its item, its sum, then each cell as its length and bytes.
    static constexpr size_t kSumAt = sizeof(std::uint64_t) + sizeof(std::uint32_t);
    static constexpr size_t kHead = kSumAt + sizeof(Sum);
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t at = kNone;
    };
    bool same(const char* p, const Db::Cell* cells) const {
        for (int k = 0; k < m_keys; ++k) {
            std::uint32_t n;
            std::memcpy(&n, p, sizeof n);
            p += sizeof n;
            if (n != (cells[k].null ? 0 : cells[k].length) || (n && std::memcmp(p, cells[k].text, n) != 0)) return false;
            p += n;
        }
        return true;
    }
    void place(const Slot& slot, std::uint64_t hash) {
        size_t i = hash & (m_slots.size() - 1);
        while (m_slots[i].at != kNone) i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = slot;
    }
    void grow() {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        for (const Slot& s : old)
            if (s.at != kNone) {
                std::uint64_t hash;
                std::memcpy(&hash, m_arena.data() + s.at, sizeof hash);
                place(s, hash);
            }
    }
    int m_keys;
    std::vector<Slot> m_slots;
    std::string m_arena;
    size_t m_count = 0;
};

} // namespace medorin::abcven

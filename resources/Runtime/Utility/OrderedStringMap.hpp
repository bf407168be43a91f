#pragma once
// A map keyed by text that enumerates in insertion order, with the key comparison chosen
// at construction: ordinal (exact) or ordinal ignoring case. Setting an existing key keeps
// its place and its first spelling. Entries have stable addresses; removal is rare and
// costs a rebuild of the index. Each addition hashes its key once.
//
// The map owns its key texts, packed into a few blocks that never move (no allocation per
// key); entries hold views of them, valid as long as the entry (a moved map keeps them).
// A reader that holds its keys in one text of its own can hand that text to the map
// (KeepText) and add views of it without a copy (AddKept).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Text/StringCompare.hpp"

namespace Qvn::ResourceManagement {

// The exact-text hash of the index: sixteen bytes a step in two independent lanes (manifests
// hash hundreds of thousands of paths on load), the last bytes as one word that may overlap
// the ones before, then a final mix; only its use inside the map depends on it.
inline size_t HashTextBytes(std::string_view s) noexcept {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    constexpr uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;
    const char* p = s.data();
    size_t n = s.size();
    uint64_t a = static_cast<uint64_t>(n) * kMul;
    uint64_t b = kMul2;
    auto word = [](const char* at) {
        uint64_t w;
        std::memcpy(&w, at, 8);
        return w;
    };
    auto step = [](uint64_t& h, uint64_t w, uint64_t mul) {
        h = (h ^ w) * mul;
        h ^= h >> 32;
    };
    for (; n >= 16; p += 16, n -= 16) {
        step(a, word(p), kMul);
        step(b, word(p + 8), kMul2);
    }
    if (n >= 8) {
        step(a, word(p), kMul);
        if (n > 8) step(b, word(p + n - 8), kMul2);
    } else if (n > 0) {
        if (s.size() >= 8) {
            step(b, word(p + n - 8), kMul2);
        } else {
            uint64_t w = 0;
            std::memcpy(&w, p, n);
            step(b, w, kMul2);
        }
    }
    uint64_t h = a ^ ((b << 31) | (b >> 33));
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<size_t>(h);
}

struct TextKeyHash {
    bool ignoreCase = false;
    size_t operator()(std::string_view s) const noexcept {
        return ignoreCase ? Engine::HashOrdinalIgnoreCase(s) : HashTextBytes(s);
    }
};
struct TextKeyEquals {
    bool ignoreCase = false;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return ignoreCase ? Engine::EqualsOrdinalIgnoreCase(a, b) : a == b;
    }
};

// What the text-keyed maps' indexes share: slots for n entries (a power of two, at most three
// quarters full), an early fetch of a slot, and the refusal of an equal key.
inline size_t IndexSlotsFor(size_t n) {
    size_t slots = 16;
    while (slots / 4 * 3 < n) slots *= 2;
    return slots;
}
inline void PrefetchSlot(const void* slot) {
#if defined(__x86_64__)
    // As an asm statement: the compiler drops a builtin prefetch in a loop it deems pure.
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(slot)));
#else
    __builtin_prefetch(slot);
#endif
}
[[noreturn]] inline void ThrowDuplicateKey(std::string_view key) {
    throw std::invalid_argument("An item with the same key has already been added. Key: " + std::string(key));
}

// Texts copied into blocks that grow geometrically up to a cap; a stored text never moves.
class TextBlocks {
public:
    TextBlocks() = default;
    TextBlocks(TextBlocks&& other) noexcept { Swap(other); }
    TextBlocks& operator=(TextBlocks&& other) noexcept {
        Swap(other);
        return *this;
    }

    std::string_view Store(std::string_view text) {
        if (text.empty()) return {};
        if (text.size() > m_left) Grow(text.size());
        char* at = m_next;
        std::copy(text.begin(), text.end(), at);
        m_next += text.size();
        m_left -= text.size();
        return {at, text.size()};
    }
    bool Empty() const { return m_blocks.empty(); }
    void Clear() {
        m_blocks.clear();
        m_next = nullptr;
        m_left = 0;
        m_nextBlock = kFirstBlock;
    }
    void Swap(TextBlocks& other) noexcept {
        m_blocks.swap(other.m_blocks);
        std::swap(m_next, other.m_next);
        std::swap(m_left, other.m_left);
        std::swap(m_nextBlock, other.m_nextBlock);
    }

private:
    static constexpr size_t kFirstBlock = 256;
    static constexpr size_t kMaxBlock = 64u << 10;

    void Grow(size_t need) {
        const size_t size = std::max(need, m_nextBlock);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_next = m_blocks.back().get();
        m_left = size;
        m_nextBlock = std::min(kMaxBlock, std::max(m_nextBlock, size) * 2);
    }

    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    size_t m_left = 0;
    size_t m_nextBlock = kFirstBlock;
};

template <class V>
class OrderedStringMap {
public:
    using Entry = std::pair<const std::string_view, V>;

    explicit OrderedStringMap(bool ignoreCase = false)
        : m_hash{ignoreCase}, m_equals{ignoreCase}, m_ignoreCase(ignoreCase) {}
    OrderedStringMap(const OrderedStringMap& other) : OrderedStringMap(other.m_ignoreCase) {
        Reserve(other.size());
        for (const auto& [k, v] : other) Set(k, v);
    }
    OrderedStringMap& operator=(const OrderedStringMap& other) {
        if (this != &other) {
            OrderedStringMap copy(other);
            Swap(copy);
        }
        return *this;
    }
    OrderedStringMap(OrderedStringMap&& other) noexcept : OrderedStringMap(other.m_ignoreCase) {
        Swap(other);
    }
    OrderedStringMap& operator=(OrderedStringMap&& other) noexcept {
        Swap(other);
        return *this;
    }

    bool IgnoreCase() const { return m_ignoreCase; }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // Sizes the index for n entries, so that adding up to n never rebuilds it.
    void Reserve(size_t n) {
        if (SlotsFor(n) > m_slots.size()) Rebuild(SlotsFor(n));
    }

    const V* Find(std::string_view key) const {
        const size_t pos = PositionOf(key);
        return pos == kNone ? nullptr : &m_entries[pos].second;
    }
    V* Find(std::string_view key) {
        const size_t pos = PositionOf(key);
        return pos == kNone ? nullptr : &m_entries[pos].second;
    }
    // The stored spelling of a key, or nothing.
    const std::string_view* FindKey(std::string_view key) const {
        const size_t pos = PositionOf(key);
        return pos == kNone ? nullptr : &m_entries[pos].first;
    }
    bool Contains(std::string_view key) const { return PositionOf(key) != kNone; }

    // False when an equal key is present (the map is unchanged).
    bool TryAdd(std::string_view key, V value) {
        const Probe probe = Look(key);
        if (probe.pos != kNone) return false;
        Append(probe, key, std::move(value));
        return true;
    }
    // Throws std::invalid_argument on an equal key, as a dictionary's Add.
    void Add(std::string_view key, V value) { Add(key, HashOf(key), std::move(value)); }

    // For readers that add many keys in a row: hash a few keys ahead, fetch their index
    // slots early, then add each with its hash (which must be HashOf(key)).
    size_t HashOf(std::string_view key) const { return m_hash(key); }
    void Prefetch(size_t hash) const {
        if (m_slots.empty()) return;
        PrefetchSlot(&m_slots[hash & (m_slots.size() - 1)]);
    }
    void Add(std::string_view key, size_t hash, V value) {
        const Probe probe = Look(key, hash);
        if (probe.pos != kNone) Duplicate(key);
        Append(probe, key, std::move(value));
    }
    // The map keeps `text` alive for as long as it holds keys that view it.
    void KeepText(std::shared_ptr<const void> text) {
        if (std::find(m_kept.begin(), m_kept.end(), text) == m_kept.end()) m_kept.push_back(std::move(text));
    }
    const std::vector<std::shared_ptr<const void>>& KeptTexts() const { return m_kept; }
    // Whether every key views a kept text (none was copied in).
    bool OnlyKeptKeys() const { return m_keys.Empty(); }
    // Every entry of `from` added (Add's rules), keys viewing the same kept texts when all of
    // them do, else copied.
    template <class W>
    void AddAll(const OrderedStringMap<W>& from) {
        Reserve(size() + from.size());
        const bool kept = from.OnlyKeptKeys();
        if (kept)
            for (const auto& text : from.KeptTexts()) KeepText(text);
        // In batches: the keys' index slots are fetched while the batch is hashed.
        constexpr size_t kBatch = 16;
        size_t hashes[kBatch];
        const auto last = from.end();
        for (auto it = from.begin(); it != last;) {
            auto batch = it;
            size_t n = 0;
            for (; n < kBatch && it != last; ++n, ++it) {
                hashes[n] = HashOf(it->first);
                Prefetch(hashes[n]);
            }
            for (size_t k = 0; k < n; ++k, ++batch) {
                if (kept)
                    AddKept(batch->first, hashes[k], batch->second);
                else
                    Add(batch->first, hashes[k], batch->second);
            }
        }
    }
    // Add with a key that views a kept text: the entry keeps the view itself.
    void AddKept(std::string_view key, size_t hash, V value) {
        const Probe probe = Look(key, hash);
        if (probe.pos != kNone) Duplicate(key);
        Append(probe, key, std::move(value), false);
    }
    // Replaces the value of an equal key in place, or appends.
    V& Set(std::string_view key, V value) {
        const Probe probe = Look(key);
        if (probe.pos != kNone) return m_entries[probe.pos].second = std::move(value);
        return Append(probe, key, std::move(value));
    }
    // The kept keys move to fresh blocks, so removals leave no dead text behind.
    bool Remove(std::string_view key) {
        const size_t pos = PositionOf(key);
        if (pos == kNone) return false;
        std::deque<Entry> kept;
        TextBlocks keys;
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (i != pos) kept.emplace_back(keys.Store(m_entries[i].first), std::move(m_entries[i].second));
        m_entries.swap(kept);
        m_keys.Swap(keys);
        m_kept.clear();
        Rebuild(m_slots.size());
        return true;
    }
    void Clear() {
        m_entries.clear();
        m_keys.Clear();
        m_kept.clear();
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
    }

    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    // The index: open addressing with linear probing over a power-of-two array, filled to at
    // most three quarters. A slot holds its entry's position plus one (0: empty) and the
    // upper half of the key's hash, so that most probes compare no text.
    struct Slot {
        uint32_t pos1 = 0;
        uint32_t tag = 0;
    };
    struct Probe {
        size_t pos;   // the equal entry's position, or kNone
        size_t slot;  // else the empty slot where the key would go (kNone: index empty)
        size_t hash;
    };
    static constexpr size_t kNone = static_cast<size_t>(-1);

    static size_t SlotsFor(size_t n) { return IndexSlotsFor(n); }
    static uint32_t TagOf(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }

    Probe Look(std::string_view key) const { return Look(key, m_hash(key)); }
    Probe Look(std::string_view key, size_t hash) const {
        if (m_slots.empty()) return {kNone, kNone, hash};
        const size_t mask = m_slots.size() - 1;
        const uint32_t tag = TagOf(hash);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.pos1 == 0) return {kNone, i, hash};
            if (slot.tag == tag && m_equals(m_entries[slot.pos1 - 1].first, key))
                return {slot.pos1 - 1, i, hash};
        }
    }
    size_t PositionOf(std::string_view key) const { return Look(key).pos; }

    [[noreturn]] static void Duplicate(std::string_view key) { ThrowDuplicateKey(key); }
    V& Append(const Probe& probe, std::string_view key, V value, bool copyKey = true) {
        if (m_entries.size() >= std::numeric_limits<uint32_t>::max() - 1)
            throw std::length_error("OrderedStringMap is full");
        size_t slot = probe.slot;
        if (slot == kNone || (m_entries.size() + 1) > m_slots.size() / 4 * 3) {
            Rebuild(SlotsFor(m_entries.size() + 1));
            slot = FreeSlot(probe.hash);
        }
        m_entries.emplace_back(copyKey ? m_keys.Store(key) : key, std::move(value));
        m_slots[slot] = Slot{static_cast<uint32_t>(m_entries.size()), TagOf(probe.hash)};
        return m_entries.back().second;
    }
    size_t FreeSlot(size_t hash) const {
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        while (m_slots[i].pos1 != 0) i = (i + 1) & mask;
        return i;
    }
    // A fresh index of `slots` slots (at least enough for every entry) over the entries.
    void Rebuild(size_t slots) {
        slots = std::max(slots, SlotsFor(m_entries.size()));
        m_slots.assign(slots, Slot{});
        for (size_t pos = 0; pos < m_entries.size(); ++pos) {
            const size_t hash = m_hash(m_entries[pos].first);
            m_slots[FreeSlot(hash)] = Slot{static_cast<uint32_t>(pos + 1), TagOf(hash)};
        }
    }
    void Swap(OrderedStringMap& other) noexcept {
        m_entries.swap(other.m_entries);
        m_slots.swap(other.m_slots);
        m_keys.Swap(other.m_keys);
        m_kept.swap(other.m_kept);
        std::swap(m_hash, other.m_hash);
        std::swap(m_equals, other.m_equals);
        std::swap(m_ignoreCase, other.m_ignoreCase);
    }

    std::deque<Entry> m_entries;  // insertion order; addresses stable
    std::vector<Slot> m_slots;
    TextBlocks m_keys;
    std::vector<std::shared_ptr<const void>> m_kept;  // texts that AddKept keys view
    TextKeyHash m_hash;
    TextKeyEquals m_equals;
    bool m_ignoreCase;
};

}  // namespace Qvn::ResourceManagement

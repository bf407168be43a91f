#pragma once
// A text-keyed map for very many keys that share few values (a manifest's asset paths, each
// naming one of a few bundles): 12 bytes an entry and 4 an index slot, with no node and no
// pointer per key. Keys are 32-bit references into a TextArena and values sit once in a
// table, so an entry is (key reference, key length, value index); the slot carries hash bits.
//
// Otherwise it behaves as OrderedStringMap: insertion order, the key comparison chosen at
// construction, Set keeps the place and the first spelling, Add refuses an equal key with
// the same message. Values are read-only through the map (they may be shared by keys);
// Set replaces a key's value. Removal is rare and costs a rebuild of the index.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "resources/Runtime/Utility/OrderedStringMap.hpp"

namespace Qvn::ResourceManagement {

// Append-only texts addressed by 32-bit references: a reference's upper bits pick a segment
// of at most 64 KiB, its lower bits the offset in it; a longer text takes a run of segments
// in one block. A stored text never moves. Up to 4 GiB of text.
class TextArena {
public:
    using Ref = uint32_t;

    Ref Store(std::string_view text) {
        if (text.empty()) return 0;
        if (text.size() > m_left) Grow(text.size());
        const Ref ref = m_nextRef;
        std::memcpy(m_next, text.data(), text.size());
        m_next += text.size();
        m_left -= text.size();
        m_nextRef += static_cast<Ref>(text.size());
        return ref;
    }
    std::string_view View(Ref ref, uint32_t length) const {
        if (length == 0) return {};
        return {m_bases[ref >> kSegmentBits] + (ref & kOffsetMask), length};
    }

private:
    static constexpr unsigned kSegmentBits = 16;
    static constexpr size_t kSegment = size_t{1} << kSegmentBits;
    static constexpr Ref kOffsetMask = static_cast<Ref>(kSegment - 1);
    static constexpr size_t kFirstBlock = 256;

    void Grow(size_t need) {
        const size_t size = std::max(need, m_nextBlock);
        const size_t segments = (size + kSegment - 1) / kSegment;
        if (m_bases.size() + segments > (size_t{1} << (32 - kSegmentBits)))
            throw std::length_error("TextArena is full");
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        char* block = m_blocks.back().get();
        m_nextRef = static_cast<Ref>(m_bases.size() << kSegmentBits);
        for (size_t i = 0; i < segments; ++i) m_bases.push_back(block + i * kSegment);
        m_next = block;
        m_left = size;
        m_nextBlock = std::min(kSegment, size * 2);
    }

    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<const char*> m_bases;  // per segment
    char* m_next = nullptr;
    size_t m_left = 0;
    Ref m_nextRef = 0;
    size_t m_nextBlock = kFirstBlock;
};

template <class V>
class CompactStringMap {
    struct Entry {
        TextArena::Ref key;
        uint32_t length;
        uint32_t value;
    };

public:
    using ValueIndex = uint32_t;

    // Yields (key, value) pairs by value; the key views the map's text.
    class Iterator {
    public:
        using value_type = std::pair<std::string_view, const V&>;
        using difference_type = std::ptrdiff_t;
        struct Arrow {
            value_type pair;
            const value_type* operator->() const { return &pair; }
        };

        Iterator() = default;
        Iterator(const CompactStringMap* map, const Entry* at) : m_map(map), m_at(at) {}
        value_type operator*() const { return {m_map->KeyOf(*m_at), m_map->m_values[m_at->value]}; }
        Arrow operator->() const { return {**this}; }
        Iterator& operator++() {
            ++m_at;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++m_at;
            return old;
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }

    private:
        const CompactStringMap* m_map = nullptr;
        const Entry* m_at = nullptr;
    };

    explicit CompactStringMap(bool ignoreCase = false)
        : m_hash{ignoreCase}, m_equals{ignoreCase}, m_ignoreCase(ignoreCase) {}
    CompactStringMap(const CompactStringMap& other) : CompactStringMap(other.m_ignoreCase) {
        Reserve(other.size());
        for (const auto& [k, v] : other) Set(k, v);
    }
    CompactStringMap& operator=(const CompactStringMap& other) {
        if (this != &other) {
            CompactStringMap copy(other);
            Swap(copy);
        }
        return *this;
    }
    CompactStringMap(CompactStringMap&& other) noexcept : CompactStringMap(other.m_ignoreCase) {
        Swap(other);
    }
    CompactStringMap& operator=(CompactStringMap&& other) noexcept {
        Swap(other);
        return *this;
    }

    bool IgnoreCase() const { return m_ignoreCase; }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // Sizes the entries and the index for n entries.
    void Reserve(size_t n) {
        m_entries.reserve(n);
        if (SlotsFor(n) > m_slots.size()) Rebuild(SlotsFor(n));
    }

    const V* Find(std::string_view key) const {
        const size_t pos = PositionOf(key);
        return pos == kNone ? nullptr : &m_values[m_entries[pos].value];
    }
    // The stored spelling of a key, or nothing.
    std::optional<std::string_view> FindKey(std::string_view key) const {
        const size_t pos = PositionOf(key);
        if (pos == kNone) return std::nullopt;
        return KeyOf(m_entries[pos]);
    }
    bool Contains(std::string_view key) const { return PositionOf(key) != kNone; }
    // The key of the entry at `pos` in insertion order (pos < size()).
    std::string_view KeyAt(size_t pos) const { return KeyOf(m_entries[pos]); }

    // False when an equal key is present (the map is unchanged).
    bool TryAdd(std::string_view key, V value) {
        const Probe probe = Look(key, HashOf(key));
        if (probe.pos != kNone) return false;
        Append(probe, StoreKey(key), static_cast<uint32_t>(key.size()), ValueFor(std::move(value)));
        return true;
    }
    // Throws std::invalid_argument on an equal key, as a dictionary's Add.
    void Add(std::string_view key, V value) {
        const Probe probe = Look(key, HashOf(key));
        if (probe.pos != kNone) Duplicate(key);
        Append(probe, StoreKey(key), static_cast<uint32_t>(key.size()), ValueFor(std::move(value)));
    }
    // Replaces the value of an equal key in place, or appends.
    void Set(std::string_view key, V value) {
        const Probe probe = Look(key, HashOf(key));
        if (probe.pos != kNone) {
            Entry& entry = m_entries[probe.pos];
            const ValueIndex next = ValueFor(std::move(value));
            ++m_uses[next];  // before the old one goes: it may be the same
            Release(entry.value);
            entry.value = next;
            return;
        }
        Append(probe, StoreKey(key), static_cast<uint32_t>(key.size()), ValueFor(std::move(value)));
    }
    bool Remove(std::string_view key) {
        const size_t pos = PositionOf(key);
        if (pos == kNone) return false;
        Release(m_entries[pos].value);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(pos));
        Rebuild(m_slots.size());
        return true;
    }
    void Clear() {
        m_entries.clear();
        std::fill(m_slots.begin(), m_slots.end(), 0u);
        m_values.clear();
        m_uses.clear();
        m_free.clear();
        m_valueIndex.clear();
        m_appended.clear();
        m_indexed = 0;
        m_repeated = kNone;
        m_text.reset();
    }

    Iterator begin() const { return {this, m_entries.data()}; }
    Iterator end() const { return {this, m_entries.data() + m_entries.size()}; }

    // For a reader that holds its texts in an arena of its own: the (empty) map takes its keys
    // from `text` (and stores later keys there too), adds values once and entries by reference.
    size_t HashOf(std::string_view key) const { return m_hash(key); }
    void UseText(std::shared_ptr<TextArena> text) {
        if (!empty()) throw std::logic_error("CompactStringMap::UseText on a filled map");
        m_text = std::move(text);
    }
    ValueIndex AddValue(V value) {
        CheckValues();
        m_values.push_back(std::move(value));
        m_uses.push_back(0);
        if (!m_valueIndex.empty()) m_valueIndex.emplace(m_values.back(), m_values.size() - 1);
        return static_cast<ValueIndex>(m_values.size() - 1);
    }
    // The index slot of a key with this hash, fetched early by a reader adding many in a row.
    void Prefetch(size_t hash) const {
        if (m_slots.empty()) return;
        PrefetchSlot(&m_slots[static_cast<uint32_t>(hash) & (m_slots.size() - 1)]);
    }
    // Add (same rule) of a key stored in the map's text at `key`, with its hash (HashOf).
    void AddStored(TextArena::Ref key, uint32_t length, size_t hash, ValueIndex value) {
        const std::string_view text = m_text->View(key, length);
        const Probe probe = Look(text, hash);
        if (probe.pos != kNone) Duplicate(text);
        Append(probe, key, length, value);
    }

    // For a reader adding very many such keys in a row: entries appended with their hashes
    // (HashOf) and indexed together by IndexAppended, one region of the index after another
    // instead of at random. Until then the map is only appended to.
    void AppendStored(TextArena::Ref key, uint32_t length, size_t hash, ValueIndex value) {
        if (m_entries.size() >= kMaxEntries) throw std::length_error("CompactStringMap is full");
        m_entries.push_back(Entry{key, length, value});
        ++m_uses[value];
        m_appended.push_back(static_cast<uint32_t>(hash));
    }
    // Indexes the next appended entries in order, up to `count` of them, for a reader that has
    // time while it waits for more: false when it did nothing (none left for now, the index
    // must grow first, or a repeated key was found: IndexAppended does the rest and throws).
    bool IndexSomeAppended(size_t count) {
        const size_t n = m_appended.size();
        const size_t first = m_entries.size() - n;
        if (m_repeated != kNone || m_slots.empty() || SlotsFor(m_entries.size()) > m_slots.size())
            return false;
        const uint32_t mask = static_cast<uint32_t>(m_slots.size() - 1);
        const size_t start = m_indexed;
        const size_t end = std::min(n, m_indexed + count);
        for (; m_indexed < end; ++m_indexed) {
            const size_t pos = first + m_indexed;
            if (!IndexEntry(m_appended[m_indexed], pos, mask)) {
                m_repeated = pos;
                return true;
            }
        }
        return m_indexed > start;
    }
    // Indexes the appended entries with Add's rule, as if added one by one: at the first whose
    // key an earlier entry holds, it and the entries after it are let go and Add's error is
    // thrown.
    void IndexAppended() {
        IndexAppended([](const auto& alongside, const auto& here) {
            alongside();
            here();
        });
    }
    // The same, the index's two halves filled at once: `split(alongside, here)` runs both
    // (callables of no arguments that throw nothing) and returns when both have ended. They
    // write apart; an entry whose probe would cross into the other half waits for the end.
    template <class Split>
    void IndexAppended(Split&& split) {
        const size_t all = m_appended.size();
        if (all == 0) return;
        const size_t first = m_entries.size() - all;
        size_t repeated = m_repeated;
        const size_t indexed = m_indexed;
        m_repeated = kNone;
        m_indexed = 0;
        if (repeated != kNone) {
            std::vector<uint32_t>().swap(m_appended);
            ForgetFrom(repeated);
        }
        // Those IndexSomeAppended took are in place.
        const size_t n = all - indexed;
        if (SlotsFor(m_entries.size()) > m_slots.size()) Rebuild(SlotsFor(m_entries.size()), first + indexed);
        const uint32_t mask = static_cast<uint32_t>(m_slots.size() - 1);
        // Regions of 1024 slots; equal keys share a region, and each region takes its entries in
        // order, so the first repeated key found there is the one Add would have refused.
        constexpr unsigned kRegionBits = 10;
        const unsigned shift = m_slots.size() > (size_t{1} << kRegionBits) ? kRegionBits : 0;
        const uint32_t regions = (mask >> shift) + 1;
        const uint32_t middle = (regions / 2) << shift;
        const Run run{first + indexed, n, mask, shift};
        Half low{0, regions / 2, middle};
        Half high{regions / 2, regions, 0};
        split([&] { IndexHalf(run, high); }, [&] { IndexHalf(run, low); });
        repeated = std::min({repeated, low.repeated, high.repeated});
        // The few whose probe reached the other half, in each half's order.
        for (const Half* half : {&low, &high})
            for (const auto& [hash, pos] : half->crossing)
                if (!IndexEntry(hash, pos, mask)) repeated = std::min<size_t>(repeated, pos);
        std::vector<uint32_t>().swap(m_appended);
        if (repeated != kNone) ForgetFrom(repeated);
    }

private:
    struct Probe {
        size_t pos;   // the equal entry's position, or kNone
        size_t slot;  // else the empty slot where the key would go (kNone: index empty)
        uint32_t hash;
    };
    static constexpr size_t kNone = static_cast<size_t>(-1);
    // An index of 2^32 slots holds at most this many; positions then still fit a slot.
    static constexpr size_t kMaxEntries = size_t{3} << 30;

    static size_t SlotsFor(size_t n) { return IndexSlotsFor(n); }

    enum class Placing { Placed, Repeated, Stopped };
    // No slot index: a probe that may go round the whole index.
    static constexpr uint32_t kNoStop = ~uint32_t{0};
    struct Pending {
        uint32_t hash;
        uint32_t pos;
    };
    // The appended entries still to index: `count` from `first`, the index's mask, and its
    // regions' shift.
    struct Run {
        size_t first;
        size_t count;
        uint32_t mask;
        unsigned shift;
    };
    // One half of the index: its regions, and where it ends (a probe that reaches `stop`
    // leaves it).
    struct Half {
        uint32_t regionBegin;
        uint32_t regionEnd;
        uint32_t stop;
        size_t repeated = kNone;
        std::vector<Pending> crossing;
    };
    // Indexes the entries whose first slot is in the half, region by region.
    void IndexHalf(const Run& run, Half& half) {
        const uint32_t mask = run.mask;
        const uint32_t regions = half.regionEnd - half.regionBegin;
        const uint32_t* const hashes = m_appended.data() + (m_appended.size() - run.count);
        auto regionOf = [&](uint32_t hash) { return ((hash & mask) >> run.shift) - half.regionBegin; };
        std::vector<uint32_t> next(size_t{regions} + 1, 0);
        for (size_t i = 0; i < run.count; ++i)
            if (const uint32_t r = regionOf(hashes[i]); r < regions) ++next[r + 1];
        for (uint32_t r = 1; r <= regions; ++r) next[r] += next[r - 1];
        const size_t n = next[regions];
        const auto order = std::make_unique_for_overwrite<Pending[]>(n);
        for (size_t i = 0; i < run.count; ++i)
            if (const uint32_t r = regionOf(hashes[i]); r < regions)
                order[next[r]++] = Pending{hashes[i], static_cast<uint32_t>(run.first + i)};
        for (const Pending* at = order.get(); at != order.get() + n; ++at) {
            switch (Place(at->hash, at->pos, mask, half.stop)) {
                case Placing::Placed:
                    break;
                case Placing::Repeated:
                    half.repeated = std::min<size_t>(half.repeated, at->pos);
                    break;
                case Placing::Stopped:
                    half.crossing.push_back(*at);
                    break;
            }
        }
    }

    std::string_view KeyOf(const Entry& e) const { return m_text->View(e.key, e.length); }
    // Open addressing with linear probing over a power-of-two array filled to at most three
    // quarters. A slot holds its entry's position plus one (0: empty) in the bits below the
    // array's size, and above them the same bits of the key's hash, so that most probes read
    // no entry (positions stay below three quarters of the size, so both fit in 32 bits).
    static uint32_t SlotOf(uint32_t hash, size_t pos, uint32_t mask) {
        return (hash & ~mask) | static_cast<uint32_t>(pos + 1);
    }
    Probe Look(std::string_view key, size_t fullHash) const {
        const uint32_t hash = static_cast<uint32_t>(fullHash);
        if (m_slots.empty()) return {kNone, kNone, hash};
        const uint32_t mask = static_cast<uint32_t>(m_slots.size() - 1);
        for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t slot = m_slots[i];
            if (slot == 0) return {kNone, i, hash};
            if (((slot ^ hash) & ~mask) != 0) continue;
            const size_t pos = (slot & mask) - 1;
            const Entry& e = m_entries[pos];
            if ((m_ignoreCase || e.length == key.size()) && m_equals(KeyOf(e), key)) return {pos, i, hash};
        }
    }
    size_t PositionOf(std::string_view key) const { return Look(key, HashOf(key)).pos; }
    // The entry at `pos` into the index; false (and no slot taken) when an equal key holds one.
    bool IndexEntry(uint32_t hash, size_t pos, uint32_t mask) {
        return Place(hash, pos, mask, kNoStop) == Placing::Placed;
    }
    // Puts the entry's slot in the first free one from its hash on; a probe that reaches
    // `stop` (the other half's first slot, while another thread fills that half) places
    // nothing.
    Placing Place(uint32_t hash, size_t pos, uint32_t mask, uint32_t stop) {
        for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
            if (i == stop) return Placing::Stopped;
            const uint32_t slot = m_slots[i];
            if (slot == 0) {
                m_slots[i] = SlotOf(hash, pos, mask);
                return Placing::Placed;
            }
            if (((slot ^ hash) & ~mask) == 0 && SameKey(m_entries[(slot & mask) - 1], m_entries[pos]))
                return Placing::Repeated;
        }
    }
    bool SameKey(const Entry& a, const Entry& b) const {
        return (m_ignoreCase || a.length == b.length) && m_equals(KeyOf(a), KeyOf(b));
    }

    [[noreturn]] static void Duplicate(std::string_view key) { ThrowDuplicateKey(key); }
    // Lets go of the entry at `repeated`, whose key an earlier one holds, and all after it,
    // and throws Add's error for it.
    [[noreturn]] void ForgetFrom(size_t repeated) {
        const std::string key(KeyOf(m_entries[repeated]));
        for (size_t pos = repeated; pos < m_entries.size(); ++pos) Release(m_entries[pos].value);
        m_entries.resize(repeated);
        Rebuild(m_slots.size());
        Duplicate(key);
    }
    TextArena::Ref StoreKey(std::string_view key) {
        if (key.size() > std::numeric_limits<uint32_t>::max())
            throw std::length_error("CompactStringMap key");
        if (!m_text) m_text = std::make_shared<TextArena>();
        return m_text->Store(key);
    }
    void CheckValues() const {
        if (m_values.size() >= kMaxEntries) throw std::length_error("CompactStringMap is full");
    }
    // The index of an equal value already held (a free one reused), else a new one.
    ValueIndex ValueFor(V value) {
        if (!m_values.empty() && m_uses.back() != 0 && m_values.back() == value)
            return static_cast<ValueIndex>(m_values.size() - 1);
        if (m_valueIndex.empty())
            for (size_t i = 0; i < m_values.size(); ++i)
                if (m_uses[i] != 0) m_valueIndex.emplace(m_values[i], i);
        if (auto it = m_valueIndex.find(value); it != m_valueIndex.end())
            return static_cast<ValueIndex>(it->second);
        size_t at;
        if (!m_free.empty()) {
            at = m_free.back();
            m_free.pop_back();
            m_values[at] = std::move(value);
        } else {
            CheckValues();
            at = m_values.size();
            m_values.push_back(std::move(value));
            m_uses.push_back(0);
        }
        m_valueIndex.emplace(m_values[at], at);
        return static_cast<ValueIndex>(at);
    }
    // One key fewer uses the value; an unused value is let go.
    void Release(ValueIndex index) {
        if (--m_uses[index] != 0) return;
        if (auto it = m_valueIndex.find(m_values[index]); it != m_valueIndex.end() && it->second == index)
            m_valueIndex.erase(it);
        m_values[index] = V{};
        m_free.push_back(index);
    }
    void Append(const Probe& probe, TextArena::Ref key, uint32_t length, ValueIndex value) {
        if (m_entries.size() >= kMaxEntries) throw std::length_error("CompactStringMap is full");
        size_t slot = probe.slot;
        if (slot == kNone || (m_entries.size() + 1) > m_slots.size() / 4 * 3) {
            Rebuild(SlotsFor(m_entries.size() + 1));
            slot = FreeSlot(probe.hash);
        }
        m_entries.push_back(Entry{key, length, value});
        ++m_uses[value];
        m_slots[slot] = SlotOf(probe.hash, m_entries.size() - 1, static_cast<uint32_t>(m_slots.size() - 1));
    }
    size_t FreeSlot(uint32_t hash) const {
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        while (m_slots[i] != 0) i = (i + 1) & mask;
        return i;
    }
    // A fresh index of `slots` slots (at least enough for every entry) over the first `count`
    // entries (all by default).
    void Rebuild(size_t slots, size_t count = kNone) {
        count = std::min(count, m_entries.size());
        slots = std::max(slots, SlotsFor(m_entries.size()));
        m_slots.assign(slots, 0u);
        for (size_t pos = 0; pos < count; ++pos) {
            const uint32_t hash = static_cast<uint32_t>(m_hash(KeyOf(m_entries[pos])));
            m_slots[FreeSlot(hash)] = SlotOf(hash, pos, static_cast<uint32_t>(slots - 1));
        }
    }
    void Swap(CompactStringMap& other) noexcept {
        m_entries.swap(other.m_entries);
        m_slots.swap(other.m_slots);
        m_text.swap(other.m_text);
        m_values.swap(other.m_values);
        m_uses.swap(other.m_uses);
        m_free.swap(other.m_free);
        m_valueIndex.swap(other.m_valueIndex);
        m_appended.swap(other.m_appended);
        std::swap(m_indexed, other.m_indexed);
        std::swap(m_repeated, other.m_repeated);
        std::swap(m_hash, other.m_hash);
        std::swap(m_equals, other.m_equals);
        std::swap(m_ignoreCase, other.m_ignoreCase);
    }

    std::vector<Entry> m_entries;  // insertion order
    std::vector<uint32_t> m_slots;
    std::shared_ptr<TextArena> m_text;  // the keys (dead ones stay until Clear)
    std::vector<V> m_values;
    std::vector<uint32_t> m_uses;  // keys per value; 0: free
    std::vector<size_t> m_free;
    // Value to its index, built at the first addition from outside a reader and kept after.
    std::unordered_map<V, size_t> m_valueIndex;
    std::vector<uint32_t> m_appended;  // hashes of entries AppendStored added, not yet indexed
    size_t m_indexed = 0;              // of those, the first ones IndexSomeAppended took
    size_t m_repeated = kNone;         // the first of them whose key an earlier one holds
    TextKeyHash m_hash;
    TextKeyEquals m_equals;
    bool m_ignoreCase;
};

}  // namespace Qvn::ResourceManagement

#pragma once
// A storable pair of parallel lists, keys and values, with unique keys: both lists are
// plain fields, so the engine stores them as they are. Value i belongs to key i.
//
// Enumeration walks by position over the lists as they are at each step: it does not
// detect changes (an entry added or removed meanwhile is seen or skipped by its
// position) and stops at the end of the shorter list.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/Runtime/Collection/CollectionErrors.hpp"
#include "common/Runtime/Debug/D.hpp"

template <class TKey, class TValue>
class TLists {
public:
    using Pair = std::pair<TKey, TValue>;

    std::vector<TKey> Keys;
    std::vector<TValue> Values;

    class Enumerater {
    public:
        Enumerater() = default;
        Enumerater(const std::vector<TKey>* keys, const std::vector<TValue>* values)
            : Keys(keys), Values(values) {}

        bool MoveNext() {
            ++index;
            if (!Keys || !Values || !InRange()) return false;
            const auto at = static_cast<std::size_t>(index);
            current = Pair((*Keys)[at], (*Values)[at]);
            return true;
        }
        // The current pair with no check: the default pair before the first step, the
        // last pair after the end.
        const Pair& Current() const { return current; }
        // The checked form: fails before the first step and once stepping ran past the end.
        const Pair& UntypedCurrent() const {
            if (index < 0 || !Keys || !Values || !InRange()) {
                throw std::logic_error("Enumeration has either not started or has already finished.");
            }
            return current;
        }
        void Reset() { index = -1; }
        void Dispose() {}

    private:
        bool InRange() const {
            const auto at = static_cast<std::size_t>(index);
            return at < Keys->size() && at < Values->size();
        }

        int index = -1;
        const std::vector<TKey>* Keys = nullptr;
        const std::vector<TValue>* Values = nullptr;
        Pair current{};
    };

    // Range-for over the pairs (copies), by the enumerator's rules.
    class iterator {
    public:
        using value_type = Pair;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        explicit iterator(Enumerater e) : m_e(std::move(e)) { m_more = m_e.MoveNext(); }
        const Pair& operator*() const { return m_e.Current(); }
        const Pair* operator->() const { return &m_e.Current(); }
        iterator& operator++() {
            m_more = m_e.MoveNext();
            return *this;
        }
        void operator++(int) { ++*this; }
        // Only "at the end" is compared: the sole use is against end().
        friend bool operator==(const iterator& a, const iterator& b) { return a.m_more == b.m_more; }

    private:
        Enumerater m_e;
        bool m_more = false;
    };

    // A key already present writes "Key already exists: <key>" to the engine's log as an
    // error and changes nothing.
    void Add(const TKey& key, TValue value) {
        if (std::find(Keys.begin(), Keys.end(), key) != Keys.end()) {
            Qvn::D::Error("Key already exists: " + Qvn::CollectionText(key));
            return;
        }
        Keys.push_back(key);
        Values.push_back(std::move(value));
    }

    // Removes the key's first position from both lists.
    void Remove(const TKey& key) {
        auto found = std::find(Keys.begin(), Keys.end(), key);
        if (found == Keys.end()) return;
        const auto at = found - Keys.begin();
        Keys.erase(found);
        if (at < static_cast<std::ptrdiff_t>(Values.size())) Values.erase(Values.begin() + at);
    }

    void Clear() {
        Keys.clear();
        Values.clear();
    }

    int Count() const { return static_cast<int>(Keys.size()); }

    Enumerater GetEnumerator() const { return Enumerater(&Keys, &Values); }
    iterator begin() const { return iterator(GetEnumerator()); }
    iterator end() const { return iterator(); }
};

// Storable closed forms keyed by string.
class IntValues : public TLists<std::string, int> {};
class FloatValues : public TLists<std::string, float> {};
class DoubleValues : public TLists<std::string, double> {};
class StringValues : public TLists<std::string, std::string> {};
class BoolValues : public TLists<std::string, bool> {};
// The engine-typed forms (Vec2Values, Vec3Values, ColorValues, ObjectValues) are declared
// with the mixed-value dictionary that stores them.

#pragma once
// Dictionaries that settings assets hold as stored fields. At run time they are ordinary
// keyed maps; when the engine saves or loads their owner they pass their contents
// through two parallel arrays, which are what the engine actually stores:
//
//   OnBeforeSerialize()   map -> m_keys / m_values (in the map's order)
//   OnAfterDeserialize()  m_keys / m_values -> map, then both arrays are dropped
//
// The inner map enumerates as the platform's hash map does: insertion order, and an entry
// added after a removal takes the freed slot (the most recently freed first). A dictionary
// that is saved twice stores the same arrays.
//
// Families (the root and the value holder are the forms with no type arguments):
//   SerializableDictionaryBase<>                     root: Storage, Dictionary<K, V>
//   SerializableDictionaryBase<K, V, S>              the arrays and hooks; abstract
//   SerializableDictionary<>::Storage<T>             base of value holders (field `data`)
//   SerializableDictionary<K, V>                     values stored as they are
//   SerializableDictionary<K, V, S>                  one holder S per value
//   SerializabledSortedDictionary<K, V>              ordered by key, lists `keys`/`values`
//
// SerializableDictionaryBase<K, V, S> and SerializabledSortedDictionary<K, V> are also
// IDictionary, the untyped form.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Runtime/Collection/CollectionErrors.hpp"
#include "common/Runtime/Collection/IDictionary.hpp"
#include "common/Runtime/Collection/SlotOrderedMap.hpp"
#include "common/Runtime/Collection/VersionedDictionary.hpp"

namespace Qvn {

// A key equality for the inner map: a hash and an equality that agree. An empty member
// falls back to std::hash / operator==.
template <class K>
struct KeyComparer {
    std::function<std::size_t(const K&)> Hash;
    std::function<bool(const K&, const K&)> Equals;
};

namespace SerializableDetail {

template <class K>
struct ComparerHash {
    std::shared_ptr<const KeyComparer<K>> comparer;
    std::size_t operator()(const K& key) const {
        return comparer && comparer->Hash ? comparer->Hash(key) : std::hash<K>{}(key);
    }
};

template <class K>
struct ComparerEquals {
    std::shared_ptr<const KeyComparer<K>> comparer;
    bool operator()(const K& a, const K& b) const {
        return comparer && comparer->Equals ? comparer->Equals(a, b) : a == b;
    }
};

// The inner map: enumerates as the platform's hash map does (insertion order, a freed slot
// reused by the next addition), with the dictionary's own key equality.
template <class K, class V>
class InsertionOrderedMap : public SlotOrderedMap<K, V, ComparerHash<K>, ComparerEquals<K>> {
    using Base = SlotOrderedMap<K, V, ComparerHash<K>, ComparerEquals<K>>;

public:
    explicit InsertionOrderedMap(std::shared_ptr<const KeyComparer<K>> comparer = nullptr)
        : Base(ComparerHash<K>{comparer}, ComparerEquals<K>{comparer}) {}
};

// A range of key-value pairs that is not one of the serializable dictionaries itself.
template <class Source, class K, class V, class Self>
concept PairSource = !std::is_base_of_v<Self, std::remove_cvref_t<Source>> && requires(const Source& source) {
    { std::begin(source)->first } -> std::convertible_to<const K&>;
    { std::begin(source)->second } -> std::convertible_to<const V&>;
};

}  // namespace SerializableDetail

template <class TKey = void, class TValue = void, class TValueStorage = void>
class SerializableDictionaryBase;

// The non-generic root of the family.
template <>
class SerializableDictionaryBase<void, void, void> {
public:
    // Base of the value holders.
    class Storage {
    protected:
        Storage() = default;
    };

    // The inner map: a hash map with an optional key equality, in insertion order.
    template <class TKey, class TValue>
    class Dictionary : public VersionedDictionary<SerializableDetail::InsertionOrderedMap<TKey, TValue>> {
        using Map = SerializableDetail::InsertionOrderedMap<TKey, TValue>;
        using Base = VersionedDictionary<Map>;

    public:
        using Comparer = std::shared_ptr<const KeyComparer<TKey>>;

        explicit Dictionary(Comparer comparer = nullptr) : Base(Map(std::move(comparer))) {}
        // A copy of the source's entries; keys that the comparer finds equal fail with
        // DuplicateKeyError.
        template <class Source>
        requires SerializableDetail::PairSource<Source, TKey, TValue, Dictionary>
        explicit Dictionary(const Source& source, Comparer comparer = nullptr)
            : Dictionary(std::move(comparer)) {
            for (const auto& entry : source) this->Add(entry.first, entry.second);
        }
    };

    virtual ~SerializableDictionaryBase() = default;
};

template <class TKey, class TValue, class TValueStorage>
class SerializableDictionaryBase
    : public SerializableDictionaryBase<>,
      public UntypedDictionary<SerializableDictionaryBase<TKey, TValue, TValueStorage>, TKey, TValue> {
public:
    using DictionaryType = SerializableDictionaryBase<>::Dictionary<TKey, TValue>;
    using Comparer = typename DictionaryType::Comparer;
    using const_iterator = typename DictionaryType::const_iterator;

    explicit SerializableDictionaryBase(Comparer comparer = nullptr) : m_dict(std::move(comparer)) {}
    template <class Source>
    requires SerializableDetail::PairSource<Source, TKey, TValue, SerializableDictionaryBase<>>
    explicit SerializableDictionaryBase(const Source& source, Comparer comparer = nullptr)
        : m_dict(source, std::move(comparer)) {}

    // Replaces every entry by the source's; a later duplicate key replaces an earlier one.
    template <class Source>
    void CopyFrom(const Source& source) {
        m_dict.Clear();
        for (const auto& entry : source) m_dict.Set(entry.first, entry.second);
    }

    // The inner map's operations, with its results and failures.
    int Count() const override { return m_dict.Count(); }
    bool ContainsKey(const TKey& key) const { return m_dict.ContainsKey(key); }
    void Add(const TKey& key, TValue value) { m_dict.Add(key, std::move(value)); }
    bool Remove(const TKey& key) { return m_dict.Remove(key); }
    bool TryGetValue(const TKey& key, TValue& value) const { return m_dict.TryGetValue(key, value); }
    const TValue& Get(const TKey& key) const { return m_dict.Get(key); }
    TValue& Get(const TKey& key) { return m_dict.Get(key); }
    void Set(const TKey& key, TValue value) { m_dict.Set(key, std::move(value)); }
    void Clear() override { m_dict.Clear(); }
    const_iterator begin() const { return m_dict.begin(); }
    const_iterator end() const { return m_dict.end(); }
    auto Keys() const { return m_dict.Keys(); }
    auto Values() const { return m_dict.Values(); }

    // The key-value-pair collection's operations.
    using Pair = std::pair<TKey, TValue>;
    bool IsReadOnly() const override { return false; }
    void Add(const Pair& pair) { m_dict.Add(pair.first, pair.second); }
    // The key is present with an equal value.
    bool Contains(const Pair& pair) const {
        TValue value{};
        return m_dict.TryGetValue(pair.first, value) && value == pair.second;
    }
    // Removes the entry only when its value equals the pair's.
    bool Remove(const Pair& pair) { return Contains(pair) && m_dict.Remove(pair.first); }
    // Copies the pairs, in enumeration order, into array from `index`; an index outside the
    // array or too little room throws std::out_of_range / std::invalid_argument.
    void CopyTo(std::vector<Pair>& array, int index) const {
        if (index < 0 || static_cast<std::size_t>(index) > array.size())
            throw std::out_of_range("Index was out of range. (Parameter 'index')");
        if (array.size() - static_cast<std::size_t>(index) < static_cast<std::size_t>(m_dict.Count()))
            throw std::invalid_argument(
                "Destination array is not long enough to copy all the items in the collection.");
        std::size_t at = static_cast<std::size_t>(index);
        for (const auto& entry : m_dict) array[at++] = Pair(entry.first, entry.second);
    }

    // Before the engine stores the owner: both arrays from the map, in its order.
    void OnBeforeSerialize() {
        const auto n = static_cast<std::size_t>(m_dict.Count());
        m_keys.emplace(n);
        m_values.emplace(n);
        int i = 0;
        for (const auto& entry : m_dict) {
            (*m_keys)[static_cast<std::size_t>(i)] = entry.first;
            SetValue(*m_values, i, entry.second);
            ++i;
        }
    }

    // After the engine loaded the owner: the map from both arrays (a repeated key keeps
    // its last value), then both arrays are dropped. A missing array or arrays of
    // different lengths leave everything as it was.
    void OnAfterDeserialize() {
        if (!m_keys || !m_values || m_keys->size() != m_values->size()) return;
        m_dict.Clear();
        for (std::size_t i = 0; i < m_keys->size(); ++i) {
            m_dict.Set((*m_keys)[i], GetValue(*m_values, static_cast<int>(i)));
        }
        m_keys.reset();
        m_values.reset();
    }

    // The stored fields, for the engine's serializer. Empty (null) except between a
    // before-save hook and the next load.
    std::optional<std::vector<TKey>>& StoredKeys() { return m_keys; }
    std::optional<std::vector<TValueStorage>>& StoredValues() { return m_values; }
    const std::optional<std::vector<TKey>>& StoredKeys() const { return m_keys; }
    const std::optional<std::vector<TValueStorage>>& StoredValues() const { return m_values; }

protected:
    virtual void SetValue(std::vector<TValueStorage>& storage, int i, const TValue& value) = 0;
    virtual TValue GetValue(const std::vector<TValueStorage>& storage, int i) const = 0;

private:
    DictionaryType m_dict;
    std::optional<std::vector<TKey>> m_keys;
    std::optional<std::vector<TValueStorage>> m_values;
};

template <class TKey = void, class TValue = void, class TValueStorage = void>
class SerializableDictionary;

// Holds only the value holder base.
template <>
class SerializableDictionary<void, void, void> {
public:
    template <class T>
    class Storage : public SerializableDictionaryBase<>::Storage {
    public:
        T data{};
    };
};

// Values stored as they are.
template <class TKey, class TValue>
class SerializableDictionary<TKey, TValue, void> : public SerializableDictionaryBase<TKey, TValue, TValue> {
    using Base = SerializableDictionaryBase<TKey, TValue, TValue>;

public:
    using Base::Base;

protected:
    void SetValue(std::vector<TValue>& storage, int i, const TValue& value) override {
        storage[static_cast<std::size_t>(i)] = value;
    }
    TValue GetValue(const std::vector<TValue>& storage, int i) const override {
        return storage[static_cast<std::size_t>(i)];
    }
};

// One new holder per stored value, the value in its `data`.
template <class TKey, class TValue, class TValueStorage>
class SerializableDictionary : public SerializableDictionaryBase<TKey, TValue, TValueStorage> {
    static_assert(std::is_base_of_v<SerializableDictionary<>::Storage<TValue>, TValueStorage> &&
                      std::is_default_constructible_v<TValueStorage>,
                  "the holder must be a default-constructible SerializableDictionary<>::Storage<TValue>");
    using Base = SerializableDictionaryBase<TKey, TValue, TValueStorage>;

public:
    using Base::Base;

protected:
    void SetValue(std::vector<TValueStorage>& storage, int i, const TValue& value) override {
        TValueStorage holder;
        holder.data = value;
        storage[static_cast<std::size_t>(i)] = std::move(holder);
    }
    TValue GetValue(const std::vector<TValueStorage>& storage, int i) const override {
        return storage[static_cast<std::size_t>(i)].data;
    }
};

// A dictionary ordered by key, stored as the lists `keys` and `values`.
template <class TKey, class TValue>
class SerializabledSortedDictionary
    : public VersionedDictionary<std::map<TKey, TValue>>,
      public UntypedDictionary<SerializabledSortedDictionary<TKey, TValue>, TKey, TValue> {
    using Base = VersionedDictionary<std::map<TKey, TValue>>;

public:
    std::vector<TKey> keys;
    std::vector<TValue> values;

    SerializabledSortedDictionary() = default;

    int Count() const override { return Base::Count(); }
    void Clear() override { Base::Clear(); }
    bool IsReadOnly() const override { return false; }
    using Base::Add;
    using Base::Remove;

    // Both lists anew, in ascending key order.
    void OnBeforeSerialize() {
        keys.clear();
        values.clear();
        keys.reserve(this->m_map.size());
        values.reserve(this->m_map.size());
        for (const auto& entry : this->m_map) {
            keys.push_back(entry.first);
            values.push_back(entry.second);
        }
    }

    // The pairs of both lists, up to the shorter one's end; the lists stay. A repeated
    // key fails with DuplicateKeyError, keeping the pairs before it.
    void OnAfterDeserialize() {
        this->Clear();
        const std::size_t n = std::min(keys.size(), values.size());
        for (std::size_t i = 0; i < n; ++i) this->Add(keys[i], values[i]);
    }
};

}  // namespace Qvn

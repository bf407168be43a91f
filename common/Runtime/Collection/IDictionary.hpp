#pragma once
// The untyped form of a dictionary: keys and values travel as std::any holding exactly the
// dictionary's key and value types, an empty std::any standing for null.
//
//   a null key                          fails with std::invalid_argument (every operation)
//   a key of another type               reads as absent: GetItem null, Contains false,
//                                       Remove nothing; SetItem and Add fail
//   a value of another type, or null    SetItem and Add fail with std::invalid_argument
//
// UntypedDictionary<Self, K, V> implements it over the typed operations of Self (Count,
// Clear, IsReadOnly, ContainsKey, TryGetValue, Set, Add, Remove and the pair enumeration),
// so the typed names of Self hide the untyped ones and both can be called without clash.

#include <any>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/Runtime/Collection/CollectionErrors.hpp"

namespace Qvn {

class IDictionary {
public:
    using Entry = std::pair<std::any, std::any>;

    virtual ~IDictionary() = default;

    virtual std::any GetItem(const std::any& key) const = 0;
    virtual void SetItem(const std::any& key, const std::any& value) = 0;
    virtual std::vector<std::any> UntypedKeys() const = 0;
    virtual std::vector<std::any> UntypedValues() const = 0;
    virtual bool Contains(const std::any& key) const = 0;
    virtual void Add(const std::any& key, const std::any& value) = 0;
    virtual void Clear() = 0;
    virtual bool IsReadOnly() const = 0;
    virtual bool IsFixedSize() const = 0;
    // The entries in the dictionary's enumeration order.
    virtual std::vector<Entry> GetUntypedEnumerator() const = 0;
    virtual void Remove(const std::any& key) = 0;
    // Each entry, as an Entry held in a std::any, into array from `index`; an index outside
    // the array or too little room throws std::out_of_range / std::invalid_argument.
    virtual void CopyTo(std::vector<std::any>& array, int index) const = 0;
    virtual int Count() const = 0;
    virtual const void* SyncRoot() const = 0;
    virtual bool IsSynchronized() const = 0;
};

template <class Self, class K, class V>
class UntypedDictionary : public IDictionary {
public:
    std::any GetItem(const std::any& key) const override {
        V value{};
        if (const K* k = KeyOf(key); k && self().TryGetValue(*k, value)) return std::any(std::move(value));
        return {};
    }
    void SetItem(const std::any& key, const std::any& value) override {
        const K& k = RequiredKey(key);
        mutableSelf().Set(k, RequiredValue(value));
    }
    std::vector<std::any> UntypedKeys() const override {
        std::vector<std::any> keys;
        for (const auto& entry : self()) keys.emplace_back(entry.first);
        return keys;
    }
    std::vector<std::any> UntypedValues() const override {
        std::vector<std::any> values;
        for (const auto& entry : self()) values.emplace_back(entry.second);
        return values;
    }
    bool Contains(const std::any& key) const override {
        const K* k = KeyOf(key);
        return k && self().ContainsKey(*k);
    }
    void Add(const std::any& key, const std::any& value) override {
        const K& k = RequiredKey(key);
        mutableSelf().Add(k, RequiredValue(value));
    }
    bool IsFixedSize() const override { return false; }
    std::vector<Entry> GetUntypedEnumerator() const override {
        std::vector<Entry> entries;
        for (const auto& entry : self()) entries.emplace_back(std::any(entry.first), std::any(entry.second));
        return entries;
    }
    void Remove(const std::any& key) override {
        if (const K* k = KeyOf(key)) mutableSelf().Remove(*k);
    }
    void CopyTo(std::vector<std::any>& array, int index) const override {
        if (index < 0 || static_cast<std::size_t>(index) > array.size())
            throw std::out_of_range("Index was out of range. (Parameter 'index')");
        if (array.size() - static_cast<std::size_t>(index) < static_cast<std::size_t>(self().Count()))
            throw std::invalid_argument(
                "Destination array is not long enough to copy all the items in the collection.");
        std::size_t at = static_cast<std::size_t>(index);
        for (const auto& entry : self())
            array[at++] = std::any(Entry(std::any(entry.first), std::any(entry.second)));
    }
    const void* SyncRoot() const override { return this; }
    bool IsSynchronized() const override { return false; }

private:
    const Self& self() const { return static_cast<const Self&>(*this); }
    Self& mutableSelf() { return static_cast<Self&>(*this); }

    // Null fails; another type reads as no key.
    static const K* KeyOf(const std::any& key) {
        if (!key.has_value()) throw std::invalid_argument("Value cannot be null. (Parameter 'key')");
        return std::any_cast<K>(&key);
    }
    static const K& RequiredKey(const std::any& key) {
        const K* k = KeyOf(key);
        if (!k) throw std::invalid_argument(WrongType<K>("key"));
        return *k;
    }
    static const V& RequiredValue(const std::any& value) {
        if (!value.has_value()) throw std::invalid_argument("Value cannot be null. (Parameter 'value')");
        const V* v = std::any_cast<V>(&value);
        if (!v) throw std::invalid_argument(WrongType<V>("value"));
        return *v;
    }
    template <class T>
    static std::string WrongType(const char* parameter) {
        return "The value is not of type \"" + std::string(ShortTypeName<T>()) +
               "\" and cannot be used in this generic collection. (Parameter '" + parameter + "')";
    }
};

}  // namespace Qvn

#pragma once
// A plain name-to-value map of mixed values, enumerated in the order names were added.

#include <stdexcept>
#include <string>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "common/Runtime/Utils/MixedValue.hpp"

namespace Qvn {

class MixedValueMap {
public:
    using Data = InsertionOrderedMap<std::string, MixedValue>;

    MixedValueMap() = default;

    // Adds the value under a new name; throws std::invalid_argument (map unchanged) when
    // the name is present.
    void SetValue(const std::string& name, MixedValue mixedValue) {
        if (!mData.TryAdd(name, std::move(mixedValue))) {
            throw std::invalid_argument("An item with the same key has already been added. Key: " + name);
        }
    }

    // Replaces whatever the name held.
    template <class T>
    void SetValue(const std::string& name, T value) {
        mData.Erase(name);
        mData.TryAdd(name, MixedValue::New<T>(std::move(value)));
    }
    // A C string is stored as std::string.
    void SetValue(const std::string& name, const char* value) {
        SetValue<std::string>(name, value ? value : "");
    }

    template <class T>
    bool TryGetValue(const std::string& name, T& value) const {
        auto it = mData.find(name);
        if (it != mData.end()) {
            if (const T* v = it->second.TryGet<T>()) {
                value = *v;
                return true;
            }
        }
        value = T{};
        return false;
    }

    template <class T>
    T GetValue(const std::string& name, T defaultValue = T{}) const {
        T value;
        return TryGetValue(name, value) ? value : defaultValue;
    }

    template <class T>
    bool HasValue(const std::string& name) const {
        auto it = mData.find(name);
        return it != mData.end() && it->second.Is<T>();
    }

    Data::const_iterator begin() const { return mData.begin(); }
    Data::const_iterator end() const { return mData.end(); }
    size_t Count() const { return mData.size(); }

private:
    Data mData;
};

}  // namespace Qvn

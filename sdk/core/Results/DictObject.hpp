#pragma once
// The SDK's dictionary record handed to callbacks: an insertion-ordered dictionary with
// Set operations that ignore absent keys and typed getters that read a value through its
// text form (TextForm.hpp) and fall back to a default. Static getters read any object
// dictionary (a JSON object) the same way.

#include <optional>
#include <string>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "engine/Text/NumberParse.hpp"
#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

namespace DictDetail {
std::optional<bool> ParseBool(std::string_view text);
}

template <class T = std::string, class TM = Object>
class DictObject : public Qvn::InsertionOrderedMap<T, TM> {
    using Base = Qvn::InsertionOrderedMap<T, TM>;

public:
    DictObject() = default;
    explicit DictObject(const Base* dict) { Set(dict); }
    explicit DictObject(const Base& dict) { Set(&dict); }

    // An absent key is ignored; an absent value removes the key when deleteValueNull is
    // set, and is otherwise ignored.
    DictObject& Set(const std::optional<T>& key, const TM& value, bool deleteValueNull = false) {
        if (!key) return *this;
        if (IsAbsent(value)) {
            if (deleteValueNull) this->Erase(*key);
            return *this;
        }
        this->InsertOrAssign(*key, value);
        return *this;
    }
    DictObject& Set(const Base* dict) {
        if (!dict) return *this;
        for (const auto& [key, value] : *dict) this->InsertOrAssign(key, value);
        return *this;
    }
    DictObject& Set(const Base& dict) { return Set(&dict); }

    TM Get(const T& key, const TM& def = TM()) const {
        auto it = this->find(key);
        return it == this->end() ? def : it->second;
    }
    TM GetObject(const T& key, const TM& def = TM()) const { return Get(key, def); }

    // The text form of the value; def when the key is missing or the value absent.
    std::optional<std::string> GetText(const T& key, std::optional<std::string> def = std::nullopt) const {
        auto it = this->find(key);
        if (it == this->end()) return def;
        auto text = TextForm(it->second);
        return text ? text : def;
    }
    std::string GetString(const T& key, const std::string& def = {}) const { return *GetText(key, def); }
    int32_t GetInt(const T& key, int32_t def = 0) const {
        auto text = GetText(key);
        if (!text) return def;
        return Engine::TryParseInt32(*text).value_or(def);
    }
    int64_t GetLong(const T& key, int64_t def = 0) const {
        auto text = GetText(key);
        if (!text) return def;
        return Engine::TryParseInt64(*text).value_or(def);
    }
    bool GetBool(const T& key, bool def = false) const {
        auto text = GetText(key);
        if (!text) return def;
        return DictDetail::ParseBool(*text).value_or(def);
    }

    // ---- static readers of any object dictionary (absent dict or key: def) ----
    static Object Get(const std::string& key, const Object& def, const ObjectMap* dict);
    static Object GetObject(const std::string& key, const Object& def, const ObjectMap* dict) {
        return Get(key, def, dict);
    }
    static std::string GetString(const std::string& key, const std::string& def, const ObjectMap* dict);
    // The value when it is itself an object dictionary, else def.
    static const ObjectMap* GetDictionary(const std::string& key, const ObjectMap* def,
                                          const ObjectMap* dict);
    static int32_t GetInt(const std::string& key, int32_t def, const ObjectMap* dict);
    static bool GetBool(const std::string& key, bool def, const ObjectMap* dict);
};

// The static readers, shared by every instantiation.
namespace DictDetail {
Object Get(const std::string& key, const Object& def, const ObjectMap* dict);
std::string GetString(const std::string& key, const std::string& def, const ObjectMap* dict);
const ObjectMap* GetDictionary(const std::string& key, const ObjectMap* def, const ObjectMap* dict);
int32_t GetInt(const std::string& key, int32_t def, const ObjectMap* dict);
bool GetBool(const std::string& key, bool def, const ObjectMap* dict);
}  // namespace DictDetail

template <class T, class TM>
Object DictObject<T, TM>::Get(const std::string& key, const Object& def, const ObjectMap* dict) {
    return DictDetail::Get(key, def, dict);
}
template <class T, class TM>
std::string DictObject<T, TM>::GetString(const std::string& key, const std::string& def,
                                         const ObjectMap* dict) {
    return DictDetail::GetString(key, def, dict);
}
template <class T, class TM>
const ObjectMap* DictObject<T, TM>::GetDictionary(const std::string& key, const ObjectMap* def,
                                                  const ObjectMap* dict) {
    return DictDetail::GetDictionary(key, def, dict);
}
template <class T, class TM>
int32_t DictObject<T, TM>::GetInt(const std::string& key, int32_t def, const ObjectMap* dict) {
    return DictDetail::GetInt(key, def, dict);
}
template <class T, class TM>
bool DictObject<T, TM>::GetBool(const std::string& key, bool def, const ObjectMap* dict) {
    return DictDetail::GetBool(key, def, dict);
}

using DictObjectSO = DictObject<std::string, Object>;

}  // namespace Zel

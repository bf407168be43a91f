/*
 * Reads typed values from an object dictionary, giving the caller's default when the dictionary or
 * key is missing. The number and bool readers go through GetString, so a value counts by its text
 * form, whatever its stored type.
 */
#include "sdk/core/Results/DictObject.hpp"

#include <cctype>

namespace Zel::DictDetail {

// Ignores surrounding whitespace and case: " TRUE " gives true, while "1" or "yes" gives no
// result. Trimming only narrows the local view.
std::optional<bool> ParseBool(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    auto equalsNoCase = [&](std::string_view word) {
        if (text.size() != word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            // Only the text is lowered, so word must be passed in lower case.
            if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
        }
        return true;
    };
    if (equalsNoCase("true")) return true;
    if (equalsNoCase("false")) return false;
    return std::nullopt;
}

Object Get(const std::string& key, const Object& def, const ObjectMap* dict) {
    if (!dict) return def;
    auto it = dict->find(key);
    // A key that is present wins, even if its value is absent; GetString falls back to def in that
    // case.
    return it == dict->end() ? def : it->second;
}

std::string GetString(const std::string& key, const std::string& def, const ObjectMap* dict) {
    if (!dict) return def;
    auto it = dict->find(key);
    if (it == dict->end()) return def;
    auto text = TextForm(it->second);
    return text ? *text : def;
}

// The result is borrowed, either the pointer the value hands out or def itself, so the caller must
// not delete it.
const ObjectMap* GetDictionary(const std::string& key, const ObjectMap* def, const ObjectMap* dict) {
    if (!dict) return def;
    auto it = dict->find(key);
    if (it == dict->end()) return def;
    const ObjectMap* inner = it->second.GetMap();
    return inner ? inner : def;
}

int32_t GetInt(const std::string& key, int32_t def, const ObjectMap* dict) {
    // The default travels as text and is parsed back: with def 7, a missing key yields "7" and
    // then 7. Text that does not parse, such as "abc", also gives def.
    const std::string text = GetString(key, std::to_string(def), dict);
    if (IsBlank(text)) return def;
    return Engine::TryParseInt32(text).value_or(def);
}

bool GetBool(const std::string& key, bool def, const ObjectMap* dict) {
    // "True" and "False" survive the round trip because ParseBool ignores case.
    const std::string text = GetString(key, def ? "True" : "False", dict);
    if (IsBlank(text)) return def;
    return ParseBool(text).value_or(def);
}

}  // namespace Zel::DictDetail

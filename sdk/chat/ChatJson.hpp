#pragma once
// JSON reading and writing shared by the chat records. Writers keep the declared member
// order (ordered_json) and write absent values as null. Readers take members in any order,
// ignore unknown ones and throw std::runtime_error on a member whose JSON type does not
// fit, so that a caller's "cannot be read" path applies.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Zel::Chat::ChatJson {

using Json = nlohmann::ordered_json;
// Language code to text; a null text stays null.
using TextMap = std::map<std::string, std::optional<std::string>>;

Json Text(const std::optional<std::string>& value);
Json Texts(const std::optional<std::vector<std::string>>& value);
Json Map(const std::optional<TextMap>& value);

// Missing or null gives nothing; a string its value; anything else throws.
std::optional<std::string> OptText(const Json& object, std::string_view key);
// Missing or null gives "".
std::string ReadText(const Json& object, std::string_view key);
// Integers; a numeric string is accepted as well (the serializer the back end answers
// for reads them so). Missing or null gives the default.
int64_t ReadInt64(const Json& object, std::string_view key, int64_t def = 0);
int32_t ReadInt32(const Json& object, std::string_view key, int32_t def = 0);
bool ReadBool(const Json& object, std::string_view key, bool def = false);
std::optional<TextMap> ReadMap(const Json& object, std::string_view key);
std::optional<std::vector<std::string>> ReadTexts(const Json& object, std::string_view key);
// The member when it is present and not null, else nullptr. Throws when `object` is not
// an object.
const Json* Member(const Json& object, std::string_view key);

// A list of records (each with ToJsonValue / FromJsonValue); absent as null, a null item
// as a default record.
template <class T>
Json RecordList(const std::optional<std::vector<T>>& list) {
    if (!list) return Json(nullptr);
    Json out = Json::array();
    for (const auto& item : *list) out.push_back(item.ToJsonValue());
    return out;
}

template <class T>
std::optional<std::vector<T>> ReadRecordList(const Json& object, std::string_view key) {
    const Json* v = Member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_array()) throw std::runtime_error("member \"" + std::string(key) + "\" is not an array");
    std::vector<T> out;
    out.reserve(v->size());
    for (const auto& item : *v) out.push_back(item.is_null() ? T{} : T::FromJsonValue(item));
    return out;
}

// Parses a text as one JSON value (throws on a syntax error or on nesting too deep).
Json Parse(std::string_view text);

}  // namespace Zel::Chat::ChatJson

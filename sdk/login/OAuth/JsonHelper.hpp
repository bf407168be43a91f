#pragma once
// Records with fixed JSON names as the browser sign-in reads and writes them, and their
// conversions to and from parameter maps (query strings and forms).
//
// A record type R provides `nlohmann::ordered_json ToJson() const` (its fields in their
// order, absent ones as null; a required field left empty throws JsonSerializationException)
// and `static R FromJson(const nlohmann::json&)` (a required field missing or an enumeration
// text that names no member throws JsonSerializationException; a value of the wrong kind
// throws JsonReaderException).

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zel::OAuth::Utils {

class JsonException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A required field missing or empty, or a text that is no member of an enumeration.
class JsonSerializationException : public JsonException {
public:
    using JsonException::JsonException;
};
// Text that is not JSON, or a value of the wrong kind.
class JsonReaderException : public JsonException {
public:
    using JsonException::JsonException;
};

// Name/value pairs in order. Set() replaces the value of a name already present.
class ParameterMap {
public:
    using Pair = std::pair<std::string, std::string>;
    ParameterMap() = default;
    ParameterMap(std::initializer_list<Pair> pairs) {
        for (const auto& p : pairs) Set(p.first, p.second);
    }
    void Set(const std::string& name, std::string value);
    const std::string* Get(std::string_view name) const;
    bool Contains(std::string_view name) const { return Get(name) != nullptr; }
    const std::vector<Pair>& Items() const { return m_items; }
    size_t Size() const { return m_items.size(); }
    bool operator==(const ParameterMap&) const = default;

private:
    std::vector<Pair> m_items;
};

// Decoded query pairs in order; a name may repeat.
using NameValueCollection = std::vector<std::pair<std::string, std::string>>;

// Helpers for the records' ToJson and FromJson.
namespace Json {
void PutRequired(nlohmann::ordered_json& out, const char* name, const std::string& value);
void PutOptional(nlohmann::ordered_json& out, const char* name, const std::optional<std::string>& value);
std::string GetRequired(const nlohmann::json& in, const char* name);
std::optional<std::string> GetOptional(const nlohmann::json& in, const char* name);
std::optional<int64_t> GetOptionalInt64(const nlohmann::json& in, const char* name);
// Object members of a nested record: none when absent or null.
const nlohmann::json* GetObject(const nlohmann::json& in, const char* name);

template <class E, size_t N>
E EnumFromText(const std::array<std::string_view, N>& texts, const std::string& text, const char* name) {
    for (size_t i = 0; i < N; ++i)
        if (texts[i] == text) return static_cast<E>(i);
    throw JsonSerializationException("Error converting value \"" + text + "\" of '" + name + "'");
}
template <class E, size_t N>
std::string EnumToText(const std::array<std::string_view, N>& texts, E value) {
    auto i = static_cast<size_t>(value);
    if (i >= N) throw JsonSerializationException("Enumeration value out of range: " + std::to_string(i));
    return std::string(texts[i]);
}
// Parses JSON text, throwing JsonReaderException when it is not JSON.
nlohmann::json Parse(const std::string& text);
}  // namespace Json

class JsonHelper {
public:
    // The record's fields as texts (numbers in decimal), in order, absent and empty ones dropped.
    template <class R>
    static ParameterMap ToDictionary(const R& record) {
        return FromJsonObject(record.ToJson());
    }
    template <class R>
    static R FromDictionary(const ParameterMap& map) {
        return R::FromJson(ToJsonObject(map));
    }
    // False (and `value` untouched) on a serialization failure; other failures pass through.
    template <class R>
    static bool TryGetFromDictionary(const ParameterMap& map, std::optional<R>& value) {
        try {
            value = FromDictionary<R>(map);
            return true;
        } catch (const JsonSerializationException&) {
            value.reset();
            return false;
        }
    }
    // A repeated name's values are joined by commas.
    template <class R>
    static bool TryGetFromNameValueCollection(const NameValueCollection& collection,
                                              std::optional<R>& value) {
        return TryGetFromDictionary(JoinRepeated(collection), value);
    }

    static ParameterMap FromJsonObject(const nlohmann::ordered_json& object);
    static nlohmann::json ToJsonObject(const ParameterMap& map);
    static ParameterMap JoinRepeated(const NameValueCollection& collection);
};

}  // namespace Zel::OAuth::Utils

/*
 * Converts between JSON values and the optional texts, numbers, lists and maps of the chat
 * records. Readers go through Member, which refuses a non-object and gives nullptr for a missing
 * or null member; the reader then returns its default or an absent value, or checks the JSON type
 * and reports a misfit through Wrong. Outside text enters through Parse, which limits its nesting.
 * No state is kept between calls.
 */
#include "sdk/chat/ChatJson.hpp"

#include <limits>
#include <stdexcept>

#include "engine/Text/JsonDepth.hpp"
#include "engine/Text/JsonFields.hpp"

namespace Zel::Chat::ChatJson {
namespace {

// Chat records nest a few levels; outside texts deeper than this are refused.
constexpr size_t kMaxDepth = 64;

// Names the offending member in the exception text. Being noreturn, it lets ReadInt64 end on a
// call to it without a return value.
[[noreturn]] void Wrong(std::string_view key, std::string_view wanted) {
    throw std::runtime_error("member \"" + std::string(key) + "\" is not " + std::string(wanted));
}

}  // namespace

Json Text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

Json Texts(const std::optional<std::vector<std::string>>& value) {
    if (!value) return Json(nullptr);
    Json out = Json::array();
    for (const auto& v : *value) out.push_back(v);
    return out;
}

Json Map(const std::optional<TextMap>& value) {
    if (!value) return Json(nullptr);
    Json out = Json::object();
    for (const auto& [k, v] : *value) out[k] = v;
    return out;
}

const Json* Member(const Json& object, std::string_view key) {
    if (!object.is_object()) throw std::runtime_error("not a JSON object");
    return Engine::JsonFields::Find(object, key);
}

std::optional<std::string> OptText(const Json& object, std::string_view key) {
    const Json* v = Member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) Wrong(key, "a string");
    return v->get<std::string>();
}

std::string ReadText(const Json& object, std::string_view key) { return OptText(object, key).value_or(""); }

int64_t ReadInt64(const Json& object, std::string_view key, int64_t def) {
    const Json* v = Member(object, key);
    if (!v) return def;
    if (auto n = Engine::JsonFields::Int64(*v)) return *n;
    // An integer that reaches this line did not fit, such as 9223372036854775808, one above the
    // int64_t maximum; a fraction such as 1.5 gets the other wording.
    Wrong(key, v->is_number_integer() ? "a 64-bit integer" : "an integer");
}

int32_t ReadInt32(const Json& object, std::string_view key, int32_t def) {
    // Reading at 64 bits first lets the range be tested before narrowing: 3000000000 is above
    // 2147483647 and throws instead of turning into a negative number.
    const int64_t v = ReadInt64(object, key, def);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        Wrong(key, "a 32-bit integer");
    }
    return static_cast<int32_t>(v);
}

bool ReadBool(const Json& object, std::string_view key, bool def) {
    const Json* v = Member(object, key);
    if (!v) return def;
    if (!v->is_boolean()) Wrong(key, "a boolean");
    return v->get<bool>();
}

std::optional<TextMap> ReadMap(const Json& object, std::string_view key) {
    const Json* v = Member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_object()) Wrong(key, "an object");
    TextMap out;
    for (auto it = v->begin(); it != v->end(); ++it) {
        if (it->is_null()) {
            out[it.key()] = "";
        } else if (it->is_string()) {
            out[it.key()] = it->get<std::string>();
        } else {
            Wrong(key, "an object of texts");
        }
    }
    return out;
}

std::optional<std::vector<std::string>> ReadTexts(const Json& object, std::string_view key) {
    const Json* v = Member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_array()) Wrong(key, "an array");
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const auto& item : *v) {
        // A null item becomes an empty text instead of being skipped, so later items keep their
        // index: ["a", null, "b"] gives three entries.
        if (item.is_null()) {
            out.emplace_back();
        } else if (item.is_string()) {
            out.push_back(item.get<std::string>());
        } else {
            Wrong(key, "an array of texts");
        }
    }
    return out;
}

Json Parse(std::string_view text) {
    return Engine::ParseOutsideJsonOrThrow<Json>(text, kMaxDepth, "JSON nested too deep");
}

}  // namespace Zel::Chat::ChatJson

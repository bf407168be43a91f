#include "sdk/login/OAuth/JsonHelper.hpp"

#include "engine/Text/JsonDepth.hpp"
#include "engine/Text/JsonFields.hpp"

namespace Zel::OAuth::Utils {

namespace {
// Deeper than any provider answer or token record; deeper outside text is refused.
constexpr size_t kMaxAnswerDepth = 64;
}  // namespace

void ParameterMap::Set(const std::string& name, std::string value) {
    for (auto& [k, v] : m_items)
        if (k == name) {
            v = std::move(value);
            return;
        }
    m_items.emplace_back(name, std::move(value));
}

const std::string* ParameterMap::Get(std::string_view name) const {
    for (const auto& [k, v] : m_items)
        if (k == name) return &v;
    return nullptr;
}

namespace Json {

void PutRequired(nlohmann::ordered_json& out, const char* name, const std::string& value) {
    if (value.empty())
        throw JsonSerializationException(std::string("Cannot write a null value for property '") + name +
                                         "'. Property requires a value.");
    out[name] = value;
}

void PutOptional(nlohmann::ordered_json& out, const char* name, const std::optional<std::string>& value) {
    if (value)
        out[name] = *value;
    else
        out[name] = nullptr;
}

namespace {
std::optional<std::string> TextOf(const nlohmann::json& v, const char* name) {
    if (v.is_null()) return std::nullopt;
    if (auto text = Engine::JsonFields::PrimitiveText(v)) return text;
    throw JsonReaderException(std::string("Unexpected value for '") + name + "'");
}
void RequireObject(const nlohmann::json& in) {
    if (!in.is_object()) throw JsonReaderException("Expected a JSON object");
}
}  // namespace

std::string GetRequired(const nlohmann::json& in, const char* name) {
    RequireObject(in);
    auto it = in.find(name);
    std::optional<std::string> text;
    if (it != in.end()) text = TextOf(*it, name);
    if (!text)
        throw JsonSerializationException(std::string("Required property '") + name + "' not found in JSON.");
    return *text;
}

std::optional<std::string> GetOptional(const nlohmann::json& in, const char* name) {
    RequireObject(in);
    auto it = in.find(name);
    if (it == in.end()) return std::nullopt;
    return TextOf(*it, name);
}

std::optional<int64_t> GetOptionalInt64(const nlohmann::json& in, const char* name) {
    RequireObject(in);
    const nlohmann::json* v = Engine::JsonFields::Find(in, name);
    if (!v) return std::nullopt;
    if (auto n = Engine::JsonFields::Int64(*v)) return n;
    throw JsonReaderException(std::string("Could not read '") + name + "' as a 64-bit integer");
}

const nlohmann::json* GetObject(const nlohmann::json& in, const char* name) {
    RequireObject(in);
    const nlohmann::json* v = Engine::JsonFields::Find(in, name);
    if (v && !v->is_object()) throw JsonReaderException(std::string("Expected an object for '") + name + "'");
    return v;
}

nlohmann::json Parse(const std::string& text) {
    // Provider answers are shallow; deeper outside text is refused before it is parsed.
    Engine::JsonRefused why = Engine::JsonRefused::No;
    auto parsed = Engine::ParseOutsideJson(text, kMaxAnswerDepth, &why);
    if (why == Engine::JsonRefused::TooDeep) throw JsonReaderException("The text is nested too deeply");
    if (why == Engine::JsonRefused::NotJson) throw JsonReaderException("The text is not JSON");
    return parsed;
}

}  // namespace Json

ParameterMap JsonHelper::FromJsonObject(const nlohmann::ordered_json& object) {
    ParameterMap map;
    for (const auto& [key, value] : object.items()) {
        std::string text;
        if (value.is_null()) continue;
        if (value.is_string())
            text = value.get<std::string>();
        else
            text = value.dump();
        if (!text.empty()) map.Set(key, std::move(text));
    }
    return map;
}

nlohmann::json JsonHelper::ToJsonObject(const ParameterMap& map) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [k, v] : map.Items()) object[k] = v;
    return object;
}

ParameterMap JsonHelper::JoinRepeated(const NameValueCollection& collection) {
    ParameterMap map;
    for (const auto& [k, v] : collection) {
        if (const std::string* had = map.Get(k))
            map.Set(k, *had + "," + v);
        else
            map.Set(k, v);
    }
    return map;
}

}  // namespace Zel::OAuth::Utils

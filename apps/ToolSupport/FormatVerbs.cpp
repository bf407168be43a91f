#include "apps/ToolSupport/FormatVerbs.hpp"

#include <iostream>

#include "apps/ToolSupport/ToolFiles.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Text/JsonDepth.hpp"

namespace QvnTools {

using nlohmann::json;

namespace {

constexpr size_t kMaxFileBytes = size_t{512} << 20;
constexpr size_t kMaxJsonBytes = size_t{512} << 20;
constexpr size_t kMaxJsonDepth = 64;

int Error(const std::string& tool, const std::string& message, int status = 1) {
    std::cerr << tool << ": error: " << message << "\n";
    return status;
}

}  // namespace

std::string KindNames(const std::vector<FormatKind>& kinds) {
    std::string names;
    for (const auto& k : kinds) names += (names.empty() ? "" : ", ") + k.name;
    return names;
}

const FormatKind* FindKind(const std::vector<FormatKind>& kinds, const std::string& name) {
    for (const auto& k : kinds)
        if (k.name == name) return &k;
    return nullptr;
}

int RunDump(const std::string& tool, const std::vector<FormatKind>& kinds, const std::string& kind,
            const std::string& file, const std::function<void(nlohmann::ordered_json&)>& extend) {
    const FormatKind* format = FindKind(kinds, kind);
    if (!format) return Error(tool, "unknown kind '" + kind + "' (" + KindNames(kinds) + ")", 2);
    std::string bytes;
    if (auto error = ReadInputFile(file, kMaxFileBytes, bytes); !error.empty()) return Error(tool, error);
    nlohmann::ordered_json out;
    try {
        out = format->dump(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        if (extend) extend(out);
    } catch (const std::exception& e) {
        return Error(tool, file + ": not a valid " + kind + " file: " + e.what());
    }
    // Texts that are not UTF-8 print with replacement characters rather than failing the dump.
    std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return 0;
}

int RunBuild(const std::string& tool, const std::vector<FormatKind>& kinds, const std::string& kind,
             const std::string& jsonFile, const std::string& out) {
    const FormatKind* format = FindKind(kinds, kind);
    if (!format) return Error(tool, "unknown kind '" + kind + "' (" + KindNames(kinds) + ")", 2);
    std::string text;
    if (auto error = ReadInputFile(jsonFile, kMaxJsonBytes, text); !error.empty()) return Error(tool, error);
    if (Engine::JsonNestingDepth(text) > kMaxJsonDepth)
        return Error(tool, jsonFile + ": nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    json description = json::parse(text, nullptr, false);
    if (description.is_discarded()) return Error(tool, jsonFile + ": not JSON");
    std::vector<uint8_t> bytes;
    try {
        bytes = format->build(description);
    } catch (const std::exception& e) {
        return Error(tool, jsonFile + ": " + e.what());
    }
    if (out.empty()) return Error(tool, "the output path is empty");
    std::string error = Engine::WriteFileAtomic(
        out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!error.empty()) return Error(tool, error);
    std::cout << "wrote " << out << " (" << bytes.size() << " bytes)\n";
    return 0;
}

void JsonIn::Fail(const std::string& what) const {
    throw FormatError(m_where.empty() ? what : m_where + ": " + what);
}

const json& JsonIn::Need(const char* key) const {
    if (!m_value->is_object()) Fail("must be a JSON object");
    if (!m_value->contains(key)) Fail(std::string("missing \"") + key + "\"");
    return m_value->at(key);
}

std::string JsonIn::Text(const char* key) const {
    const json& v = Need(key);
    if (!v.is_string()) Fail(std::string("\"") + key + "\" must be a text");
    return v.get<std::string>();
}

std::string JsonIn::TextOr(const char* key, const std::string& fallback) const {
    return Has(key) ? Text(key) : fallback;
}

int64_t JsonIn::Int(const char* key, int64_t lo, int64_t hi) const {
    const json& v = Need(key);
    bool ok = v.is_number_integer();
    int64_t value = 0;
    if (ok && v.is_number_unsigned()) {
        ok = v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX);
        if (ok) value = static_cast<int64_t>(v.get<uint64_t>());
    } else if (ok) {
        value = v.get<int64_t>();
    }
    if (!ok || value < lo || value > hi)
        Fail(std::string("\"") + key + "\" must be a whole number from " + std::to_string(lo) + " to " +
             std::to_string(hi));
    return value;
}

int64_t JsonIn::IntOr(const char* key, int64_t fallback, int64_t lo, int64_t hi) const {
    return Has(key) ? Int(key, lo, hi) : fallback;
}

bool JsonIn::BoolOr(const char* key, bool fallback) const {
    if (!Has(key)) return fallback;
    const json& v = m_value->at(key);
    if (!v.is_boolean()) Fail(std::string("\"") + key + "\" must be true or false");
    return v.get<bool>();
}

double JsonIn::Number(const char* key) const {
    const json& v = Need(key);
    if (!v.is_number()) Fail(std::string("\"") + key + "\" must be a number");
    return v.get<double>();
}

std::vector<JsonIn> JsonIn::List(const char* key) const {
    const json& v = Need(key);
    if (!v.is_array()) Fail(std::string("\"") + key + "\" must be a list");
    std::vector<JsonIn> items;
    items.reserve(v.size());
    const std::string prefix = m_where.empty() ? key : m_where + "." + key;
    for (size_t i = 0; i < v.size(); ++i) items.emplace_back(v[i], prefix + "[" + std::to_string(i) + "]");
    return items;
}

std::vector<std::string> JsonIn::Texts(const char* key) const {
    std::vector<std::string> out;
    for (const JsonIn& item : List(key)) {
        if (!item.Raw().is_string()) item.Fail("must be a text");
        out.push_back(item.Raw().get<std::string>());
    }
    return out;
}

std::vector<uint8_t> JsonIn::Hex(const char* key) const {
    auto bytes = FromHex(Text(key));
    if (!bytes) Fail(std::string("\"") + key + "\" must be hex digit pairs");
    return *bytes;
}

JsonIn Described(const json& description, const std::string& kind) {
    JsonIn in(description, "");
    if (!description.is_object()) in.Fail("the description must be a JSON object");
    if (in.Has("kind") && in.Text("kind") != kind)
        in.Fail("the description is of kind '" + in.Text("kind") + "', not '" + kind + "'");
    return in;
}

}  // namespace QvnTools

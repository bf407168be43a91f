#pragma once
// The "dump <kind> <file>" and "build <kind> <in.json> <out>" verbs of the content tools: every
// field of a file as JSON on standard output, and a file written from the same JSON.
//
// Fields that the writer derives (offsets, pools, lengths, ids) are printed by dump and
// recomputed by build, so that build(dump(file)) is the file as this project writes it.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace QvnTools {

// Bad file bytes or a bad JSON description; the message says where and what.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FormatKind {
    std::string name;
    std::string summary;
    std::function<nlohmann::ordered_json(std::span<const uint8_t>)> dump;  // fields in file order
    std::function<std::vector<uint8_t>(const nlohmann::json&)> build;
};

// The kinds as "a, b, c" for messages and help.
std::string KindNames(const std::vector<FormatKind>& kinds);
const FormatKind* FindKind(const std::vector<FormatKind>& kinds, const std::string& name);

// Run a verb and return the exit status: 0, 1 for a damaged file, a bad description or a write
// failure, 2 for an unknown kind. Messages go to stderr as "<tool>: error: ...".
// `extend`, when given, adds to the dump before it is printed (it throws like a dump does).
int RunDump(const std::string& tool, const std::vector<FormatKind>& kinds, const std::string& kind,
            const std::string& file, const std::function<void(nlohmann::ordered_json&)>& extend = {});
int RunBuild(const std::string& tool, const std::vector<FormatKind>& kinds, const std::string& kind,
             const std::string& jsonFile, const std::string& out);

// Typed access to a JSON description with messages that name the place ("bundles[2]: \"hash\"
// must be a text").
class JsonIn {
public:
    JsonIn(const nlohmann::json& value, std::string where) : m_value(&value), m_where(std::move(where)) {}

    [[noreturn]] void Fail(const std::string& what) const;
    bool Has(const char* key) const { return m_value->is_object() && m_value->contains(key); }
    const nlohmann::json& Raw() const { return *m_value; }
    const std::string& Where() const { return m_where; }

    std::string Text(const char* key) const;
    std::string TextOr(const char* key, const std::string& fallback) const;
    int64_t Int(const char* key, int64_t lo, int64_t hi) const;
    int64_t IntOr(const char* key, int64_t fallback, int64_t lo, int64_t hi) const;
    bool BoolOr(const char* key, bool fallback) const;
    double Number(const char* key) const;
    std::vector<JsonIn> List(const char* key) const;  // a required list of anything
    std::vector<std::string> Texts(const char* key) const;
    // Hex text as bytes.
    std::vector<uint8_t> Hex(const char* key) const;

private:
    const nlohmann::json& Need(const char* key) const;
    const nlohmann::json* m_value;
    std::string m_where;
};

// A described object ("{kind}") must be a JSON object whose "kind", when given, is `kind`.
JsonIn Described(const nlohmann::json& description, const std::string& kind);

}  // namespace QvnTools

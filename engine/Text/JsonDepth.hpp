#pragma once
// How deeply a JSON text nests objects and arrays, counted outside strings, before it is
// parsed: readers of outside JSON refuse deep texts this way (a recursive parser or a
// recursive writer would otherwise run out of stack). An unmatched closing bracket counts
// nothing; the walk stops as soon as the depth passes `stopAbove`.
//
// ParseOutsideJson is the one bounded read of JSON text from outside (server answers, bridge
// texts, bundle content, files others may have written): each caller says how deep its
// texts may nest. Nothing deeper is materialised, so neither the parser nor a later copy,
// dump or destructor of the value can run out of stack.

#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Engine {

size_t JsonNestingDepth(std::string_view text, size_t stopAbove = std::numeric_limits<size_t>::max());

// Why a bounded read gave no value.
enum class JsonRefused { No, NotJson, TooDeep };

// The parsed value, or a discarded one for text that is not JSON or nests deeper than
// `maxDepth` (`why`, when given, says which). Never throws.
template <class J = nlohmann::json>
J ParseOutsideJson(std::string_view text, size_t maxDepth, JsonRefused* why = nullptr) {
    if (JsonNestingDepth(text, maxDepth) > maxDepth) {
        if (why) *why = JsonRefused::TooDeep;
        return J(J::value_t::discarded);
    }
    J value = J::parse(text, nullptr, false);
    if (why) *why = value.is_discarded() ? JsonRefused::NotJson : JsonRefused::No;
    return value;
}

// The same read for callers that throw: std::runtime_error(`tooDeep`) for a text deeper than
// `maxDepth`, the parser's own error for text that is not JSON.
template <class J = nlohmann::json>
J ParseOutsideJsonOrThrow(std::string_view text, size_t maxDepth, const std::string& tooDeep) {
    if (JsonNestingDepth(text, maxDepth) > maxDepth) throw std::runtime_error(tooDeep);
    return J::parse(text);
}

// `value` written compactly (invalid UTF-8 replaced) for a log line, with every object or
// array deeper than `maxDepth` written as "...": the writer recurses, so a value of unknown
// depth is never dumped whole.
template <class J>
std::string DumpJsonWithin(const J& value, size_t maxDepth) {
    struct Cut {
        static J Copy(const J& v, size_t levelsLeft) {
            if (!v.is_structured()) return v;
            if (levelsLeft == 0) return J("...");
            J out = v.is_object() ? J::object() : J::array();
            if (v.is_object())
                for (auto it = v.begin(); it != v.end(); ++it)
                    out[it.key()] = Copy(it.value(), levelsLeft - 1);
            else
                for (const auto& item : v) out.push_back(Copy(item, levelsLeft - 1));
            return out;
        }
    };
    return Cut::Copy(value, maxDepth).dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace Engine

#pragma once
// The file services' answers are outside text: they are read only when they nest no deeper
// than kMaxDepth (the JSON library reads and writes values recursively, and a deep text
// would run out of stack), and logs show them cut to kLogBytes.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace Zel::FileAnswers {

inline constexpr size_t kMaxDepth = 64;
inline constexpr size_t kLogBytes = 512;

// The text as JSON; a discarded value for text that is not JSON or nests too deeply.
nlohmann::json Parse(std::string_view text);
// The same, keeping the members in the answer's order (for answers passed on as text).
nlohmann::ordered_json ParseOrdered(std::string_view text);
// The text for a log line: at most kLogBytes, with "..." where it was cut.
std::string ForLog(std::string_view text);
// A value written for a log line, levels below kMaxDepth as "...", cut the same way.
std::string ValueForLog(const nlohmann::json& value);

}  // namespace Zel::FileAnswers

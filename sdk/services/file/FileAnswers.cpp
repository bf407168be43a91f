/*
 * Reads the file services' answers and shortens them for the log, with one depth limit for parsing
 * and for dumping.
 */
#include "sdk/services/file/FileAnswers.hpp"

#include "engine/Text/JsonDepth.hpp"

namespace Zel::FileAnswers {

nlohmann::json Parse(std::string_view text) { return Engine::ParseOutsideJson(text, kMaxDepth); }

nlohmann::ordered_json ParseOrdered(std::string_view text) {
    return Engine::ParseOutsideJson<nlohmann::ordered_json>(text, kMaxDepth);
}

std::string ForLog(std::string_view text) {
    if (text.size() <= kLogBytes) return std::string(text);
    // A text of 600 bytes comes out as 515: the first 512 and the three dots.
    return std::string(text.substr(0, kLogBytes)) + "...";
}

std::string ValueForLog(const nlohmann::json& value) {
    return ForLog(Engine::DumpJsonWithin(value, kMaxDepth));
}

}  // namespace Zel::FileAnswers

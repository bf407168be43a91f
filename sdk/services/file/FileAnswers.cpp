#include "sdk/services/file/FileAnswers.hpp"

#include "engine/Text/JsonDepth.hpp"

namespace Zel::FileAnswers {

nlohmann::json Parse(std::string_view text) {
    if (Engine::JsonNestingDepth(text, kMaxDepth) > kMaxDepth)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

nlohmann::ordered_json ParseOrdered(std::string_view text) {
    if (Engine::JsonNestingDepth(text, kMaxDepth) > kMaxDepth)
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    return nlohmann::ordered_json::parse(text, nullptr, false);
}

std::string ForLog(std::string_view text) {
    if (text.size() <= kLogBytes) return std::string(text);
    return std::string(text.substr(0, kLogBytes)) + "...";
}

std::string ValueForLog(const nlohmann::json& value) {
    return ForLog(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace Zel::FileAnswers

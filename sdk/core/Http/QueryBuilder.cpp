#include "sdk/core/Http/QueryBuilder.hpp"

#include "engine/Text/Hex.hpp"

namespace Zel {

std::string QueryBuilder::Escape(std::string_view text) { return EscapeWith(text, ":@/"); }

std::string QueryBuilder::EscapeData(std::string_view text) { return EscapeWith(text, ""); }

std::string QueryBuilder::EscapeWith(std::string_view text, std::string_view alsoKept) {
    const std::string kept = std::string(Engine::Hex::kUriUnreserved.kept) + std::string(alsoKept);
    return Engine::Hex::PercentEncode(text, {kept, false, Engine::Hex::Case::Upper});
}

std::string QueryBuilder::Append(const std::string& base,
                                 const std::vector<std::pair<std::string, std::string>>& params) {
    std::string out = base;
    bool first = base.find('?') == std::string::npos;
    for (const auto& [name, value] : params) {
        out.push_back(first ? '?' : '&');
        first = false;
        out += Escape(name);
        out.push_back('=');
        out += Escape(value);
    }
    return out;
}

}  // namespace Zel

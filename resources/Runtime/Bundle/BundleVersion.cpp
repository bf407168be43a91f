/*
 * Trims blanks and one leading plus here, then leaves the sign, digits and range to the strict
 * integer parser.
 */
#include "resources/Runtime/Bundle/BundleVersion.hpp"

#include "engine/Text/StrictNumber.hpp"

namespace Qvn::ResourceManagement {

namespace {
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::optional<int64_t> ParseBundleVersion(std::string_view text) noexcept {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    // The plus goes only when a digit follows: "+7" becomes "7", while "+-7" keeps its plus.
    if (text.size() > 1 && text.front() == '+' && IsDigit(text[1])) text.remove_prefix(1);
    return Engine::ParseStrictInt64(text);
}

}  // namespace Qvn::ResourceManagement

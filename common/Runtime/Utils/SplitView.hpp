#pragma once

#include <string_view>
#include <vector>

namespace Qvn {

// The parts of text between separators, empty parts kept (as the runtime's Split):
// "" gives one empty part, "a;" two.
inline std::vector<std::string_view> SplitView(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace Qvn

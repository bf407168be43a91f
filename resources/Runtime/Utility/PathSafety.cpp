/*
 * Plain character checks on names, hashes, asset paths and numbers held as text; nothing here
 * touches the file system or changes its input.
 */
#include "resources/Runtime/Utility/PathSafety.hpp"

namespace Qvn::ResourceManagement::PathSafety {

bool IsSafeComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    return true;
}

bool IsHexHash(std::string_view text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

bool IsSafeAssetPath(std::string_view path) {
    if (path.empty()) return true;
    if (path.front() == '/') return false;
    size_t start = 0;
    // The <= lets the part after a final slash be looked at too, and start ends at size + 1.
    // "a/../b" stops at its second part; "a//b" passes, as an empty part is accepted.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..") return false;
        for (char c : part)
            if (c == '\\' || c == ':' || c == '\0') return false;
        start = end + 1;
    }
    return true;
}

bool IsDecimal(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace Qvn::ResourceManagement::PathSafety

#include "engine/File/PathSafety.hpp"

namespace Engine::PathSafety {

namespace {

// Calls `part` for each '/'-separated piece of `path` (empty pieces included) until it
// answers false; whether every piece was accepted.
template <class F>
bool EachPart(std::string_view path, F part) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (!part(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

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
    return EachPart(path, [](std::string_view part) {
        if (part == "." || part == "..") return false;
        for (char c : part)
            if (c == '\\' || c == ':' || c == '\0') return false;
        return true;
    });
}

bool IsDecimal(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::string> NormalizeRelativePath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string out;
    const bool ok = EachPart(path, [&](std::string_view part) {
        if (part == "..") return false;
        if (!part.empty() && part != ".") {
            if (!out.empty()) out.push_back('/');
            out.append(part);
        }
        return true;
    });
    if (!ok || out.empty()) return std::nullopt;
    return out;
}

}  // namespace Engine::PathSafety

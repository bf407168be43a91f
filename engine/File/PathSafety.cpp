#include "engine/File/PathSafety.hpp"

#include <cstdint>
#include <cstring>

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

namespace {

// Whether any byte of `text` is a backslash, a colon or NUL, eight bytes at a time.
bool HasForbiddenByte(std::string_view text) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    auto has = [](uint64_t word, uint8_t c) {
        const uint64_t x = word ^ (kOnes * c);
        return (x - kOnes) & ~x & kHighs;
    };
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        uint64_t word = kOnes * 'a';  // a harmless filler for a short tail
        const size_t n = left < 8 ? left : 8;
        std::memcpy(&word, p, n);
        if (has(word, '\\') | has(word, ':') | has(word, 0)) return true;
        p += n;
        left -= n;
    }
    return false;
}

}  // namespace

bool IsSafeAssetPath(std::string_view path) {
    if (path.empty()) return true;
    if (path.front() == '/') return false;
    // Manifests check hundreds of thousands of paths on load: one word-wide scan for the
    // forbidden bytes, then a look at the dots that start a piece ("." and ".." refused).
    if (HasForbiddenByte(path)) return false;
    const char* const begin = path.data();
    const char* const end = begin + path.size();
    for (const char* dot = begin; (dot = static_cast<const char*>(std::memchr(dot, '.', end - dot))); ++dot) {
        if (dot != begin && dot[-1] != '/') continue;
        const char* next = dot + 1;
        if (next != end && *next == '.') ++next;
        if (next == end || *next == '/') return false;
    }
    return true;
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

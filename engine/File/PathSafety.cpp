#include "engine/File/PathSafety.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    const char* p = text.data();
    size_t n = text.size();
#if defined(__SSE2__)
    // Sixteen digits a step (a manifest checks one hash per bundle on load); a text of sixteen
    // or more ends with the sixteen bytes before its end, which may overlap the block before.
    if (n >= 16) {
        auto hex = [](const char* at) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i digit = _mm_sub_epi8(u, _mm_set1_epi8('0'));
            const __m128i letter = _mm_sub_epi8(_mm_or_si128(u, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
            const __m128i ok = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit),
                                            _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter));
            return _mm_movemask_epi8(ok) == 0xFFFF;
        };
        for (size_t from = 0; from + 16 <= n; from += 16)
            if (!hex(p + from)) return false;
        return hex(p + n - 16);
    }
#endif
    // One flag over the whole text: random digits would mispredict a branch per character.
    bool bad = false;
    for (; n > 0; --n, ++p) {
        const unsigned u = static_cast<unsigned char>(*p);
        bad |= !((u - '0' <= 9u) | ((u | 0x20u) - 'a' <= 5u));
    }
    return !bad;
}

namespace {

// Where `c` stands among `n` (at most 16) bytes at `p`: bit i for byte i.
struct Block {
#if defined(__SSE2__)
    __m128i bytes;
    Block(const char* p, size_t n) {
        if (n == 16) {
            bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        } else {
            alignas(16) char tail[16];
            std::memset(tail, 'a', sizeof tail);  // a harmless filler
            std::memcpy(tail, p, n);
            bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
        }
    }
    uint32_t Where(char c) const {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
    }
#else
    char bytes[16];
    Block(const char* p, size_t n) {
        std::memset(bytes, 'a', sizeof bytes);
        std::memcpy(bytes, p, n);
    }
    uint32_t Where(char c) const {
        uint32_t bits = 0;
        for (int i = 0; i < 16; ++i) bits |= static_cast<uint32_t>(bytes[i] == c) << i;
        return bits;
    }
#endif
};

}  // namespace

bool IsSafeAssetPath(std::string_view path) {
    if (path.empty()) return true;
    if (path.front() == '/') return false;
    // Manifests check hundreds of thousands of paths on load: one pass sixteen bytes at a time
    // for the forbidden bytes and the dots, and a closer look only at a dot that starts a
    // piece ("." and ".." refused).
    const char* const begin = path.data();
    const size_t size = path.size();
    for (size_t from = 0; from < size; from += 16) {
        // A path of sixteen bytes or more ends with the sixteen bytes before its end, which
        // may overlap the block before (the checks give the same answer twice); a shorter one
        // is copied into a filled block.
        const size_t at = size - from >= 16 || size < 16 ? from : size - 16;
        const Block block(begin + at, size - at < 16 ? size - at : 16);
        if (block.Where('\\') | block.Where(':') | block.Where('\0')) return false;
        for (uint32_t dots = block.Where('.'); dots != 0; dots &= dots - 1) {
            const size_t dot = at + static_cast<size_t>(__builtin_ctz(dots));
            if (dot != 0 && begin[dot - 1] != '/') continue;
            size_t next = dot + 1;
            if (next != size && begin[next] == '.') ++next;
            if (next == size || begin[next] == '/') return false;
        }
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

// CRC-32 of the ZIP format. zlib's own (1.2.13) works a few bytes a step; processors with the
// carry-less multiply instruction fold 64 bytes a step instead (the folding method for
// reflected polynomials), about ten times faster. Same values: zlib takes what is left over.

#include <zlib.h>

#include <cstdint>
#include <span>

#include "engine/Bundle/Zip.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Engine::Zip {
namespace {

#if defined(__x86_64__)

// x^n mod P for the fold distances (bit-reflected, shifted one place as the folding needs),
// and the Barrett pair: the polynomial P and floor(x^64 / P).
constexpr uint64_t kFold512Low = 0x154442bd4, kFold512High = 0x1c6e41596;
constexpr uint64_t kFold128Low = 0x1751997d0, kFold128High = 0x0ccaa009e;
constexpr uint64_t kFold64 = 0x163cd6124;
constexpr uint64_t kPoly = 0x1db710641, kMu = 0x1f7011641;

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The running (not inverted) value over `blocks` 16-byte blocks, at least four.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldBlocks(uint32_t crc, const uint8_t* p, size_t blocks) {
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load(p + 16);
    __m128i x2 = Load(p + 32);
    __m128i x3 = Load(p + 48);
    p += 64;
    blocks -= 4;
    const __m128i k512 =
        _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
    for (; blocks >= 4; blocks -= 4, p += 64) {
        x0 = Fold(x0, k512, Load(p));
        x1 = Fold(x1, k512, Load(p + 16));
        x2 = Fold(x2, k512, Load(p + 32));
        x3 = Fold(x3, k512, Load(p + 48));
    }
    const __m128i k128 =
        _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
    __m128i x = Fold(x0, k128, x1);
    x = Fold(x, k128, x2);
    x = Fold(x, k128, x3);
    for (; blocks > 0; --blocks, p += 16) x = Fold(x, k128, Load(p));

    // 128 -> 64 bits (appending the 32 zero bits of the CRC's definition), then 64 -> 32.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, k128, 0x10), _mm_srli_si128(x, 8));
    const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k64, 0x00), _mm_srli_si128(x, 4));
    // Barrett reduction of the 64 remaining bits.
    const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kMu), static_cast<long long>(kPoly));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool HaveCarrylessMultiply() {
    static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return have;
}

#endif

}  // namespace

uint32_t Crc32(uint32_t crc, std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
#if defined(__x86_64__)
    // Short texts gain nothing from the set-up.
    if (n >= 256 && HaveCarrylessMultiply()) {
        const size_t blocks = n / 16;
        crc = ~FoldBlocks(~crc, p, blocks);
        p += blocks * 16;
        n -= blocks * 16;
    }
#endif
    return static_cast<uint32_t>(crc32_z(crc, p, n));
}

}  // namespace Engine::Zip

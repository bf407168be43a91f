#include "network/Crypto/CounterModeCryptoTransform.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define QVN_VECTOR_AES 1
#endif

namespace Crypto {

struct CounterModeCryptoTransform::VectorAes {
    alignas(16) uint8_t roundKeys[15][16];
    int rounds = 0;
    uint64_t hi = 0, lo = 0;  // the next counter block as a 128-bit number
    uint8_t pad[16] = {};     // keystream of the block before it
    size_t padLeft = 0;       // its last bytes, not used yet
};

namespace {

#ifdef QVN_VECTOR_AES
using VectorAes = CounterModeCryptoTransform::VectorAes;

// The vector AES flag read from the processor itself: clang has no name for it in
// __builtin_cpu_supports (the AVX2 check covers the system's saving of the wide registers).
bool CpuHasVaes() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && ((c >> 9) & 1);
}

bool HaveVectorAes() {
    static const bool have = __builtin_cpu_supports("aes") && __builtin_cpu_supports("avx2") && CpuHasVaes();
    return have;
}

__attribute__((target("aes"))) uint32_t SubWord(uint32_t w) {
    // The assist instruction's low word is the S-box applied to the bytes of its second word.
    return static_cast<uint32_t>(
        _mm_cvtsi128_si32(_mm_aeskeygenassist_si128(_mm_set_epi32(0, 0, static_cast<int>(w), 0), 0)));
}

// The key schedule of FIPS-197 over little-endian words, so that each round key's bytes
// lie in memory as the AES instructions take them.
void ExpandKey(std::span<const uint8_t> key, VectorAes& v) {
    const size_t nk = key.size() / 4;
    v.rounds = static_cast<int>(nk) + 6;
    const size_t total = 4 * (static_cast<size_t>(v.rounds) + 1);
    uint32_t w[60];
    std::memcpy(w, key.data(), key.size());
    uint32_t rcon = 1;
    for (size_t i = nk; i < total; ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0) {
            t = std::rotr(SubWord(t), 8) ^ rcon;
            rcon = (rcon << 1) ^ ((rcon & 0x80) ? 0x11b : 0);
        } else if (nk > 6 && i % nk == 4) {
            t = SubWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    std::memcpy(v.roundKeys, w, total * 4);
    OPENSSL_cleanse(w, sizeof w);
}

// The next counter block's keystream into v.pad; the counter moves on (carrying over 128 bits).
__attribute__((target("aes"))) void NextPad(VectorAes& v) {
    __m128i b = _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(v.lo)),
                               static_cast<long long>(__builtin_bswap64(v.hi)));
    b = _mm_xor_si128(b, _mm_load_si128(reinterpret_cast<const __m128i*>(v.roundKeys[0])));
    for (int r = 1; r < v.rounds; ++r)
        b = _mm_aesenc_si128(b, _mm_load_si128(reinterpret_cast<const __m128i*>(v.roundKeys[r])));
    b = _mm_aesenclast_si128(b, _mm_load_si128(reinterpret_cast<const __m128i*>(v.roundKeys[v.rounds])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v.pad), b);
    if (++v.lo == 0) ++v.hi;
}

// The keystream of the 16 counter blocks from (hi, lo), two blocks per register; lo + 15
// must not carry. The rounds are a constant so that the blocks stay in registers.
template <int Rounds>
__attribute__((target("aes,vaes,avx2"), always_inline)) inline void KeystreamRun(const __m256i* keys,
                                                                                 uint64_t hi, uint64_t lo,
                                                                                 __m256i* b) {
    // Counters are kept byte-reversed (low half first) so that they add as numbers.
    const __m256i reverse =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
    const __m256i two = _mm256_set_epi64x(0, 2, 0, 2);
    const auto h = static_cast<long long>(hi);
    __m256i c = _mm256_set_epi64x(h, static_cast<long long>(lo + 1), h, static_cast<long long>(lo));
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        b[i] = _mm256_xor_si256(_mm256_shuffle_epi8(c, reverse), keys[0]);
        c = _mm256_add_epi64(c, two);
    }
#pragma GCC unroll 16
    for (int r = 1; r < Rounds; ++r) {
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) b[i] = _mm256_aesenc_epi128(b[i], keys[r]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) b[i] = _mm256_aesenclast_epi128(b[i], keys[Rounds]);
}

// Runs of 16 blocks; returns the bytes done. A rest of more than one block (a small frame)
// is done from one more run, whose unused blocks are dropped and whose last used block
// keeps its unused bytes. Stops short of a carry out of the counter's low half, which the
// block-wise path takes.
template <int Rounds>
__attribute__((target("aes,vaes,avx2"))) size_t TransformRuns(VectorAes& v, const uint8_t* in, uint8_t* out,
                                                              size_t n) {
    constexpr size_t Run = 256;
    constexpr uint64_t LastLo = std::numeric_limits<uint64_t>::max() - 16;
    __m256i keys[Rounds + 1];
#pragma GCC unroll 16
    for (int r = 0; r <= Rounds; ++r)
        keys[r] =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(v.roundKeys[r])));
    size_t done = 0;
    __m256i b[8];
    while (n - done >= Run && v.lo <= LastLo) {
        KeystreamRun<Rounds>(keys, v.hi, v.lo, b);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            auto* o = reinterpret_cast<__m256i*>(out + done + 32 * static_cast<size_t>(i));
            const auto* p = reinterpret_cast<const __m256i*>(in + done + 32 * static_cast<size_t>(i));
            _mm256_storeu_si256(o, _mm256_xor_si256(b[i], _mm256_loadu_si256(p)));
        }
        v.lo += 16;
        done += Run;
    }
    const size_t rest = n - done;
    if (rest > 16 && rest < Run && v.lo <= LastLo) {
        alignas(32) uint8_t ks[Run];
        KeystreamRun<Rounds>(keys, v.hi, v.lo, b);
        for (int i = 0; i < 8; ++i) _mm256_store_si256(reinterpret_cast<__m256i*>(ks + 32 * i), b[i]);
        size_t i = 0;
        for (; i + 32 <= rest; i += 32) {
            const auto* p = reinterpret_cast<const __m256i*>(in + done + i);
            const auto* k = reinterpret_cast<const __m256i*>(ks + i);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done + i),
                                _mm256_xor_si256(_mm256_loadu_si256(p), _mm256_load_si256(k)));
        }
        for (; i < rest; ++i) out[done + i] = in[done + i] ^ ks[i];
        const size_t blocks = (rest + 15) / 16;
        v.lo += blocks;
        if (rest % 16 != 0) {
            std::memcpy(v.pad, ks + 16 * (blocks - 1), 16);
            v.padLeft = 16 - rest % 16;
        }
        done = n;
    }
    return done;
}

size_t TransformRuns(VectorAes& v, const uint8_t* in, uint8_t* out, size_t n) {
    switch (v.rounds) {
        case 10:
            return TransformRuns<10>(v, in, out, n);
        case 12:
            return TransformRuns<12>(v, in, out, n);
        default:
            return TransformRuns<14>(v, in, out, n);
    }
}

void Transform(VectorAes& v, const uint8_t* in, uint8_t* out, size_t n) {
    for (; n > 0 && v.padLeft > 0; --n, --v.padLeft) *out++ = *in++ ^ v.pad[16 - v.padLeft];
    const size_t runs = TransformRuns(v, in, out, n);
    in += runs;
    out += runs;
    n -= runs;
    while (n > 0) {
        NextPad(v);
        const size_t k = std::min<size_t>(n, 16);
        for (size_t i = 0; i < k; ++i) out[i] = in[i] ^ v.pad[i];
        in += k;
        out += k;
        n -= k;
        v.padLeft = 16 - k;
    }
}
#endif

}  // namespace

CounterModeCryptoTransform::CounterModeCryptoTransform(std::span<const uint8_t> key,
                                                       std::span<const uint8_t> counter) {
    if (key.empty()) throw std::invalid_argument("Value cannot be null. (Parameter 'key')");
    if (counter.empty()) throw std::invalid_argument("Value cannot be null. (Parameter 'counter')");
    if (counter.size() != BlockSize)
        throw std::invalid_argument(
            "Counter size must be same as block size (actual: " + std::to_string(counter.size()) +
            ", expected: " + std::to_string(BlockSize) + ")");
    const EVP_CIPHER* cipher = nullptr;
    switch (key.size()) {
        case 16:
            cipher = EVP_aes_128_ctr();
            break;
        case 24:
            cipher = EVP_aes_192_ctr();
            break;
        case 32:
            cipher = EVP_aes_256_ctr();
            break;
        default:
            throw std::invalid_argument("Specified key is not a valid size for this algorithm.");
    }
#ifdef QVN_VECTOR_AES
    if (HaveVectorAes()) {
        m_vector = std::make_unique<VectorAes>();
        ExpandKey(key, *m_vector);
        for (int i = 0; i < 8; ++i) {
            m_vector->hi = (m_vector->hi << 8) | counter[static_cast<size_t>(i)];
            m_vector->lo = (m_vector->lo << 8) | counter[static_cast<size_t>(i) + 8];
        }
        return;
    }
#endif
    m_ctx = EVP_CIPHER_CTX_new();
    if (!m_ctx || EVP_EncryptInit_ex(m_ctx, cipher, nullptr, key.data(), counter.data()) != 1) {
        EVP_CIPHER_CTX_free(m_ctx);
        throw std::runtime_error("AES counter mode set-up failed");
    }
}

CounterModeCryptoTransform::~CounterModeCryptoTransform() {
    EVP_CIPHER_CTX_free(m_ctx);
    // The key schedule is the key: wiped as OpenSSL wipes its own.
    if (m_vector) OPENSSL_cleanse(m_vector.get(), sizeof(VectorAes));
}

int CounterModeCryptoTransform::TransformBlock(const uint8_t* inputBuffer, int inputOffset, int inputCount,
                                               uint8_t* outputBuffer, int outputOffset) {
    if (inputCount < 0 || inputOffset < 0 || outputOffset < 0) throw std::out_of_range("negative range");
    if (inputCount == 0) return 0;
#ifdef QVN_VECTOR_AES
    if (m_vector) {
        Transform(*m_vector, inputBuffer + inputOffset, outputBuffer + outputOffset,
                  static_cast<size_t>(inputCount));
        m_position += static_cast<uint64_t>(inputCount);
        return inputCount;
    }
#endif
    int outLen = 0;
    if (EVP_EncryptUpdate(m_ctx, outputBuffer + outputOffset, &outLen, inputBuffer + inputOffset,
                          inputCount) != 1 ||
        outLen != inputCount)
        throw std::runtime_error("AES counter mode transform failed");
    m_position += static_cast<uint64_t>(inputCount);
    return inputCount;
}

std::vector<uint8_t> CounterModeCryptoTransform::TransformFinalBlock(const uint8_t* inputBuffer,
                                                                     int inputOffset, int inputCount) {
    std::vector<uint8_t> out(static_cast<size_t>(std::max(inputCount, 0)));
    if (inputCount > 0) TransformBlock(inputBuffer, inputOffset, inputCount, out.data(), 0);
    return out;
}

}  // namespace Crypto

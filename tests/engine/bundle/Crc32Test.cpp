// The ZIP CRC-32 against zlib's for every short length, unaligned starts, continued values and
// large buffers (the folding path and the bytes it leaves to zlib).

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/Bundle/Zip.hpp"

namespace {

uint32_t Zlib(uint32_t crc, const uint8_t* p, size_t n) { return static_cast<uint32_t>(crc32_z(crc, p, n)); }

}  // namespace

TEST(ZipCrc32, EqualsZlibForEveryLengthStartAndSeed) {
    std::mt19937_64 random(7);
    std::vector<uint8_t> bytes((1u << 20) + 97);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    for (const uint32_t seed : {0u, 0xFFFFFFFFu, 0x1234ABCDu}) {
        for (size_t start = 0; start < 16; ++start) {
            for (size_t n = 0; n <= 600; ++n)
                ASSERT_EQ(Engine::Zip::Crc32(seed, {bytes.data() + start, n}),
                          Zlib(seed, bytes.data() + start, n))
                    << "seed " << seed << " start " << start << " length " << n;
            const size_t large = bytes.size() - start;
            ASSERT_EQ(Engine::Zip::Crc32(seed, {bytes.data() + start, large}),
                      Zlib(seed, bytes.data() + start, large));
        }
    }
    // Uniform bytes (all zero, all one) and a value continued over pieces of odd sizes.
    for (const uint8_t fill : {uint8_t{0}, uint8_t{0xFF}}) {
        const std::vector<uint8_t> same(70000, fill);
        EXPECT_EQ(Engine::Zip::Crc32(0, same), Zlib(0, same.data(), same.size()));
    }
    uint32_t pieces = 0;
    for (size_t at = 0, n = 1; at < bytes.size(); at += n, n = n * 3 + 1)
        pieces = Engine::Zip::Crc32(pieces, {bytes.data() + at, std::min(n, bytes.size() - at)});
    EXPECT_EQ(pieces, Zlib(0, bytes.data(), bytes.size()));
}

// The counter-mode cipher, CRC-32 and LZ4 packing against independent tools.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "NetTestUtil.hpp"
#include "network/Common/MemoryStream.hpp"
#include "network/Crypto/AesEncryptor.hpp"
#include "network/Crypto/Crc.hpp"
#include "network/Crypto/ZLib.hpp"
#include "support/TestSupport.hpp"

using namespace NetTest;
using Net::Common::MemoryStream;

namespace {

// The raw keystream from the openssl command line: CTR over zero bytes (the key's size
// picks AES-128, -192 or -256).
std::vector<uint8_t> OpensslKeystream(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                                      size_t n) {
    // A 16-byte key gives "-aes-128-ctr", a 32-byte key "-aes-256-ctr". Zero bytes XORed with the
    // keystream are the keystream itself.
    const std::string cipher = "-aes-" + std::to_string(key.size() * 8) + "-ctr";
    auto r = RunProgram({"openssl", "enc", cipher, "-K", Hex(key), "-iv", Hex(iv)}, std::string(n, '\0'));
    EXPECT_EQ(r.status, 0) << r.err;
    return Bytes(r.out);
}

// Encrypting a counter value as a single ECB block yields the keystream block for that counter, so
// the expected bytes do not depend on how openssl counts upwards. Without -nopad a padding block
// would be appended.
std::vector<uint8_t> OpensslEcbBlock(const std::vector<uint8_t>& key, const std::vector<uint8_t>& block) {
    auto r = RunProgram({"openssl", "enc", "-aes-128-ecb", "-nopad", "-K", Hex(key)},
                        std::string(block.begin(), block.end()));
    EXPECT_EQ(r.status, 0) << r.err;
    return Bytes(r.out);
}

class CryptoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a machine without openssl reports
        // skipped tests and not failures.
        if (!HaveOpenssl()) GTEST_SKIP() << "openssl command line not installed";
    }
};

}  // namespace

TEST_F(CryptoTest, CounterModeEqualsOpensslKeystreamForRandomSplits) {
    // The fixed seed makes the splits repeatable, so a failing piece size comes up again on the
    // next run.
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        auto key = RandomBytes(16, 100 + round);
        auto iv = RandomBytes(16, 200 + round);
        const size_t total = 5000;
        auto ks = OpensslKeystream(key, iv, total);
        ASSERT_EQ(ks.size(), total);
        auto plain = RandomBytes(total, 300 + round);

        Crypto::AesEncryptor enc(key, iv);
        MemoryStream out;
        size_t pos = 0;
        while (pos < total) {
            // Pieces of 0 to 69 bytes seldom end on a 16-byte block, so the encryptor must carry
            // the unused rest of a block over to the next call.
            size_t piece = std::min<size_t>(total - pos, rng() % 70);  // includes 0-byte pieces
            enc.Encrypt(plain, static_cast<int>(pos), static_cast<int>(piece), out);
            pos += piece;
        }
        ASSERT_EQ(out.Length(), total);
        for (size_t i = 0; i < total; ++i) ASSERT_EQ(out.GetBuffer()[i], plain[i] ^ ks[i]) << "byte " << i;

        // Decrypting in other pieces gives the plaintext back.
        Crypto::AesDecryptor dec(key, iv);
        MemoryStream back;
        auto cipher = out.ToArray();
        for (size_t p = 0; p < total;) {
            size_t piece = std::min<size_t>(total - p, 1 + rng() % 33);
            dec.Decrypt(cipher, back, static_cast<int>(p), static_cast<int>(piece));
            p += piece;
        }
        EXPECT_EQ(back.ToArray(), plain);
    }
}

// Frame-sized pieces go through the many-blocks-at-once path: every key size, and counters
// whose low half carries inside such a run, at its edge, or not at all.
TEST_F(CryptoTest, LargePiecesEqualOpensslForEveryKeySizeAndCarry) {
    std::mt19937 rng(11);
    // The second counter carries out of its low half after 16 blocks (256 bytes) and the third
    // after 256 blocks (4096 bytes). The fourth wraps all 16 bytes to zero after 128 blocks (2048
    // bytes). The first never carries within the 2500 blocks used here.
    const std::vector<std::string> counters = {
        "00000000000000000000000000000000", "0102030405060708fffffffffffffff0",
        "0102030405060708ffffffffffffff00", "ffffffffffffffffffffffffffffff80", Hex(RandomBytes(16, 12))};
    for (size_t keySize : {16u, 24u, 32u}) {
        for (const auto& counterHex : counters) {
            auto key = RandomBytes(keySize, static_cast<unsigned>(keySize));
            auto iv = Unhex(counterHex);
            const size_t total = 40000;
            auto ks = OpensslKeystream(key, iv, total);
            ASSERT_EQ(ks.size(), total);
            auto plain = RandomBytes(total, 13);
            Crypto::CounterModeCryptoTransform t(key, iv);
            std::vector<uint8_t> out(total);
            for (size_t pos = 0; pos < total;) {
                // About one piece in three is under 40 bytes, which leaves the following large
                // piece, up to 8999 bytes, starting in the middle of a block.
                size_t piece = std::min<size_t>(total - pos, rng() % 3 == 0 ? rng() % 40 : rng() % 9000);
                t.TransformBlock(plain.data(), static_cast<int>(pos), static_cast<int>(piece), out.data(),
                                 static_cast<int>(pos));
                pos += piece;
            }
            // Mismatches are counted, so a broken combination of key size and counter gives one
            // failure instead of up to 40000.
            size_t wrong = 0;
            for (size_t i = 0; i < total; ++i) wrong += out[i] != (plain[i] ^ ks[i]);
            EXPECT_EQ(wrong, 0u) << "key " << keySize << " counter " << counterHex;
            // In place, as the transport decrypts: the same bytes again.
            Crypto::CounterModeCryptoTransform again(key, iv);
            // Counter mode is its own inverse: XOR with the same keystream restores the plaintext.
            // Source and destination are one buffer, so no input byte may be overwritten before it
            // has been read.
            again.TransformBlock(out.data(), 0, static_cast<int>(total), out.data(), 0);
            EXPECT_TRUE(out == plain) << "key " << keySize << " counter " << counterHex;
        }
    }
}

TEST_F(CryptoTest, FiveThenTwentySevenEqualsThirtyTwoAtOnce) {
    auto key = RandomBytes(16, 1), iv = RandomBytes(16, 2), plain = RandomBytes(32, 3);
    Crypto::AesEncryptor a(key, iv), b(key, iv);
    MemoryStream sa, sb;
    // The first call leaves 11 bytes of a keystream block; the second must use those up before it
    // takes the next 16.
    a.Encrypt(plain, 0, 5, sa);
    a.Encrypt(plain, 5, 27, sa);
    b.Encrypt(plain, 0, 32, sb);
    EXPECT_EQ(sa.ToArray(), sb.ToArray());
    Crypto::AesDecryptor d(key, iv);
    MemoryStream out;
    auto c = sa.ToArray();
    d.Decrypt(c, out, 0, 1);
    // Bytes 1 to 16 cross the block boundary: fifteen from the first block and one from the
    // second.
    d.Decrypt(c, out, 1, 16);
    d.Decrypt(c, out, 17, 15);
    EXPECT_EQ(out.ToArray(), plain);
}

TEST_F(CryptoTest, CounterWrapsAsA128BitNumber) {
    auto key = RandomBytes(16, 9);
    struct Case {
        // The first counter is all ones and wraps to zero; the second carries a single byte, 00ff
        // to 0100.
        std::vector<uint8_t> counter, next;
    } cases[] = {
        {std::vector<uint8_t>(16, 0xFF), std::vector<uint8_t>(16, 0x00)},
        {Unhex("0102030405060708090a0b0c0d0e00ff"), Unhex("0102030405060708090a0b0c0d0e0100")},
    };
    for (auto& c : cases) {
        auto expected = OpensslEcbBlock(key, c.counter);
        auto expectedNext = OpensslEcbBlock(key, c.next);
        expected.insert(expected.end(), expectedNext.begin(), expectedNext.end());
        Crypto::CounterModeCryptoTransform t(key, c.counter);
        std::vector<uint8_t> zeros(32, 0);
        // Despite its name, TransformFinalBlock does not end the stream: the second call continues
        // at keystream byte 7, and 7 + 25 gives the two blocks expected.
        auto ks = t.TransformFinalBlock(zeros.data(), 0, 7);
        auto rest = t.TransformFinalBlock(zeros.data(), 0, 25);
        ks.insert(ks.end(), rest.begin(), rest.end());
        EXPECT_EQ(ks, expected) << Hex(c.counter);
        // The openssl command line wraps the same way.
        EXPECT_EQ(ks, OpensslKeystream(key, c.counter, 32));
    }
}

TEST_F(CryptoTest, ConstructionRejectsBadArguments) {
    auto key = RandomBytes(16, 1);
    std::vector<uint8_t> shortCounter(8, 0), empty;
    try {
        Crypto::CounterModeCryptoTransform t(key, shortCounter);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Counter size must be same as block size (actual: 8, expected: 16)");
    }
    // The key comes first and the counter second, so this is the empty key and the next line the
    // empty counter.
    EXPECT_THROW(Crypto::CounterModeCryptoTransform(empty, key), std::invalid_argument);
    EXPECT_THROW(Crypto::CounterModeCryptoTransform(key, empty), std::invalid_argument);
}

TEST_F(CryptoTest, DecryptWithNegativeLengthTakesTheRest) {
    auto key = RandomBytes(16, 4), data = RandomBytes(40, 5);
    Crypto::AesDecryptor a(key, key), b(key, key);
    MemoryStream sa, sb;
    // The count returned is that of the bytes really processed, 40, and not the -1 passed in.
    EXPECT_EQ(a.Decrypt(data, sa, 0, -1), 40);
    b.Decrypt(data, sb, 0, 40);
    EXPECT_EQ(sa.ToArray(), sb.ToArray());
    // 30 + 11 is 41, one byte past the end of the 40.
    EXPECT_THROW(a.Decrypt(data, sa, 30, 11), std::out_of_range);
}

TEST(CrcTest, EqualsZlibCrc32OfPython) {
    if (!HavePython()) GTEST_SKIP() << "python with cryptography not found";
    EXPECT_EQ(Crypto::Crc::Crc32({}), 0);
    auto check = Bytes("123456789");
    // The published check value of CRC-32 for these nine digits, which holds without Python's
    // help.
    EXPECT_EQ(static_cast<uint32_t>(Crypto::Crc::Crc32(check)), 0xCBF43926u);
    for (size_t n : {1u, 31u, 4096u}) {
        auto data = RandomBytes(n, static_cast<unsigned>(n));
        auto r = RunProgram({QvnTest::PythonPath(), "-c",
                             "import sys,zlib;print(zlib.crc32(bytes.fromhex(sys.argv[1])))", Hex(data)});
        ASSERT_EQ(r.status, 0) << r.err;
        // Crc32 returns a signed number while Python prints an unsigned one, so the cast is needed
        // whenever the top bit is set.
        EXPECT_EQ(static_cast<uint32_t>(Crypto::Crc::Crc32(data)), std::stoul(r.out)) << n;
    }
    auto data = RandomBytes(100, 1);
    // The two numbers are offset and count, not begin and end.
    EXPECT_EQ(Crypto::Crc::Crc32(data, 10, 20), Crypto::Crc::Crc32(std::span(data).subspan(10, 20)));
}

TEST(ZLibTest, MatchesPythonLz4Blocks) {
    if (!HavePython()) GTEST_SKIP() << "python with lz4 not found";
    auto zeros = Crypto::ZLib::Zip(std::vector<uint8_t>(10, 0));
    // A packed block begins with the unpacked size in four bytes, highest first, unlike the
    // frame's length field: 10 is 0000000a.
    EXPECT_EQ(Hex(zeros).substr(0, 8), "0000000a");
    EXPECT_EQ(Crypto::ZLib::UnZip(zeros), std::vector<uint8_t>(10, 0));

    // Nothing at all, a short repeated phrase, and random bytes that hardly compress; the text
    // added below repeats every 7 bytes.
    std::vector<std::vector<uint8_t>> inputs = {
        {}, Bytes("hello hello hello hello hello"), RandomBytes(3000, 3)};
    std::vector<uint8_t> text;
    for (int i = 0; i < 300; ++i) text.push_back(static_cast<uint8_t>('a' + i % 7));
    inputs.push_back(text);
    for (auto& in : inputs) {
        // Python packs, we unpack ...
        auto r = RunProgram({QvnTest::PythonPath(), PeerScript().string(), "lz4", Hex(in)});
        ASSERT_EQ(r.status, 0) << r.err;
        auto packed = Unhex(r.out);
        EXPECT_EQ(Crypto::ZLib::UnZip(packed), in);
        // ... and the other way round.
        auto ours = Crypto::ZLib::Zip(in);
        auto back = RunProgram({QvnTest::PythonPath(), PeerScript().string(), "unlz4", Hex(ours)});
        ASSERT_EQ(back.status, 0) << back.err;
        // The unpacked data is compared, not the packed bytes, since two LZ4 packers may encode
        // the same input differently and both be right.
        EXPECT_EQ(Unhex(back.out), in);
    }
}

TEST(ZLibTest, RejectsCorruptAndLyingBlocks) {
    auto good = Crypto::ZLib::Zip(RandomBytes(500, 8));
    auto wrongLength = good;
    wrongLength[3] ^= 1;  // states 501 or 499 bytes
    auto huge = good;
    huge[0] = 0x7F;  // states about 2 GiB for a block of ~500 bytes
    // The size field still states 500, but most of the data behind it is gone.
    auto truncated = std::vector<uint8_t>(good.begin(), good.begin() + 50);
    for (auto* bad : {&wrongLength, &huge, &truncated})
        EXPECT_THROW(Crypto::ZLib::UnZip(*bad), std::runtime_error);
    // Two bytes cannot even hold the four-byte size.
    EXPECT_THROW(Crypto::ZLib::UnZip(std::vector<uint8_t>{0, 0}), std::runtime_error);
    // Offsets and lengths select the part that is read.
    std::vector<uint8_t> framed = {9, 9};
    framed.insert(framed.end(), good.begin(), good.end());
    // RandomBytes gives the same bytes for the same size and seed, so the original input is simply
    // made again. The two leading 9s are skipped by the offset.
    EXPECT_EQ(Crypto::ZLib::UnZip(framed, 2, static_cast<int>(good.size())), RandomBytes(500, 8));
}

// The game-server frame: length prefix and keystream continuity of QvnPack, and the
// received-body step (flag byte, zlib inflate into the growing buffer).
#include <gtest/gtest.h>
#include <zlib.h>

#include <numeric>

#include "core/Runtime/Net/NetConnector.hpp"
#include "core/Runtime/Net/QvnPack.hpp"
#include "engine/Log.hpp"
#include "network/Crypto/AesEncryptor.hpp"

namespace {

using Net::Common::MemoryStream;

// Passed as both arguments of every cipher built here, so each one starts from the same state.
const std::vector<uint8_t> kKey = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                   0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

// Counter mode XORs its keystream with the input, so transforming zeros yields the keystream
// itself.
std::vector<uint8_t> Keystream(size_t n) {
    Crypto::CounterModeCryptoTransform t(kKey, kKey);
    std::vector<uint8_t> zero(n), out(n);
    t.TransformBlock(zero.data(), 0, static_cast<int>(n), out.data(), 0);
    return out;
}

// Builds a compressed plaintext as a peer would: flag byte 1, then the zlib stream.
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& body) {
    uLongf n = compressBound(static_cast<uLong>(body.size()));
    std::vector<uint8_t> out(1 + n);
    out[0] = 1;
    compress2(out.data() + 1, &n, body.data(), static_cast<uLong>(body.size()), Z_BEST_SPEED);
    out.resize(1 + n);
    return out;
}

// i * 7 alone repeats every 256 bytes. Adding i / 1000 shifts the pattern each thousand bytes, so
// a block that is lost or out of place shows up in the comparison.
std::vector<uint8_t> Body(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + i / 1000) & 0xFF);
    return b;
}

// Length and position are both reset, so a stream that held an earlier body can be filled again.
void Fill(MemoryStream& ms, const std::vector<uint8_t>& plain) {
    ms.SetLength(0);
    ms.SetPosition(0);
    ms.Write(plain);
}

TEST(GameFrame, EncodeWritesLengthThenCiphertextOnOneRunningKeystream) {
    Qvn::QvnPack pack;
    Crypto::AesEncryptor enc(kKey, kKey);
    const std::vector<uint8_t> body = {0x95, 0x9F, 0x7D, 0xE7, 1, 2, 3, 4, 5, 6};
    // Two frames of 10 bytes use 20 bytes of keystream, the second starting at byte 10. The length
    // prefix is not encrypted and uses up none, and both frames must share one encryptor for this
    // to hold.
    const auto ks = Keystream(20);
    for (int frame = 0; frame < 2; ++frame) {
        MemoryStream out;
        pack.Encode(body.data(), out, 0, static_cast<int>(body.size()), enc, 7, 0xE0);
        ASSERT_EQ(out.Length(), 14u);
        EXPECT_EQ(out.Position(), 14u);
        EXPECT_EQ(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + 4),
                  (std::vector<uint8_t>{0x0A, 0, 0, 0}));
        // No flag byte: the first plaintext byte is the id's lowest byte.
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(out.GetBuffer()[4 + i] ^ ks[frame * 10 + i], body[i])
                << "frame " << frame << " byte " << i;
    }
}

TEST(GameFrame, EncodeHonoursOffsetAndStreamPositionAndDecodeReverses) {
    Qvn::QvnPack pack;
    Crypto::AesEncryptor enc(kKey, kKey);
    Crypto::AesDecryptor dec(kKey, kKey);
    std::vector<uint8_t> src(300);
    std::iota(src.begin(), src.end(), 0);
    MemoryStream out;
    out.Write(std::vector<uint8_t>{0xAA, 0xBB});  // something already in the stream
    pack.Encode(src.data(), out, 5, 290, enc, 0, 0);
    ASSERT_EQ(out.Length(), 2u + 4 + 290);
    EXPECT_EQ(out.GetBuffer()[0], 0xAA);
    // 290 is 1 * 256 + 34, so the prefix starts 34, 1, placed after the two bytes already in the
    // stream.
    EXPECT_EQ(out.GetBuffer()[2], 290 & 0xFF);
    EXPECT_EQ(out.GetBuffer()[3], 290 >> 8);

    MemoryStream plain;
    // Decode is given the ciphertext without its prefix: it starts at 6, past 2 earlier bytes and
    // 4 of length. The decryptor is fresh and so begins at the same keystream position as the
    // encryptor did.
    pack.Decode(out.GetBuffer(), plain, 6, 290, dec, 0);
    EXPECT_EQ(plain.ToArray(), std::vector<uint8_t>(src.begin() + 5, src.begin() + 295));
}

TEST(GameFrame, EmptyBodyIsAFourByteFrame) {
    Qvn::QvnPack pack;
    Crypto::AesEncryptor enc(kKey, kKey);
    MemoryStream out;
    // With length 0 the null source is never read and only the prefix is written.
    pack.Encode(nullptr, out, 0, 0, enc, 0, 0);
    EXPECT_EQ(out.ToArray(), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// One plaintext and what should become of it. The body is compared only when kept is true.
struct FlagCase {
    const char* name;
    std::vector<uint8_t> plain;
    bool kept;
    std::vector<uint8_t> body;
};

TEST(GameFrame, ReceivedBodyStepByFlag) {
    const auto eight = std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> flag0 = {0};
    flag0.insert(flag0.end(), eight.begin(), eight.end());
    std::vector<uint8_t> badHeader = {1, 0, 0, 0x12, 0x34};
    // Half of a valid stream: the header is fine but the data stops before the end marker.
    auto cut = Zlib(Body(5000));
    cut.resize(cut.size() / 2);
    auto flag7 = std::vector<uint8_t>{7, 9, 9};
    const FlagCase cases[] = {
        {"flag 0 drops the flag", flag0, true, eight},
        {"flag 0 alone leaves an empty body", {0}, true, {}},
        {"flag 1 inflates", Zlib(eight), true, eight},
        {"unknown flag keeps the whole plaintext", flag7, true, flag7},
        {"empty frame is dropped", {}, false, {}},
        {"bad zlib header is dropped", badHeader, false, {}},
        {"cut zlib stream is dropped", cut, false, {}},
        {"flag 1 without data is dropped", {1}, false, {}},
    };
    for (const auto& c : cases) {
        Engine::LogCapture log;
        MemoryStream ms;
        Fill(ms, c.plain);
        // A new buffer for each case, since the call may enlarge the one it is given.
        std::vector<uint8_t> buf(Qvn::NetConnector::MAX_MSG_SIZE);
        EXPECT_EQ(Qvn::NetConnector::ApplyNetFlag(ms, buf), c.kept) << c.name;
        if (c.kept) {
            EXPECT_EQ(ms.ToArray(), c.body) << c.name;
        } else if (!c.plain.empty()) {
            // The empty frame is left out of this check; the other dropped cases must log the
            // failure.
            EXPECT_TRUE(log.Contains("uncompress failed ")) << c.name;
        }
    }
}

TEST(GameFrame, InflateBufferDoublesWhenFilledAndKeepsItsSize) {
    std::vector<uint8_t> buf(Qvn::NetConnector::MAX_MSG_SIZE);
    MemoryStream ms;
    // 600000 bytes do not fit the starting 524288, and one doubling to 1048576 is enough.
    const auto big = Body(600000);
    Fill(ms, Zlib(big));
    ASSERT_TRUE(Qvn::NetConnector::ApplyNetFlag(ms, buf));
    EXPECT_EQ(ms.ToArray(), big);
    EXPECT_EQ(buf.size(), 1048576u);

    // The same buffer is passed again, now far larger than the 100 bytes need.
    Fill(ms, Zlib(Body(100)));
    ASSERT_TRUE(Qvn::NetConnector::ApplyNetFlag(ms, buf));
    EXPECT_EQ(ms.Length(), 100u);
    EXPECT_EQ(buf.size(), 1048576u) << "never shrinks";

    // Exactly the buffer's size: the read that fills it doubles it.
    std::vector<uint8_t> exact(Qvn::NetConnector::MAX_MSG_SIZE);
    const auto body = Body(524288);
    Fill(ms, Zlib(body));
    ASSERT_TRUE(Qvn::NetConnector::ApplyNetFlag(ms, exact));
    EXPECT_EQ(ms.ToArray(), body);
    EXPECT_EQ(exact.size(), 1048576u);
}

TEST(GameFrame, InflatedBodyBeyondTheBoundIsDropped) {
    // Doubling from 1024 gives 2048 and then 4096, which is past the bound, so growth has to stop
    // at 3000. A body of exactly 3000 bytes is still kept and 3001 is the first size to be
    // dropped.
    const size_t bound = 3000;
    const struct {
        size_t size;
        bool kept;
    } cases[] = {{2999, true}, {3000, true}, {3001, false}, {100000, false}};
    for (const auto& c : cases) {
        Engine::LogCapture log;
        std::vector<uint8_t> buf(1024);
        MemoryStream ms;
        const auto body = Body(c.size);
        Fill(ms, Zlib(body));
        EXPECT_EQ(Qvn::NetConnector::ApplyNetFlag(ms, buf, bound), c.kept) << c.size;
        // Holds for the dropped bodies too: a 100000-byte body must not enlarge the buffer past
        // the bound before it is refused.
        EXPECT_LE(buf.size(), bound) << c.size;
        if (c.kept) {
            EXPECT_EQ(ms.ToArray(), body);
        } else {
            EXPECT_TRUE(log.Contains("uncompress failed ")) << c.size;
        }
    }
}

}  // namespace

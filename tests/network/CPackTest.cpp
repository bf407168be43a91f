// The transport's default frame format: encoder fixtures and the decoder's flag cases.
#include <gtest/gtest.h>

#include <deque>

#include "NetTestUtil.hpp"
#include "network/Common/CPack.hpp"
#include "network/Crypto/AesEncryptor.hpp"
#include "network/Crypto/Crc.hpp"
#include "network/Crypto/ZLib.hpp"

using namespace NetTest;
using Net::Common::CPack;
using Net::Common::MemoryStream;

namespace {

// Encodes and decodes transport frames and checks them against bytes built by hand. A frame is a
// four-byte length, one byte of flags and index, a four-byte CRC and the body, with the numbers
// lowest byte first. Encryption runs on a keystream that continues from frame to frame, so the two
// ends must start from the same key and counter and see the encrypted frames in the same order.
// The tests at the end cover the stream pool, whose idle list is static, so they compare against
// an earlier count or drain it first.
const std::vector<uint8_t> kKey = Unhex("000102030405060708090a0b0c0d0e0f");

// A frame built by hand from its fields (what a peer would send).
std::vector<uint8_t> Frame(uint8_t flags, const std::vector<uint8_t>& body, uint32_t crc) {
    std::vector<uint8_t> f;
    // The length counts what follows it: one flag byte, four CRC bytes and the body. A 3-byte body
    // gives 8, a 300-byte body 305, sent as 31 01 00 00.
    uint32_t L = static_cast<uint32_t>(body.size()) + 5;
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(L >> (8 * i)));
    f.push_back(flags);
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

std::vector<uint8_t> Encrypt(Crypto::AesEncryptor& enc, const std::vector<uint8_t>& data) {
    MemoryStream s;
    // The encryptor is the caller's and moves on with each call, so frames have to be encrypted in
    // the order in which they will be decoded.
    enc.Encrypt(data, 0, static_cast<int>(data.size()), s);
    return s.ToArray();
}

// Decodes a whole frame (length field included) as the connection does.
std::vector<uint8_t> DecodeFrame(const std::vector<uint8_t>& frame, Crypto::AesDecryptor& dec, int ridx) {
    CPack pack;
    MemoryStream out;
    // Decoding starts behind the length field, and the count comes from the vector's real size,
    // not from the length the frame states.
    pack.Decode(frame.data(), out, 4, static_cast<int>(frame.size() - 4), dec, ridx);
    return out.ToArray();
}

std::string DecodeError(const std::vector<uint8_t>& frame, int ridx) {
    Crypto::AesDecryptor dec(kKey, kKey);
    try {
        DecodeFrame(frame, dec, ridx);
    } catch (const std::exception& e) {
        // The text of the exception is the result, and an empty string means the frame was
        // accepted.
        return e.what();
    }
    return "";
}

}  // namespace

TEST(CPackTest, EncoderWritesTheDocumentedLayout) {
    CPack pack;
    // The draw encrypts about 3 frames in 10: retry until the first frame went out plain.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // A new encryptor for each attempt, so that Position shows what this one frame used: 3
        // bytes if encrypted, 0 if plain.
        Crypto::AesEncryptor enc(kKey, kKey);
        MemoryStream out;
        std::vector<uint8_t> msg = {0xb0, 0xb1, 0xb2};
        pack.Encode(msg.data(), out, 0, 3, enc, 0, 0xE0);
        if (out.GetBuffer()[4] & CPack::FlagEncrypted) {
            EXPECT_EQ(enc.Transform().Position(), 3u);
            continue;
        }
        EXPECT_EQ(Hex(out.ToArray()),
                  "0800000000"
                  "00000000"
                  "b0b1b2");
        EXPECT_EQ(enc.Transform().Position(), 0u);
        break;
    }
    Crypto::AesEncryptor enc(kKey, kKey);
    MemoryStream empty;
    // An empty message may come with a null pointer and still gives a full 9-byte header, stating
    // length 5.
    pack.Encode(nullptr, empty, 0, 0, enc, 30, 0xE0);
    ASSERT_EQ(empty.Length(), 9u);
    EXPECT_EQ(Hex(empty.ToArray()).substr(0, 8), "05000000");
    // The index is masked out because this frame may have been drawn for encryption, which sets a
    // flag in the same byte.
    EXPECT_EQ(empty.GetBuffer()[4] & CPack::IndexMask, 30);
}

TEST(CPackTest, AboutThreeFramesInTenAreEncryptedAndAllDecode) {
    CPack pack;
    // One pair serves all 3000 frames. If the two sides ever disagreed on whether a frame used the
    // keystream, the encrypted frames after it would decode to garbage.
    Crypto::AesEncryptor enc(kKey, kKey);
    Crypto::AesDecryptor dec(kKey, kKey);
    int encrypted = 0;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        // Bodies of 1 to 50 bytes and indices 0 to 30, both cycling.
        auto msg = RandomBytes(1 + i % 50, i);
        MemoryStream out;
        pack.Encode(msg.data(), out, 0, static_cast<int>(msg.size()), enc, i % 31, 0xE0);
        auto frame = out.ToArray();
        encrypted += (frame[4] & CPack::FlagEncrypted) ? 1 : 0;
        EXPECT_EQ(frame[4] & (CPack::FlagCrc | CPack::FlagPacked), 0);
        ASSERT_EQ(DecodeFrame(frame, dec, i % 31), msg) << i;
    }
    // Between 750 and 1050 of 3000. At 3 in 10 the mean is 900 and the standard deviation about
    // 25, so chance alone practically never leaves this range.
    EXPECT_GT(encrypted, n * 25 / 100);
    EXPECT_LT(encrypted, n * 35 / 100);
}

TEST(CPackTest, DecoderFlagCases) {
    auto body = RandomBytes(300, 11);
    auto packed = Crypto::ZLib::Zip(body);
    struct Case {
        const char* name;
        uint8_t flags;
        std::vector<uint8_t> carried;  // body as carried, before the peer's own encryption
        bool encrypt;
        bool withCrc;
    } cases[] = {
        {"plain", 0x00, body, false, false},
        {"crc", 0x20, body, false, true},
        {"encrypted", 0x40, body, true, false},
        {"packed", 0x80, packed, false, false},
        {"encrypted+packed", 0xC0, packed, true, false},
        {"all flags", 0xE0, packed, true, true},
        {"index 17", 0x11 | 0x40, body, true, false},
    };
    for (auto& c : cases) {
        Crypto::AesEncryptor enc(kKey, kKey);
        auto carried = c.encrypt ? Encrypt(enc, c.carried) : c.carried;
        // The CRC covers the bytes as carried, after packing and encryption. The decoder therefore
        // has to check it before it decrypts, and must decrypt before it unpacks.
        uint32_t crc = c.withCrc ? static_cast<uint32_t>(Crypto::Crc::Crc32(carried)) : 0;
        Crypto::AesDecryptor dec(kKey, kKey);
        EXPECT_EQ(DecodeFrame(Frame(c.flags, carried, crc), dec, c.flags & 0x1F), body) << c.name;
        // Only encrypted frames move the keystream.
        EXPECT_EQ(dec.Transform().Position(), c.encrypt ? carried.size() : 0u) << c.name;
    }
}

TEST(CPackTest, DecoderRejections) {
    auto body = RandomBytes(20, 2);
    uint32_t crc = static_cast<uint32_t>(Crypto::Crc::Crc32(body));
    // The frame carries index 5 where 4 is expected.
    EXPECT_EQ(DecodeError(Frame(0x05, body, 0), 4), "Recv error idx 5   lidx4");
    // Without the CRC flag the field must be zero; the right CRC of the body is rejected too, with
    // 0 as the computed value. The numbers in the message are signed.
    EXPECT_EQ(DecodeError(Frame(0x00, body, crc), 0),
              "Recv error crc32 " + std::to_string(static_cast<int32_t>(crc)) + "   ncrc320");
    EXPECT_EQ(DecodeError(Frame(0x20, body, crc ^ 1), 0),
              "Recv error crc32 " + std::to_string(static_cast<int32_t>(crc ^ 1)) + "   ncrc32" +
                  std::to_string(static_cast<int32_t>(crc)));
    // The control case: the same body and flag with the correct CRC pass, so the error above comes
    // from the flipped bit.
    EXPECT_EQ(DecodeError(Frame(0x20, body, crc), 0), "");
    EXPECT_NE(DecodeError(Frame(0x80, body, 0), 0), "");  // not an LZ4 body
    // A frame shorter than its own header.
    std::vector<uint8_t> tiny = {3, 0, 0, 0, 0, 0, 0};
    EXPECT_NE(DecodeError(tiny, 0), "");
}

TEST(CPackTest, EncryptedThenPlainFramesKeepTheKeystreamInStep) {
    auto first = RandomBytes(21, 1), second = RandomBytes(13, 2);
    Crypto::AesEncryptor enc(kKey, kKey);
    auto f1 = Frame(0x40, Encrypt(enc, first), 0);
    auto f2 = Frame(0x01, second, 0);
    Crypto::AesDecryptor dec(kKey, kKey);
    EXPECT_EQ(DecodeFrame(f1, dec, 0), first);
    EXPECT_EQ(DecodeFrame(f2, dec, 1), second);
    // 21 and not 34: the 13 plain bytes used no keystream.
    EXPECT_EQ(dec.Transform().Position(), first.size());
}

TEST(MemoryStreamPoolTest, SecondReleaseIsHarmless) {
    using Net::Common::MemoryStreamPool;
    auto ms = MemoryStreamPool::Get();
    ms->Write(RandomBytes(10, 1));
    ms->Close();  // a user's close spoils nothing
    EXPECT_EQ(ms->Length(), 10u);
    // The pool is shared by the whole process, so the count is compared with this value and not
    // with a fixed number.
    size_t before = MemoryStreamPool::IdleCount();
    MemoryStreamPool::Release(ms);
    // If this added the stream a second time, two later callers could be handed the same one.
    MemoryStreamPool::Release(ms);
    EXPECT_EQ(MemoryStreamPool::IdleCount(), before + 1);
    EXPECT_TRUE(ms->IsIdle());
    EXPECT_EQ(ms->Length(), 0u);
    auto again = MemoryStreamPool::Get();
    EXPECT_FALSE(again->IsIdle());
}

// Streams go out in the order they came back, also after the idle ring wrapped and grew.
TEST(MemoryStreamPoolTest, OldestReleasedGoesOutFirst) {
    using Net::Common::MemoryStreamPool;
    // Keeps the drained streams out of the pool, so that the 25 in `made` are the only ones going
    // round.
    std::vector<Net::Common::PooledStreamPtr> held;
    while (MemoryStreamPool::IdleCount() > 0) held.push_back(MemoryStreamPool::Get());
    std::vector<Net::Common::PooledStreamPtr> made;
    for (int i = 0; i < 25; ++i) made.push_back(MemoryStreamPool::Get());
    std::deque<Net::Common::PooledMemoryStream*> expected;
    auto giveBack = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            MemoryStreamPool::Release(made[i]);
            expected.push_back(made[i].get());
        }
    };
    auto takeOut = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto ms = MemoryStreamPool::Get();
            ASSERT_EQ(ms.get(), expected.front()) << "take " << i;
            expected.pop_front();
        }
    };
    // Ten go in and five come out, leaving 5 to 9. Fifteen more make twenty idle, and the last
    // take must hand out 5 to 24 in that order.
    giveBack(0, 10);
    takeOut(5);
    giveBack(10, 25);  // past the first ring's size, with its head moved on
    takeOut(20);
    EXPECT_EQ(MemoryStreamPool::IdleCount(), 0u);
}

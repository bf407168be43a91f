/*
 * Checks BitMap, a set of numbered flags packed into bytes, and ends with a small test of
 * RefValue. Flags are written with Set and read back through Get, Num and ToString, which prints
 * each byte in decimal followed by a comma. Once CheckMax finds every flag set, the bytes are
 * released and later calls act on a map without storage.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "common/Runtime/Collection/BitMap.hpp"
#include "common/Runtime/Collection/RefValue.hpp"

namespace {

using Bytes = BitMap::Bytes;

TEST(BitMap, LengthGivesBytesAndMaxNum) {
    struct Case {
        int len;
        std::size_t bytes;
    };
    // The byte count rounds up, so 10 flags need 2 bytes, yet MaxNum keeps the 10 asked for rather
    // than the 16 that fit.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{8, 1}, Case{10, 2}, Case{16, 2}, Case{17, 3}}) {
        BitMap map(c.len);
        EXPECT_EQ(map.Map()->size(), c.bytes) << "len " << c.len;
        EXPECT_EQ(map.MaxNum(), c.len);
        EXPECT_EQ(map.Num(), 0);
    }
    EXPECT_THROW(BitMap(-1), std::invalid_argument);
}

TEST(BitMap, SetCountsOnlyChangedFlags) {
    BitMap map(10);
    map.Set(3, true);
    // Flags fill each byte from its lowest bit: flag 3 is 1 << 3 = 8 in byte 0, and flag 9 below
    // is bit 1 of byte 1, hence 2.
    EXPECT_EQ(map.ToString(), "8,0,");
    EXPECT_EQ(map.Num(), 1);
    map.Set(3, true);
    EXPECT_EQ(map.Num(), 1);
    map.Set(9, true);
    EXPECT_EQ(map.ToString(), "8,2,");
    EXPECT_TRUE(map.Get(9));
    EXPECT_FALSE(map.Get(8));
    map.Set(3, false);
    map.Set(3, false);
    EXPECT_EQ(map.Num(), 1);
    EXPECT_EQ(map.ToString(), "0,2,");
}

TEST(BitMap, BytesAreSharedAndNumStartsAtZero) {
    auto bytes = std::make_shared<Bytes>(Bytes{0xFF, 0x00, 0x01});
    BitMap map(bytes);
    EXPECT_EQ(map.MaxNum(), 24);
    // Nine bits are already set in these bytes, but Num counts only changes made through Set.
    EXPECT_EQ(map.Num(), 0);
    EXPECT_TRUE(map.Get(0));
    EXPECT_TRUE(map.Get(16));
    map.Set(8, true);
    EXPECT_EQ((*bytes)[1], 0x01) << "the caller's bytes change";
    EXPECT_EQ(map.Num(), 1);
    EXPECT_THROW(BitMap(std::shared_ptr<Bytes>()), std::invalid_argument);
}

TEST(BitMap, IndexOutsideTheBytesFailsAndChangesNothing) {
    BitMap map(16);
    EXPECT_NO_THROW(map.Get(15));
    for (int bad : {16, 17, -1, 1000}) {
        EXPECT_THROW(map.Get(bad), std::out_of_range) << bad;
        EXPECT_THROW(map.Set(bad, true), std::out_of_range) << bad;
    }
    EXPECT_EQ(map.Num(), 0);
    EXPECT_EQ(map.ToString(), "0,0,");
}

TEST(BitMap, CheckMaxDropsTheBytesOnceComplete) {
    BitMap map(2);
    map.Set(0, true);
    EXPECT_FALSE(map.CheckMax());
    EXPECT_NE(map.Map(), nullptr);
    map.Set(1, true);
    EXPECT_TRUE(map.CheckMax());
    EXPECT_EQ(map.Map(), nullptr);
    EXPECT_EQ(map.ToString(), "");
    // A complete map has no flags left to read or write.
    EXPECT_THROW(map.Get(0), std::logic_error);
    // Even clearing a flag fails here, so a finished map cannot become unfinished again.
    EXPECT_THROW(map.Set(0, false), std::logic_error);
    EXPECT_TRUE(map.CheckMax());
}

TEST(BitMap, FixOnlyActsWithoutAMaximum) {
    BitMap sized(10);
    sized.Fix();
    EXPECT_EQ(sized.MaxNum(), 10);
    EXPECT_NE(sized.Map(), nullptr);

    BitMap empty(0);
    empty.Fix();
    EXPECT_EQ(empty.MaxNum(), 0);
    EXPECT_EQ(empty.Map(), nullptr) << "no flags: complete at once";
}

TEST(BitMap, GenAllTrueByMaxNum) {
    struct Case {
        int max;
        Bytes bytes;
    };
    for (const Case& c : {Case{10, {255, 3}}, Case{8, {255}}, Case{0, {}}, Case{3, {7}}, Case{16, {255, 255}},
                          Case{17, {255, 255, 1}}}) {
        EXPECT_EQ(BitMap::GenAllTrueByMaxNum(c.max), c.bytes) << "max " << c.max;
    }
    EXPECT_THROW(BitMap::GenAllTrueByMaxNum(-1), std::invalid_argument);

    // A map over those bytes reads every flag below max as set.
    BitMap map(std::make_shared<Bytes>(BitMap::GenAllTrueByMaxNum(11)));
    // 11 flags give the bytes 255 and 7; flags 11 to 15 exist in the second byte but read false.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(map.Get(i), i < 11) << i;
}

TEST(RefValue, ConvertsBothWaysAndSharesThroughOneHolder) {
    Qvn::RefValue<int> holder = 5;
    int back = holder;
    EXPECT_EQ(back, 5);

    auto done = std::make_shared<Qvn::RefValue<bool>>();
    EXPECT_FALSE(*done);
    // The lambda copies the shared_ptr, not the bool, so its write is seen through `done`.
    auto callback = [flag = done] { flag->value = true; };
    callback();
    EXPECT_TRUE(*done);
}

}  // namespace

// Small networking helpers: address choice, MD5 texts, byte dumps and their reverse.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "core/Runtime/Net/NetUtils.hpp"
#include "engine/Log.hpp"

namespace {

using Qvn::NetUtils;

Helper::IPEndPoint Ep(const std::string& text) {
    Helper::IPEndPoint ep;
    // EXPECT is used because ASSERT returns without a value and cannot be used in a function that
    // returns an endpoint.
    EXPECT_TRUE(Helper::IPEndPoint::Parse(text, 0, ep)) << text;
    return ep;
}

TEST(NetUtils, AddressResolutionPrefersTheFirstIpv6) {
    auto lit = NetUtils::ParseIpAddressV6("10.0.0.1");
    ASSERT_TRUE(lit);
    EXPECT_EQ(lit->Address(), "10.0.0.1");
    auto lit6 = NetUtils::ParseIpAddressV6("::1");
    ASSERT_TRUE(lit6);
    EXPECT_EQ(lit6->Family(), AF_INET6);
    // Which family localhost resolves to depends on the machine, so only success is checked.
    auto local = NetUtils::ParseIpAddressV6("localhost");
    ASSERT_TRUE(local);

    // The first IPv6 address wins. Without one, the last IPv4 address is taken, and an empty list
    // gives no result.
    EXPECT_EQ(NetUtils::PreferIpV6({Ep("10.0.0.1"), Ep("fd00::b"), Ep("fd00::c")})->Address(), "fd00::b");
    EXPECT_EQ(NetUtils::PreferIpV6({Ep("10.0.0.1"), Ep("10.0.0.4")})->Address(), "10.0.0.4");
    EXPECT_FALSE(NetUtils::PreferIpV6({}));
}

TEST(NetUtils, PrivateLookingAddressIsChosenByTextPrefix) {
    EXPECT_EQ(NetUtils::PickPrivateLooking({"10.1.2.3", "192.168.1.20"}), "192.168.1.20");
    EXPECT_EQ(NetUtils::PickPrivateLooking({"10.1.2.3"}), "");
    // The first address in the list with a matching start wins. 10.x addresses do not match, and
    // neither does 172 further into the text.
    EXPECT_EQ(NetUtils::PickPrivateLooking({"172.16.0.9", "192.168.0.1"}), "172.16.0.9");
    EXPECT_EQ(NetUtils::PickPrivateLooking({"1.172.0.1"}), "");
}

TEST(NetUtils, Md5IsUpperCaseHex) {
    EXPECT_EQ(NetUtils::GetMd5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(NetUtils::GetMd5("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(NetUtils, MacAddressIsHexWithoutSeparators) {
    const std::string mac = NetUtils::GetMacAddress();
    // The address differs per machine, so just the characters are checked; an empty text passes
    // too.
    EXPECT_EQ(mac.find_first_not_of("0123456789ABCDEF"), std::string::npos) << mac;
}

TEST(NetUtils, ByteDumpsInEachBase) {
    const std::vector<uint8_t> data = {0x0A, 0xFF};
    EXPECT_EQ(NetUtils::ByteArray2String(data, 2, 16), "[0A, FF]");
    EXPECT_EQ(NetUtils::ByteArray2String(data, 2, 10), "[10, 255]");
    // Hex is padded to two digits and binary to eight, while decimal is not padded. The second
    // argument limits how many bytes are shown.
    EXPECT_EQ(NetUtils::ByteArray2String(data, 2, 2), "[00001010, 11111111]");
    EXPECT_EQ(NetUtils::ByteArray2String(data, 0, 16), "[]");
    EXPECT_EQ(NetUtils::ByteArray2String(data, 1, 16), "[0A]");
    // Null data or an unsupported base gives an empty text, unlike a count of 0, which gives "[]".
    EXPECT_EQ(NetUtils::ByteArray2String(nullptr, 2, 16), "");
    EXPECT_EQ(NetUtils::ByteArray2String(data, 2, 8), "");
}

TEST(NetUtils, ParsingByteLists) {
    EXPECT_EQ(NetUtils::String2ByteArray("0A, , FF", 16), (std::vector<uint8_t>{0x0A, 0x00, 0xFF}));
    EXPECT_EQ(NetUtils::String2ByteArray("10,255", 10), (std::vector<uint8_t>{10, 255}));
    // Binary text keeps the low eight bits: 100000001 is 257 and becomes 1. Decimal 256 throws
    // instead.
    EXPECT_EQ(NetUtils::String2ByteArray("00001010, 100000001", 2), (std::vector<uint8_t>{10, 1}));
    // A blank item counts as 0, so empty input gives one zero byte and not an empty list.
    EXPECT_EQ(NetUtils::String2ByteArray("", 16), (std::vector<uint8_t>{0}));
    // The brackets that ByteArray2String writes are not accepted and have to be removed before
    // parsing.
    EXPECT_THROW(NetUtils::String2ByteArray("[0A, FF]", 16), std::invalid_argument);
    EXPECT_THROW(NetUtils::String2ByteArray("256", 10), std::invalid_argument);
    EXPECT_THROW(NetUtils::String2ByteArray("1G", 16), std::invalid_argument);
    EXPECT_THROW(NetUtils::String2ByteArray("-1", 10), std::invalid_argument);
    EXPECT_TRUE(NetUtils::String2ByteArray("0A", 8).empty());
}

}  // namespace

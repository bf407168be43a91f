// The one reader of bundle-source versions, used by the source's version list and by the
// manifest downloader alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Bundle/BundleVersion.hpp"

using Qvn::ResourceManagement::BundleSource;
using Qvn::ResourceManagement::ParseBundleVersion;

// An empty optional means the text was refused. White space around the number is dropped, and one
// sign may stand directly before the digits, so " +7\t" gives 7 while "+ 5" and "+-5" give
// nothing. A value out of range is refused, not clamped.
TEST(BundleVersion, ParsesSignedDecimalsThatFitInt64) {
    const std::pair<std::string, std::optional<int64_t>> cases[] = {
        {"0", 0},
        {"12", 12},
        {"007", 7},
        {"-3", -3},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},  // one past the range
        {"+7", 7},
        {" +7\t", 7},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {" 5", 5},
        {"5 \r\n", 5},
        {"5 6", std::nullopt},
        {"+ 5", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"../5", std::nullopt},
        {"5/6", std::nullopt},
        {"١٢", std::nullopt},  // digits of another script
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseBundleVersion(text), expected) << '"' << text << '"';
}

// Pieces are compared as numbers but returned as written: 12, 9 and 13 give "013", and "+13" keeps
// its sign. The separator at the end of "12;" leaves an empty piece, which throws like any other
// unreadable one.
TEST(BundleVersion, TheSourcesLatestVersionUsesTheSameReader) {
    BundleSource source;
    source.version = "12; 9,013";
    EXPECT_EQ(source.LatestVersion(), "013");
    source.version = "12;+13;-14";
    EXPECT_EQ(source.LatestVersion(), "+13");
    for (const char* bad : {"12;9223372036854775808", "12;+-13", "12;"}) {
        source.version = bad;
        EXPECT_THROW(source.LatestVersion(), std::invalid_argument) << bad;
    }
}

/*
 * Checks the UTF-16 view of UTF-8 strings: conversion both ways, lengths and cuts counted in
 * UTF-16 units, and iteration by code point. The inputs are spelled as raw bytes, so the expected
 * results don't depend on the source file's encoding. Most tests share one sample of 9 bytes, 4
 * code points and 5 units, which makes a mix-up of the three counts visible. Ill-formed input is
 * expected to turn into U+FFFD, except for ranges past the end, which throw.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Text/Utf16.hpp"

namespace U = Engine::Utf16;

namespace {
const std::string Fffd = "\xEF\xBF\xBD";
// "a", U+4F60, U+1F600 (a surrogate pair), "b"
const std::string Mixed =
    "a\xE4\xBD\xA0\xF0\x9F\x98\x80"
    "b";
}  // namespace

TEST(Utf16, ConvertsBothWays) {
    const std::u16string units = U::FromUtf8(Mixed);
    EXPECT_EQ(units, (std::u16string{u'a', 0x4F60, 0xD83D, 0xDE00, u'b'}));
    EXPECT_EQ(U::ToUtf8(units), Mixed);
    EXPECT_EQ(U::Length(Mixed), 5u);
    EXPECT_EQ(U::Length(""), 0u);
    EXPECT_EQ(U::Length("\xC3\xA9t\xC3\xA9"), 3u);
    // Lone surrogates become U+FFFD on the way out.
    EXPECT_EQ(U::ToUtf8(std::u16string{u'x', 0xD83D}), "x" + Fffd);
    EXPECT_EQ(U::ToUtf8(std::u16string{0xDE00, u'y'}), Fffd + "y");
    // Low before high is the wrong order for a pair, so each half is replaced on its own.
    EXPECT_EQ(U::ToUtf8(std::u16string{0xDE00, 0xD83D}), Fffd + Fffd);
}

// One U+FFFD per maximal subpart of an ill-formed sequence (Unicode's recommended
// practice; the table follows its examples).
TEST(Utf16, InvalidUtf8BecomesReplacementPerMaximalSubpart) {
    struct Case {
        std::string input;
        std::u16string expected;
    };
    // Some literals are split because a hex escape takes in all hex digits after it: "\xBD"
    // followed directly by "a" would be read as one escape.
    const std::vector<Case> cases = {
        {"\x80", u"\uFFFD"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong lead
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong 3-byte
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xF0\x9F\x98", u"\uFFFD"},                        // truncated 4-byte: one subpart
        {"\xE4\xBD"
         "a",
         u"\uFFFDa"},  // truncated then ASCII
        {"\xF1\x80\x80\xE1\x80\xC2\x41", u"\uFFFD\uFFFD\uFFFDA"},
        {"\xFF\xFE", u"\uFFFD\uFFFD"},
        {"a\xEF\xBF\xBD"
         "b",
         u"a\uFFFDb"},  // a real U+FFFD stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(U::FromUtf8(c.input), c.expected);
        // Length has to agree with FromUtf8 on ill-formed bytes too.
        EXPECT_EQ(U::Length(c.input), c.expected.size());
    }
    EXPECT_FALSE(U::IsValidUtf8("\xF0\x9F\x98"));
    EXPECT_TRUE(U::IsValidUtf8(Mixed + "\xEF\xBF\xBD"));
    EXPECT_EQ(U::Sanitize("a\xC0z"), "a" + Fffd + "z");
}

TEST(Utf16, SubstringCountsUnitsAndReplacesSplitPairs) {
    EXPECT_EQ(U::Substring(Mixed, 0, 2), "a\xE4\xBD\xA0");
    EXPECT_EQ(U::Substring(Mixed, 1),
              "\xE4\xBD\xA0\xF0\x9F\x98\x80"
              "b");
    EXPECT_EQ(U::Substring(Mixed, 2, 2), "\xF0\x9F\x98\x80");
    // A start equal to the length, 5, is valid and gives an empty string; 6 throws.
    EXPECT_EQ(U::Substring(Mixed, 5), "");
    // Cutting a pair: the half inside the range becomes U+FFFD, keeping the length.
    EXPECT_EQ(U::Substring(Mixed, 0, 3), "a\xE4\xBD\xA0" + Fffd);
    EXPECT_EQ(U::Substring(Mixed, 3), Fffd + "b");
    EXPECT_EQ(U::Substring(Mixed, 3, 0), "");
    EXPECT_EQ(U::Length(U::Substring(Mixed, 0, 3)), 3u);
    EXPECT_THROW(U::Substring(Mixed, 6), std::out_of_range);
    // 2 + 4 = 6 passes the 5 units and throws, whereas Truncate below accepts a limit beyond the
    // end.
    EXPECT_THROW(U::Substring(Mixed, 2, 4), std::out_of_range);

    EXPECT_EQ(U::Truncate(Mixed, 100), Mixed);
    EXPECT_EQ(U::Truncate(Mixed, 2), "a\xE4\xBD\xA0");
    EXPECT_EQ(U::Truncate(Mixed, 3), "a\xE4\xBD\xA0" + Fffd);
    EXPECT_EQ(U::Truncate(Mixed, 0), "");
}

TEST(Utf16, IteratesCodePoints) {
    std::vector<char32_t> cps;
    std::vector<size_t> offsets;
    const std::string text = Mixed + "\x80";
    const U::CodePoints range(text);
    for (auto it = range.begin(); it != range.end(); ++it) {
        cps.push_back(*it);
        offsets.push_back(it.Offset());
    }
    EXPECT_EQ(cps, (std::vector<char32_t>{U'a', 0x4F60, 0x1F600, U'b', 0xFFFD}));
    // Offsets count bytes, not units: the sequences take 1, 3, 4 and 1 bytes, so the stray byte is
    // at 9.
    EXPECT_EQ(offsets, (std::vector<size_t>{0, 1, 4, 8, 9}));
    std::string out;
    for (char32_t cp : cps) U::AppendUtf8(out, cp);
    EXPECT_EQ(out, Mixed + Fffd);
}

// Hex digits, numbers in base 16 and the percent escapes built on them.

#include <gtest/gtest.h>

#include "engine/Text/Hex.hpp"

namespace {

namespace Hex = Engine::Hex;

// Inputs with a NUL byte carry an explicit length, since a plain literal would end at the first
// zero. Decoding takes either case but refuses an odd digit count and does not skip spaces. Empty
// input decodes to an empty string, which is a success and differs from nullopt.
TEST(Hex, BytesNumbersAndDigits) {
    EXPECT_EQ(Hex::Encode(std::string_view("\x00\x7f\xff", 3)), "007fff");
    EXPECT_EQ(Hex::Encode(std::string_view("\xab", 1), Hex::Case::Upper), "AB");
    EXPECT_EQ(Hex::Decode("007FfF"), std::string("\x00\x7f\xff", 3));
    for (const char* bad : {"0", "0g", "x0", " 00"}) EXPECT_EQ(Hex::Decode(bad), std::nullopt) << bad;
    EXPECT_EQ(Hex::Decode(""), "");
    EXPECT_EQ(Hex::Number(0), "0");
    EXPECT_EQ(Hex::Number(0xBEEF, Hex::Case::Upper), "BEEF");
    // The last argument is a minimum width: 0x1f is padded to four digits.
    EXPECT_EQ(Hex::Number(0x1f, Hex::Case::Lower, 4), "001f");
    EXPECT_EQ(Hex::Number(UINT64_MAX, Hex::Case::Lower, 16), "ffffffffffffffff");
    EXPECT_EQ(Hex::Value('F'), 15);
    EXPECT_EQ(Hex::Value('g'), -1);
}

// One text goes through all four styles, which differ in the space ("%20" or "+"), the case of the
// hex digits and which punctuation stays literal.
TEST(Hex, PercentStyles) {
    const std::string text = "a b+/=~*!()'-._\xC3\xA9";
    struct Case {
        Hex::PercentStyle style;
        const char* expected;
    };
    for (const Case& c : {
             Case{Hex::kUriUnreserved, "a%20b%2B%2F%3D~%2A%21%28%29%27-._%C3%A9"},
             Case{Hex::kBrowserForm, "a+b%2B%2F%3D%7E*%21%28%29%27-._%C3%A9"},
             Case{Hex::kSdkForm, "a+b%2b%2f%3d%7e*!()%27-._%c3%a9"},
             Case{Hex::kSdkQueryValue, "a+b%2b%2f%3d~*%21()%27-._%c3%a9"},
         }) {
        EXPECT_EQ(Hex::PercentEncode(text, c.style), c.expected);
    }
    // The NUL is listed here among the characters to keep and must still be escaped.
    EXPECT_EQ(Hex::PercentEncode(std::string_view("\0", 1), {std::string_view("\0", 1)}), "%00")
        << "a NUL is never kept";
}

// A lenient decode copies only the bad percent sign and resumes at the very next character, so
// "%%41" gives "%A". Strict mode rejects the whole text instead.
TEST(Hex, PercentDecodeLenientAndStrict) {
    struct Case {
        const char* text;
        bool plusAsSpace;
        const char* lenient;
        std::optional<std::string> strict;
    };
    for (const Case& c : {
             Case{"a%20b+c%2b%C3%a9", true, "a b c+\xC3\xA9", "a b c+\xC3\xA9"},
             Case{"a+b", false, "a+b", "a+b"},
             Case{"%41%", true, "A%", std::nullopt},
             Case{"%4", true, "%4", std::nullopt},
             Case{"%g1%41", true, "%g1A", std::nullopt},
             Case{"%%41", true, "%A", std::nullopt},
             Case{"", true, "", ""},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Hex::PercentDecode(c.text, c.plusAsSpace), c.lenient);
        EXPECT_EQ(Hex::PercentDecode(c.text, c.plusAsSpace, Hex::BadEscape::Strict), c.strict);
    }
    EXPECT_EQ(Hex::PercentDecode("%00", false), std::string(1, '\0'));
    // Includes 0xFF, which is never valid UTF-8, so the round trip must work on bytes.
    const std::string all = Hex::PercentEncode("k=v&\xFF \x01", Hex::kUriUnreserved);
    EXPECT_EQ(Hex::PercentDecode(all, false, Hex::BadEscape::Strict), "k=v&\xFF \x01");
}

}  // namespace

// Emoji tagging on UTF-16 text: sequences joined by U+200D, U+FE0F and skin tones become
// one tag, text around them stays in place. Inputs are written as code points (\U escapes,
// encoded to UTF-16 by the compiler), expected tags by hand.
#include <gtest/gtest.h>

#include <string>

#include "core/Runtime/UI/Component/Emoji/Foundation.hpp"
#include "engine/Text/Utf16.hpp"

namespace {

using Qvn::UI::Foundation;

std::string Tag(std::u16string_view s) {
    return Engine::Utf16::ToUtf8(Foundation::ReplaceEmojiInStringWithTag(s, u"[0#", u"]"));
}

TEST(EmojiTagging, SequencesBecomeOneTagEach) {
    struct Case {
        std::u16string in;
        std::string want;
    };
    const Case cases[] = {
        {u"hello, world", "hello, world"},
        {u"", ""},
        {u"\U0001F600", "[0#1F600]"},
        {u"\U0001F600abc", "[0#1F600]abc"},
        {u"ab\U0001F600cd\U0001F601", "ab[0#1F600]cd[0#1F601]"},
        {u"\U0001F600\U0001F601", "[0#1F600][0#1F601]"},
        {u"\u2764\uFE0F", "[0#2764_FE0F]"},
        {u"\u2764\uFE0Fa\u2764\uFE0F", "[0#2764_FE0F]a[0#2764_FE0F]"},
        {u"\U0001F44D\U0001F3FD ok", "[0#1F44D_1F3FD] ok"},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467", "[0#1F468_200D_1F469_200D_1F467]"},
        {u"\U0001F3F3\uFE0F", "[0#1F3F3_FE0F]"},
        {u"\U0001F3F3\uFE0F\u200D\U0001F308", "[0#1F3F3_FE0F_200D_1F308]"},
        {u"1\uFE0F\u20E3", "[0#31_FE0F]\u20E3"},
        {u"x a\uFE0F", "x [0#61_FE0F]"},
        {u"a\uFE0F\uFE0F", "[0#61_FE0F]\uFE0F"},  // the second selector modifies nothing
        // A list that starts with a joining entry, or a tag left open at the end.
        {u"\uFE0Fa", "\uFE0Fa"},  // a selector that modifies nothing is not collected
        {u"\uFE0F\uFE0Fa", "[0#FE0F_FE0F]a"},
        {u"\U0001F3FBx", "[0#1F3FB]x"},
        {u"\U0001F468\u200D", "[0#1F468_200D]"},
        {u"a\u200Db", "a[0#200D]b"},
        // Text between entries is never swallowed by a tag.
        {u"\U0001F468\u200D \U0001F469", "[0#1F468_200D] [0#1F469]"},
        {u"\U0001F44D \U0001F3FD", "[0#1F44D] [0#1F3FD]"},
        // Lone surrogates stand alone.
        {std::u16string(u"a") + char16_t(0xD83D) + u"b", "a[0#D83D]b"},
        {std::u16string(1, char16_t(0xDE00)), "[0#DE00]"},
        {std::u16string(1, char16_t(0xDE00)) + char16_t(0xD83D), "[0#DE00][0#D83D]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Tag(c.in), c.want) << Engine::Utf16::ToUtf8(c.in);
}

TEST(EmojiTagging, TheSharedListHoldsTheCodePointsInTextOrder) {
    const std::vector<Foundation::EmojiCodePoint>* list = nullptr;
    const auto out = Foundation::ReplaceEmojiInStringWithTagEx(u"a\U0001F600\u2764\uFE0F", list);
    EXPECT_EQ(out, u"a1F6002764_FE0F");  // no tags asked for
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0], (Foundation::EmojiCodePoint{0xD83D, 1, 0xDE00, 2, 0x1F600, 2}));
    EXPECT_EQ((*list)[1], (Foundation::EmojiCodePoint{0x2764, 3, -1, -1, 0x2764, 1}));
    EXPECT_EQ((*list)[2], (Foundation::EmojiCodePoint{0xFE0F, 4, -1, -1, 0xFE0F, 1}));
    EXPECT_EQ(list, &Foundation::EmojiCodePointList());
    Foundation::ReplaceEmojiInStringWithTagEx(u"plain", list);
    EXPECT_TRUE(list->empty());  // refilled by every call

    EXPECT_EQ(Foundation::DealWithEmoCodePoint(0xD83C, 7, 0xDF08, 8).EmojiPoint, 0x1F308);
    EXPECT_EQ(Foundation::DealWithEmoCodePoint(0x41, 0, 0, 1).Length, 1);
    EXPECT_EQ(Foundation::DealWithEmoCodePoint(0x41, 0, 0x42, -1).EmojiPoint, 0x41);
    EXPECT_EQ(Foundation::EmptyCodePoint(), (Foundation::EmojiCodePoint{-1, -1, -1, -1, -1, -1}));
    // The UTF-8 form agrees.
    EXPECT_EQ(Foundation::ReplaceEmojiInStringWithTag(std::string_view("hi \xF0\x9F\x98\x80"), "[0#", "]"),
              "hi [0#1F600]");
}

}  // namespace

// Splitting a rich-text log into lines that fit a width, keeping one level of tags intact.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/Runtime/Scene/Common.hpp"

namespace {

using Qvn::Common;
using Lines = std::vector<std::string>;

float Fixed(char32_t) { return 10; }

TEST(BattleLogSplit, BreakTableWithAFixedAdvance) {
    struct Case {
        const char* name;
        float width;
        const char* text;
        Lines lines;
    } cases[] = {
        {"fits", 35, "abc", {"abc"}},
        {"width truncated", 39.9f, "abcd", {"abc", "d"}},
        {"plain breaks", 35, "abcdefg", {"abc", "def", "g"}},
        {"tag carried over a break",
         35,
         "<color=red>abcdef</color>",
         {"<color=red>abc</color>", "<color=red>def</color>"}},
        {"break inside a run", 35, "xy<b>zwv</b>q", {"xy<b>z</b>", "<b>wv</b>q"}},
        {"tags take no width", 35, "<i>ab</i>c", {"<i>ab</i>c"}},
        {"break after the run", 35, "<i>ab</i>cd", {"<i>ab</i>c", "d"}},
        {"unclosed tag appends nothing", 25, "ab<cdef", {"ab<", "<cdefcd", "<cdefef"}},
        {"open run without closing tag", 25, "<b>abcd", {"<b>ab", "<b>cd"}},
        {"whole code points", 25, "日本語文", {"日本", "語文"}},
        {"empty", 35, "", {}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(Common::SplitBattleLogText(k.width, k.text, &Fixed), k.lines) << k.name;
}

// Width of a line without its tags, by the same rules as the split.
float VisibleWidth(const std::string& line) {
    float sum = 0;
    bool inTag = false;
    for (char ch : line) {
        if (ch == '<') inTag = true;
        if (!inTag && (static_cast<unsigned char>(ch) & 0xC0) != 0x80) sum += 10;
        if (ch == '>') inTag = false;
    }
    return sum;
}

TEST(BattleLogSplit, RandomLogsNeverExceedTheWidthAndKeepEveryCharacter) {
    std::mt19937 rng(7);
    const std::string pieces[] = {"a", "bc", "字", " ", "<color=#ff0000>", "</color>", "<b>", "</b>"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        bool open = false;
        const int count = static_cast<int>(rng() % 40);
        for (int n = 0; n < count; ++n) {
            const auto& p = pieces[rng() % 8];
            // Well-formed, unnested tags.
            if (p[0] == '<') {
                const bool closing = p[1] == '/';
                if (closing != open) continue;
                open = !open;
            }
            text += p;
        }
        if (open) text += "</b>";
        const float width = static_cast<float>(10 + rng() % 60);
        const Lines lines = Common::SplitBattleLogText(width, text, &Fixed);
        std::string visible;
        for (const auto& line : lines) {
            EXPECT_LE(VisibleWidth(line), width) << text;
            bool inTag = false;
            for (char ch : line) {
                if (ch == '<') inTag = true;
                if (!inTag) visible += ch;
                if (ch == '>') inTag = false;
            }
        }
        std::string expected;
        bool inTag = false;
        for (char ch : text) {
            if (ch == '<') inTag = true;
            if (!inTag) expected += ch;
            if (ch == '>') inTag = false;
        }
        EXPECT_EQ(visible, expected) << text;
    }
}

}  // namespace

// Splitting a rich-text log into lines that fit a width, keeping one level of tags intact.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "core/Runtime/Scene/Common.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/UI/Font.hpp"
#include "engine/UI/OutlineFont.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Text.hpp"
#include "support/TestSupport.hpp"

namespace {

using Qvn::Common;
using Lines = std::vector<std::string>;

// Checks the split with this constant advance of 10 per code point, then through a Text widget
// that supplies its own width and font. A table pins exact lines, and seeded random logs check two
// properties: no line is too wide and no visible character is lost or doubled. Visible and
// VisibleWidth restate the tag and width rules on their own, so the random test does not lean on
// the code it checks. The last test uses a real font and is skipped where its tools are missing.
float Fixed(char32_t) { return 10; }

// A width of 35 holds three characters, since a fourth would reach 40. In "xy<b>zwv</b>q" the
// break falls after z, so the first line gets a closing tag and the next one reopens the run
// before "wv". Each CJK character takes three bytes but one advance, so a width of 25 holds two of
// them.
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

// A line without its tags.
std::string Visible(const std::string& line) {
    std::string out;
    bool inTag = false;
    for (char ch : line) {
        // The opening bracket is tested before the append and the closing one after it, so both
        // brackets are dropped with the tag: "<b>a</b>" gives "a".
        if (ch == '<') inTag = true;
        if (!inTag) out += ch;
        if (ch == '>') inTag = false;
    }
    return out;
}

// Width of a line without its tags, by the same rules as the split.
float VisibleWidth(const std::string& line) {
    float sum = 0;
    // UTF-8 continuation bytes have the top bits 10 and are not counted, so the three bytes of "字"
    // add 10 once.
    for (char ch : Visible(line))
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) sum += 10;
    return sum;
}

TEST(BattleLogSplit, RandomLogsNeverExceedTheWidthAndKeepEveryCharacter) {
    // The standard fixes the output of mt19937 for a given seed, and plain remainders avoid the
    // library's distributions, so every platform tests the same logs.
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
                // An opening tag is taken only outside a run and a closing one only inside. The
                // names may differ, as "<b>" can be followed by "</color>"; only the alternation
                // counts.
                if (closing != open) continue;
                open = !open;
            }
            text += p;
        }
        if (open) text += "</b>";
        // Widths run from 10 to 69. The lower end is one character's advance, so a line that fits
        // always exists.
        const float width = static_cast<float>(10 + rng() % 60);
        const Lines lines = Common::SplitBattleLogText(width, text, &Fixed);
        std::string visible;
        for (const auto& line : lines) {
            EXPECT_LE(VisibleWidth(line), width) << text;
            visible += Visible(line);
        }
        EXPECT_EQ(visible, Visible(text)) << text;
    }
}

// Members are destroyed in reverse order, so the loop outlives the object. The text pointer is not
// owning and is valid only while obj keeps the component.
struct TextWidget {
    Engine::Loop loop;
    std::shared_ptr<Engine::SceneObject> obj = Engine::SceneObject::Create("log");
    Engine::Text* text = nullptr;
    TextWidget(std::shared_ptr<Engine::Font> font, int size, float width) {
        obj->AddComponent<Engine::RectTransform>()->SetSizeDelta({width, 40});
        text = obj->AddComponent<Engine::Text>();
        text->SetFont(std::move(font));
        text->SetFontSize(size);
    }
};

TEST(BattleLogSplit, WidgetWidthAndFontAdvances) {
    // The fixed font at 20: "a" advances 10, "m" 15, CJK 20.
    TextWidget w(std::make_shared<Engine::FixedFont>(), 20, 35.5f);
    EXPECT_EQ(Common::SplitBattleLogText(*w.text, "<color=red>abcdef</color>"),
              (Lines{"<color=red>abc</color>", "<color=red>def</color>"}));
    // "mm" takes 30 and another "a" would make 40, over 35.5. "aa" takes 20 and the CJK character
    // would also make 40, so it gets its own line.
    EXPECT_EQ(Common::SplitBattleLogText(*w.text, "mmaa日"), (Lines{"mm", "aa", "日"}));
    // With no font there are no advances to measure, and the text comes back as one line.
    w.text->SetFont(nullptr);
    EXPECT_EQ(Common::SplitBattleLogText(*w.text, "abcdef"), (Lines{"abcdef"}));
}

// Returns what the command wrote to standard output, or an empty string when no process could be
// started. The JSON parser throws on empty text, so that case fails the test.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST(BattleLogSplit, DejaVuLinesFitByHbShapeAdvances) {
    const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string hbShape = QvnTest::FindProgram("hb-shape");
    if (hbShape.empty() || !std::filesystem::exists(kDejaVu))
        GTEST_SKIP() << "hb-shape or DejaVu Sans is missing";
    std::string error;
    auto font = Engine::OutlineFont::LoadFile(kDejaVu, &error);
    ASSERT_NE(font, nullptr) << error;
    constexpr int kSize = 24;
    constexpr float kWidth = 180;
    TextWidget w(font, kSize, kWidth);
    // Visible parts go between single quotes in a shell command, so this text must not contain
    // one.
    const std::string log =
        "<color=#ffcc00>Hero</color> deals <color=#ff0000>1234</color> damage to the goblin; "
        "<b>critical hit</b> on the second swing, the goblin flees north across the river bank";
    const Lines lines = Common::SplitBattleLogText(*w.text, log);
    ASSERT_GT(lines.size(), 3u);
    for (const auto& line : lines) {
        const std::string visible = Visible(line);
        // A line made of tags alone leaves nothing to shape.
        if (visible.empty()) continue;
        const auto shaped = nlohmann::json::parse(Capture(
            hbShape + " --output-format=json --direction=ltr " +
            "--no-glyph-names --font-size=" + std::to_string(kSize) + " " + kDejaVu + " '" + visible + "'"));
        double advance = 0;
        // Font units (hb-shape's default size is the em, 2048 units in DejaVu Sans).
        for (const auto& g : shaped) advance += g["ax"].get<double>() * kSize / 2048.0;
        EXPECT_LE(advance, kWidth + 0.01) << line;
    }
}

}  // namespace

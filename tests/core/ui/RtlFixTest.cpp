// The right-to-left fix: when a text needs it, segments and markers, tags and links kept
// whole, tag balancing, line breaking through the generator, and two independent checks:
// display order against the fribidi command line, letter forms against Unicode's data.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <vector>

#include "RtlTestSupport.hpp"
#include "core/Runtime/UI/Component/RTL/ArabicFixer.hpp"
#include "core/Runtime/UI/Component/RTL/RTLSupport.hpp"
#include "engine/Log.hpp"

namespace QvnRtlTest {
namespace {

using Qvn::UI::ArabicFixer;
using Qvn::UI::CodePointBuffer;
using Qvn::UI::RTLSupport;

// Display form with the glue's own flags (no farsi, tags fixed, numbers kept).
std::string F(std::string_view s) { return RTLSupport::Fix(s, false, true, true, true); }
// Shaped, still in logical order.
std::string Shaped(std::string_view s) { return RTLSupport::Fix(s, false, true, true, false); }

TEST(RtlNeedFix, ArabicLettersOrAColonWithASpaceUnderAnArabicInterface) {
    struct Case {
        const char* text;
        bool arabicUi, want;
    };
    const Case cases[] = {
        {"", true, false},
        {"مرحبا", false, true},
        {"مرحبا", true, true},
        {"Name : value", true, true},
        {"Name: value", true, true},
        {"Name :value", true, true},
        {"Name:value", true, false},
        {":value", true, false},
        {": value", true, false},  // a colon at the start is never examined
        {"a:b : c", true, false},  // only the first colon counts
        {"Name : value", false, false},
        {"value:", true, false},
    };
    for (const auto& c : cases) {
        ScopedLanguage lang(c.arabicUi ? "ar" : "en");
        EXPECT_EQ(RTLSupport::NeedFix(c.text), c.want) << c.text << " arabic ui " << c.arabicUi;
    }
}

TEST(RtlNeedFix, ArabicRangesCountUtf16Units) {
    for (uint32_t c : {0x0600, 0x06FF, 0x0870, 0x089F, 0x08A0, 0x08FF, 0xFB50, 0xFDFF, 0xFE70, 0xFEFF})
        EXPECT_TRUE(RTLSupport::HasArabic(Cps(std::u32string(1, static_cast<char32_t>(c))))) << std::hex << c;
    for (uint32_t c : {0x05FF, 0x0700, 0x086F, 0xFB4F, 0xFE00, 0xFF00, 0x10600})
        EXPECT_FALSE(RTLSupport::HasArabic(Cps(std::u32string(1, static_cast<char32_t>(c)))))
            << std::hex << c;
    EXPECT_FALSE(RTLSupport::HasArabic(""));
}

TEST(RtlFix, ShapesAndReversesEachSegmentKeepingTheirOrder) {
    ScopedLanguage lang("ar");
    // meem initial, reh final (reh does not join on), hah initial, beh medial, alef final;
    // shown from the last letter to the first.
    EXPECT_EQ(F("مرحبا"), Cps(U"\uFE8E\uFE92\uFEA3\uFEAE\uFEE3"));
    const std::string a = "مرحبا", b = "بحر 12";
    for (const char* sep : {"\n", "<clip/>"}) {
        EXPECT_EQ(F(a + sep + b), F(a) + sep + F(b)) << sep;
        EXPECT_EQ(F(a + sep + sep + b), F(a) + sep + sep + F(b)) << sep;
    }
    EXPECT_EQ(F("\n" + a + "\n"), "\n" + F(a) + "\n");
    // Latin text passes through when nothing asks for a fix.
    EXPECT_EQ(F("abc\ndef"), "abc\ndef");
}

TEST(RtlFix, TagsLinksAndMarkersTravelWhole) {
    ScopedLanguage lang("ar");
    const std::string beh = Cps(U"\uFE8F");  // beh alone
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        // A colour run read from the right: the tags are turned back round.
        {"<color=#ff0000>مرحبا</color> abc", "abc <color=#ff0000>" + F("مرحبا") + "</color>"},
        {"<size=20>ب</size>", "<size=20>" + beh + "</size>"},
        // A link stays in reading order, its name shaped but not reordered.
        {"[-12#name] ب", beh + " [-12#name]"},
        {"ب [-1#بب]", Cps(U"[-1#\uFE91\uFE90] \uFE8F")},
        // <cut/> ends the left-to-right run before it; neither marker is written.
        {"ا abc<cut/>def", Cps(U"defabc \uFE8D")},
        {"ا abcdef", Cps(U"abcdef \uFE8D")},
        {"ب <ltr>1) x</ltr>", "1) x " + beh},
        {"ب <ltr></ltr>", " " + beh},
        // Broken markers are plain text and do not stop the fix.
        {"ب <ltr>x", "x<ltr> " + beh},
        {"[-#] ب", beh + " [#-]"},  // not a link: reversed, brackets mirrored
    };
    for (const auto& c : cases) EXPECT_EQ(F(c.in), c.want) << c.in;
}

TEST(RtlFix, OpenTagsAreClosedAndReopenedAtBreaksAndPairingFailuresAreLogged) {
    ScopedLanguage lang("ar");
    EXPECT_EQ(F("<b>مرحبا\nبحر</b>"), "<b>" + F("مرحبا") + "</b>\n<b>" + F("بحر") + "</b>");
    EXPECT_EQ(F("<b><i>مرحبا<clip/>بحر</i></b>"),
              "<b><i>" + F("مرحبا") + "</i></b><clip/><b><i>" + F("بحر") + "</i></b>");

    std::vector<std::string> errors;
    const int h = Engine::Log::AddThreadedListener([&](const Engine::LogEntry& e) {
        if (e.type == Engine::LogType::Error) errors.push_back(e.message);
    });
    CodePointBuffer buf;
    buf.SetText("<b>x</i>\ny</b>");
    ArabicFixer::BalanceTags(buf);
    EXPECT_EQ(buf.ToString(), "<b>x</i>\ny</b>");  // balancing ended at the failure
    buf.SetText("<b>x\ny</b>z</u>\nw");
    ArabicFixer::BalanceTags(buf);
    EXPECT_EQ(buf.ToString(), "<b>x</b>\n<b>y</b>z</u>\nw");
    EXPECT_FALSE(F("<b>ب</i>\nب").empty());
    Engine::Log::RemoveListener(h);
    ASSERT_EQ(errors.size(), 3u);
    for (const auto& e : errors) EXPECT_EQ(e.rfind(std::string(ArabicFixer::PairingErrorPrefix), 0), 0u) << e;
}

TEST(RtlFix, DiacriticsComeBackInPlaceAndShaddaPairsCombine) {
    ScopedLanguage lang("ar");
    // Beh, fatha, beh: the mark neither breaks the joining nor moves.
    EXPECT_EQ(Shaped("بَب"), Cps(U"\uFE91\u064E\uFE90"));
    // Shadda with fatha (either order) and with kasra become their combined forms.
    EXPECT_EQ(Shaped("بَّ"), Cps(U"\uFE8F\uFC60"));
    EXPECT_EQ(Shaped("بَّ"), Cps(U"\uFE8F\uFC60"));
    EXPECT_EQ(Shaped("بِّب"), Cps(U"\uFE91\uFC62\uFE90"));
    // Lam-alef becomes one ligature.
    EXPECT_EQ(Shaped("لا"), Cps(U"\uFEFB"));
    EXPECT_EQ(Shaped("بلا"), Cps(U"\uFE91\uFEFC"));
    // Digits become Arabic-Indic or Persian unless kept, never inside tags or links.
    EXPECT_EQ(RTLSupport::Fix("ب 12 <size=30>[-3#a]", false, true, false, false),
              Cps(U"\uFE8F \u0661\u0662 <size=30>[-3#a]"));
    EXPECT_EQ(RTLSupport::Fix("ب 12", true, true, false, false), Cps(U"\uFE8F \u06F1\u06F2"));
}

TEST(RtlFix, TagSpansCoverRichTagsThenLinks) {
    CodePointBuffer buf;
    buf.SetText("a<b>c[-1#x]</b>[-#y]<3");
    std::vector<RTLSupport::TagSpan> spans;
    RTLSupport::FindTags(&buf, &spans);
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ((std::array{spans[0].start, spans[0].end}), (std::array{1, 3}));
    EXPECT_EQ((std::array{spans[1].start, spans[1].end}), (std::array{11, 14}));
    EXPECT_EQ((std::array{spans[2].start, spans[2].end}), (std::array{5, 10}));
    EXPECT_EQ((std::array{spans[3].start, spans[3].end}), (std::array{15, 19}));
    RTLSupport::FindTags(nullptr, &spans);  // nothing happens
    RTLSupport::FindTags(&buf, nullptr);
}

class RtlLineBreakTest : public ::testing::Test {
protected:
    Engine::TextGenerationSettings Settings(float width) {
        Engine::TextGenerationSettings s;
        s.font = &m_font;
        s.fontSize = 10;
        s.generationExtents = {width, 200};
        s.verticalOverflow = Engine::VerticalWrapMode::Overflow;
        return s;
    }
    // Every line holds whole tags and whole links.
    static void ExpectWholeTags(const std::string& text) {
        std::stringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            CodePointBuffer buf;
            buf.SetText(line);
            for (int i = 0; i < buf.Length(); ++i) {
                if (buf.Get(i) == '<' ||
                    (buf.Get(i) == '[' && i + 1 < buf.Length() && buf.Get(i + 1) == '-')) {
                    const int len = ArabicFixer::TagLengthAt(buf, i, true);
                    EXPECT_GT(len, 0) << "broken tag in line: " << line;
                    i += std::max(len, 1) - 1;
                }
            }
        }
    }
    ScopedLanguage m_lang{"ar"};
    Engine::FixedFont m_font;
    Engine::TextGenerator m_generator;
};

TEST_F(RtlLineBreakTest, BreaksBeforeReorderingSoLinesStayInReadingOrder) {
    const std::string w = "بببب";  // 20 px at size 10
    const auto r =
        RTLSupport::Fix(w + " " + w + " " + w + " " + w, m_generator, Settings(45), false, true, true);
    EXPECT_TRUE(r.generateNewLines);
    EXPECT_TRUE(r.serialOrder);
    // The generator wraps after the second word; the break goes in before the space.
    EXPECT_EQ(r.text, F(w + " " + w) + "\n" + F(" " + w + " " + w));

    const auto one = RTLSupport::Fix(w, m_generator, Settings(45), false, true, true);
    EXPECT_FALSE(one.generateNewLines);
    EXPECT_EQ(one.text, F(w));
    const auto latin = RTLSupport::Fix("abc def", m_generator, Settings(10), false, true, true);
    EXPECT_EQ(latin.text, "abc def");  // needs no fix
    EXPECT_FALSE(latin.generateNewLines);
}

TEST_F(RtlLineBreakTest, BreaksNeverSplitTagsOrLinksNorStartALine) {
    const std::string w = "بببب";
    for (const std::string& text : std::vector<std::string>{
             "<b>بببببببب</b>بببب", "<color=#ff0000>" + w + " " + w + "</color> " + w,
             "[-1#" + w + w + "] " + w, w + "[-1#" + w + "]" + w, "<size=12>" + w + w + w}) {
        for (float width : {15.0f, 25.0f, 40.0f, 45.0f}) {
            const auto r = RTLSupport::Fix(text, m_generator, Settings(width), false, true, true);
            EXPECT_NE(r.text.front(), '\n') << text << " @" << width;
            ExpectWholeTags(r.text);
        }
    }
}

TEST_F(RtlLineBreakTest, LeadingAndTrailingLineFeedsStay) {
    const std::string w = "بببب";
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"\n" + w, "\n" + F(w)},
        {w + "\n", F(w) + "\n"},
        {"\n\n" + w + "\n\n" + w, "\n\n" + F(w) + "\n\n" + F(w)},
    };
    for (const auto& c : cases) {
        const auto r = RTLSupport::Fix(c.in, m_generator, Settings(100), false, true, true);
        EXPECT_EQ(r.text, c.want) << c.in;
    }
}

TEST(RtlAlignment, LeftAnchorsMirrorOthersStay) {
    using A = Engine::TextAnchor;
    const std::pair<A, A> cases[] = {
        {A::UpperLeft, A::UpperRight},      {A::MiddleLeft, A::MiddleRight},
        {A::LowerLeft, A::LowerRight},      {A::UpperCenter, A::UpperCenter},
        {A::MiddleCenter, A::MiddleCenter}, {A::LowerCenter, A::LowerCenter},
        {A::UpperRight, A::UpperRight},     {A::MiddleRight, A::MiddleRight},
        {A::LowerRight, A::LowerRight},
    };
    for (auto [in, want] : cases)
        EXPECT_EQ(RTLSupport::RemapToRtlAlignment(in), want) << static_cast<int>(in);
}

// Plain lines through fribidi's own command line (its default Arabic shaping and mirroring,
// paragraph forced right to left); the lam-alef filler it leaves is dropped.
TEST(RtlOracle, DisplayOrderEqualsTheFribidiCommandLine) {
    const std::string fribidi = QvnTest::FindProgram("fribidi");
    if (fribidi.empty()) GTEST_SKIP() << "fribidi (libfribidi-bin) is not installed";
    const std::vector<std::string> lines = {
        "مرحبا بالعالم",
        "السلام عليكم 123 abc (x)",
        "رقم الهاتف: 0123-456",
        "قال: «نعم» [حسنا]",
        "لا إله إلا الله",
        "كتاب (جديد) وقلم",
        "100% خصم!",
        "اسمي Ahmed وعمري 30 سنة.",
        "{أ} <ب> (ج)",
        "ترقية المستوى 5 إلى 6 - تهانينا",
    };
    QvnTest::TempDir dir("fribidi");
    std::string input;
    for (const auto& l : lines) input += l + "\n";
    QvnTest::WriteFile(dir / "in.txt", input);
    QvnTest::ChildProcess child;
    ASSERT_TRUE(child.Start({fribidi, "--rtl", "--nopad", "--nobreak", (dir / "in.txt").string()},
                            dir / "out.txt", dir / "err.txt"));
    ASSERT_EQ(child.Wait(std::chrono::seconds(30)), 0) << QvnTest::ReadFile(dir / "err.txt");
    std::stringstream out(QvnTest::ReadFile(dir / "out.txt"));
    ScopedLanguage lang("ar");
    for (const auto& l : lines) {
        std::string want;
        ASSERT_TRUE(std::getline(out, want));
        std::u32string cps = ToCps(want);
        std::erase(cps, U'\uFEFF');
        // Tags are not asked for here: "<ب>" is text.
        EXPECT_EQ(RTLSupport::Fix(l, false, false, true, true), Cps(cps)) << l;
    }
}

// Each letter's isolated, initial, medial and final forms as Unicode's decomposition data
// lists them (a python script reads them), checked between joining neighbours (beh).
TEST(RtlOracle, LetterFormsEqualUnicodeDecompositionData) {
    const std::string python = QvnTest::PythonPath();
    if (python.empty()) GTEST_SKIP() << "no python3";
    QvnTest::TempDir dir("forms");
    QvnTest::ChildProcess child;
    ASSERT_TRUE(child.Start({python, (QvnTest::SourceDir() / "tests/core/ui/arabic_forms.py").string()},
                            dir / "forms.txt", dir / "err.txt"));
    ASSERT_EQ(child.Wait(std::chrono::seconds(30)), 0) << QvnTest::ReadFile(dir / "err.txt");
    std::stringstream table(QvnTest::ReadFile(dir / "forms.txt"));
    ScopedLanguage lang("ar");
    auto form = [](const std::string& hex) -> char32_t {
        return hex == "-" ? 0 : std::stoul(hex, nullptr, 16);
    };
    const char32_t beh = 0x0628;
    int letters = 0;
    std::string b, iso, ini, med, fin;
    while (table >> b >> iso >> ini >> med >> fin) {
        const char32_t x = form(b);
        ++letters;
        auto shaped = [](std::u32string in) { return ToCps(Shaped(Cps(in))); };
        auto hex = [](std::u32string s) {
            std::ostringstream o;
            for (char32_t c : s) o << std::hex << static_cast<uint32_t>(c) << ' ';
            return o.str();
        };
        EXPECT_EQ(hex(shaped({x})), hex({form(iso)})) << b << " isolated";
        if (form(fin)) {
            EXPECT_EQ(hex(shaped({beh, x}).substr(1)), hex({form(fin)})) << b << " final";
        }
        if (form(ini)) {
            EXPECT_EQ(hex(shaped({x, beh}).substr(0, 1)), hex({form(ini)})) << b << " initial";
        }
        if (form(med)) {
            EXPECT_EQ(hex(shaped({beh, x, beh}).substr(1, 1)), hex({form(med)})) << b << " medial";
        }
    }
    EXPECT_GT(letters, 40);
}

}  // namespace
}  // namespace QvnRtlTest

// Text effects: the tag scan against python's re with the same expression and flags, the
// typewriter (tags whole, 60 characters per second at two frame rates, completion, skip,
// a destroyed label), truncation by display width, the pixel trim, the number roll-up, and
// UniformText driving its labels.
#include <gtest/gtest.h>

#include <sstream>

#include "RtlTestSupport.hpp"
#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "core/Runtime/UI/Component/TextEffect/UITypeWriterEffect.hpp"
#include "core/Runtime/UI/Component/TextEffect/UniformText.hpp"
#include "core/Runtime/UI/Helper/UIHelper.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/RectTransform.hpp"

namespace QvnRtlTest {
namespace {

using Qvn::UI::QvnText;
using Qvn::UI::TagPairs;
using Qvn::UI::UIHelper;
using Qvn::UI::UITypeWriterEffect;

TEST(TextEffectTags, MatchesEqualPythonsRe) {
    const std::string python = QvnTest::PythonPath();
    if (python.empty()) GTEST_SKIP() << "no python3";
    const std::vector<std::string> corpus = {"<color=#ff0000>abc</color>",
                                             "a < b > c",
                                             "<b><i>x</i></b>",
                                             "<quad size=10 />tail",
                                             "no tags",
                                             "<<>>",
                                             "<a\nb>c</a>",
                                             "open < never closed",
                                             "< >",
                                             "<>x<",
                                             "</b>only",
                                             "<a><b",
                                             ">x<y>z<",
                                             "<size=20>中文</size> [0#1F600]",
                                             "<A B='>'>c"};
    const std::vector<std::string> lines = RunPythonOnCorpus("tag_regex.py", corpus);
    ASSERT_EQ(lines.size(), corpus.size());
    std::size_t line = 0;
    for (const auto& s : corpus) {
        std::string want = lines[line++];
        // The corpus is in the BMP, so python's code points are UTF-16 units.
        std::vector<Qvn::UI::TagPosition> tags;
        TagPairs::FindTags(Engine::Utf16::FromUtf8(s), tags);
        std::string got;
        for (const auto& t : tags)
            got += (got.empty() ? "" : " ") + std::to_string(t.x) + " " + std::to_string(t.y);
        EXPECT_EQ(got, want) << s;
    }
}

class TypeWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        Qvn::RoutineMgr::CreateRunner();
        auto o = Engine::SceneObject::Create("label");
        o->AddComponent<Engine::RectTransform>();
        m_label = o->AddComponent<QvnText>();
        m_object = o;
    }
    void TearDown() override { Qvn::RoutineMgr::StopAllRoutines(); }
    std::string Shown() { return m_label->Engine::Text::GetText(); }

    Engine::Loop m_loop;
    std::shared_ptr<Engine::SceneObject> m_object;
    QvnText* m_label = nullptr;
};

TEST_F(TypeWriterTest, TagsAppearWholeAndClosed) {
    UITypeWriterEffect effect(m_label);
    int completed = 0;
    effect.completeCallback = [&] { ++completed; };
    m_loop.Step(1.0 / 60);  // one character per frame from here
    effect.Play("<color=#ff0000>abc</color>");
    EXPECT_TRUE(effect.isPlaying());
    std::vector<std::string> shown = {Shown()};
    for (int i = 0; i < 6 && effect.isPlaying(); ++i) {
        m_loop.Step(1.0 / 60);
        if (Shown() != shown.back()) shown.push_back(Shown());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"<color=#ff0000>a</color>", "<color=#ff0000>ab</color>",
                                               "<color=#ff0000>abc</color>"}));
    EXPECT_FALSE(effect.isPlaying());
    EXPECT_EQ(completed, 1);
    // A self-closing tag is passed at once and never closed.
    effect.Play("<quad size=10 />ab");
    EXPECT_EQ(Shown(), "<quad size=10 />a");
    EXPECT_EQ(effect.TaskName(), "typewriter_" + std::to_string(std::stoi(effect.TaskName().substr(11))));
}

TEST_F(TypeWriterTest, SixtyCharactersPerSecondAtTwoFrameRates) {
    UITypeWriterEffect effect(m_label);
    const std::string text(60, 'x');
    // Two characters a frame at 1/30 s (the loop's frame times are whole nanoseconds, a hair
    // under the exact value, so the fraction carried lags by one character at most).
    m_loop.Step(1.0 / 30);
    effect.Play(text);
    int shown = effect.ShownLength();
    EXPECT_GE(shown, 1);
    for (int i = 0; i < 4; ++i) {
        m_loop.Step(1.0 / 30);
        EXPECT_EQ(effect.ShownLength() - shown, 2) << i;
        shown = effect.ShownLength();
    }
    EXPECT_EQ(Shown(), text.substr(0, static_cast<std::size_t>(shown)));
    // One character every second frame at 1/120 s.
    m_loop.Step(1.0 / 120);
    effect.Play(text);
    int last = effect.ShownLength(), previousStep = 0;
    for (int i = 0; i < 40; ++i) {
        m_loop.Step(1.0 / 120);
        const int added = effect.ShownLength() - last;
        EXPECT_TRUE(added == 0 || added == 1) << i;
        EXPECT_FALSE(added == 1 && previousStep == 1) << i;
        previousStep = added;
        last = effect.ShownLength();
    }
    EXPECT_GE(last, 19);
    EXPECT_LE(last, 21);
}

TEST_F(TypeWriterTest, EmptyTextsSkipsAndDestroyedLabels) {
    int completed = 0;
    {
        UITypeWriterEffect effect(m_label);
        effect.completeCallback = [&] { ++completed; };
        effect.Play("");  // completes at its first step, inside Play
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(effect.isPlaying());
        effect.Play("<b>hello</b> world");
        effect.SkipToEnd();
        EXPECT_EQ(Shown(), "<b>hello</b> world");
        EXPECT_EQ(completed, 2);
        effect.SkipToEnd();  // also when nothing plays
        EXPECT_EQ(completed, 3);
        effect.Play("a long text that takes a while");
        Engine::DestroyImmediate(m_object.get());
        m_loop.Step(1.0 / 60);
        EXPECT_FALSE(effect.isPlaying());  // stopped quietly
        EXPECT_EQ(completed, 3);
        effect.SkipToEnd();  // the label is gone: nothing
        EXPECT_EQ(completed, 3);
    }
    // An effect that goes away stops its routine.
    auto o = Engine::SceneObject::Create("other");
    auto* label = o->AddComponent<QvnText>();
    auto effect = std::make_unique<UITypeWriterEffect>(label);
    effect->Play("some text");
    const std::string name = effect->TaskName();
    EXPECT_TRUE(Qvn::RoutineMgr::HasRoutine(name));
    effect.reset();
    EXPECT_FALSE(Qvn::RoutineMgr::HasRoutine(name));
    m_loop.Step(1.0 / 60);
}

TEST(TextEffectTruncation, DisplayWidthsBracketGroupsAndTags) {
    struct Case {
        std::string source;
        int len;
        bool cut;
        std::string want;
    };
    const Case cases[] = {
        {"Hello", 3, true, "Hel"},  // 1.3 + 1 + 0.425 = 2.725, the next l makes 3.15
        {"Hello", 5, false, "Hello"},
        {"Hello", 0, true, ""},
        {"[abc]def", 2, true, "[abc]"},  // a bracket group counts 1.6 as a whole
        {"ab[xyz]c", 2, true, "ab"},
        {"a[b", 1, true, "a"},  // no closing bracket: the bracket counts on its own
        {"<color=#fff>Hello</color>", 3, true, "<color=#fff>Hel</color>"},
        {"<b>ab</b>cd", 3, true, "<b>ab</b>c"},
        {"中文字", 3, true, "中"},
        {"ééé", 5, true, "éé"},  // two bytes each
        {"", 0, false, ""},
    };
    for (const auto& c : cases) {
        std::string ret;
        EXPECT_EQ(UIHelper::TruncateStringWithLength(c.source, c.len, ret), c.cut)
            << c.source << " " << c.len;
        EXPECT_EQ(ret, c.want) << c.source << " " << c.len;
    }
    std::vector<std::string> errors;
    const int h = Engine::Log::AddThreadedListener([&](const Engine::LogEntry& e) {
        if (e.type == Engine::LogType::Error) errors.push_back(e.message);
    });
    std::string ret;
    EXPECT_FALSE(UIHelper::TruncateStringWithLength("Hello", -1, ret));
    Engine::Log::RemoveListener(h);
    EXPECT_EQ(ret, "Hello");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Illegal arguments"), std::string::npos);
}

TEST(TextEffectTrim, ClosestFitWithTheFixedFont) {
    Engine::Loop loop;
    auto o = Engine::SceneObject::Create("t");
    auto* text = o->AddComponent<Engine::Text>();
    text->SetFont(std::make_shared<Engine::FixedFont>());
    text->SetFontSize(10);
    // "a" 5 px: at 12 the third overshoots by 3 with 2 left (dropped), at 13 by 2 with 3 left (kept).
    const std::pair<int, std::string> cases[] = {{12, "aa"}, {13, "aaa"}, {15, "aaa"},  {0, ""},
                                                 {2, ""},    {3, "a"},    {100, "aaaa"}};
    for (const auto& [width, want] : cases)
        EXPECT_EQ(UIHelper::StripText(text, "aaaa", width), want) << width;
}

TEST(TextEffectRollUp, FiveStepsATenthOfASecondApart) {
    Engine::Loop loop;
    Qvn::RoutineMgr::CreateRunner();
    auto o = Engine::SceneObject::Create("n");
    auto* text = o->AddComponent<Engine::Text>();
    struct Case {
        int64_t from, to;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {0, 100, {"0", "20", "40", "60", "80", "100"}},
        {100, 0, {"100", "80", "60", "40", "20", "0"}},
        // Beyond 32 bits the offset is still right (each step in single precision).
        {0,
         int64_t{1} << 40,
         {"0", "219,902,328,832", "439,804,657,664", "659,707,002,880", "879,609,315,328",
          "1,099,511,627,776"}},
    };
    for (const auto& c : cases) {
        UIHelper::AddNum(text, c.from, c.to);
        std::vector<std::string> seen = {text->GetText()};
        for (int i = 0; i < 40; ++i) {
            loop.Step(0.025);
            if (text->GetText() != seen.back()) seen.push_back(text->GetText());
        }
        EXPECT_EQ(seen, c.want);
    }
    UIHelper::AddNum(nullptr, 0, 1);  // nothing
    // A label destroyed during the roll-up ends it quietly.
    UIHelper::AddNum(text, 0, 50);
    Engine::DestroyImmediate(o.get());
    for (int i = 0; i < 30; ++i) loop.Step(0.025);
    Qvn::RoutineMgr::StopAllRoutines();
}

TEST(UniformTextTest, DrivesItsOwnAndActiveChildLabels) {
    Engine::Loop loop;
    ScopedLanguage lang("en");
    auto root = Engine::SceneObject::Create("button");
    auto* own = root->AddComponent<QvnText>();
    auto layer = Engine::SceneObject::Create("layer", root.get());
    auto* child = layer->AddComponent<Engine::Text>();
    auto hidden = Engine::SceneObject::Create("hidden", root.get());
    hidden->SetActive(false);
    auto* inactive = hidden->AddComponent<Engine::Text>();
    auto* uniform = root->AddComponent<Qvn::UI::UniformText>();
    EXPECT_EQ(uniform->ChildCount(), 2u);
    uniform->SetText("Buy");
    EXPECT_EQ(own->GetText(), "Buy");
    EXPECT_EQ(child->GetText(), "Buy");
    EXPECT_EQ(inactive->GetText(), "");
    uniform->SetKey("LC_MISSING");  // no text: the key itself, and the key is not kept
    EXPECT_EQ(child->GetText(), "LC_MISSING");
    EXPECT_EQ(uniform->Key(), "");
    // A label that joins the children is collected and given the text.
    auto later = Engine::SceneObject::Create("later");
    auto* added = later->AddComponent<Engine::Text>();
    later->SetParent(root.get());
    EXPECT_EQ(uniform->ChildCount(), 3u);
    EXPECT_EQ(added->GetText(), "LC_MISSING");
    EXPECT_EQ(QvnText::Escape("a\\nb"), Qvn::UI::UniformText::Escape("a\\nb"));
}

}  // namespace
}  // namespace QvnRtlTest

// The text widget and the text components: key binding with texts from "<lang>.bytes" tables
// built by qvn-tables, the right-to-left output and its caches, alignment mirroring (at once
// or after the graphics rebuild), line breaking at the largest rect seen, the font
// substitution, the text meshes' shaping cache, and text widths.
#include <gtest/gtest.h>

#include <memory>

#include "RtlTestSupport.hpp"
#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"
#include "core/Runtime/UI/Component/RTL/RTLSupport.hpp"
#include "core/Runtime/UI/Component/Text/MeshTextLocalization.hpp"
#include "core/Runtime/UI/Component/Text/QvnMeshText.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "core/Runtime/UI/Component/Text/TextExtension.hpp"
#include "core/Runtime/UI/Component/TextEffect/UniformText.hpp"
#include "core/Runtime/UI/Component/UIComponentFields.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/CanvasUpdateRegistry.hpp"
#include "engine/UI/OutlineFont.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

#ifndef QVN_TABLES_TOOL
// Without a path from the build the macro is empty, and the fixture's SetUp then skips its tests
// instead of failing them. The TextLength test at the end does not use the tool.
#define QVN_TABLES_TOOL ""
#endif

namespace QvnRtlTest {
namespace {

using Engine::TextAnchor;
using Qvn::UI::QvnText;
using Qvn::UI::RTLSupport;

const std::string kW = "بببب";  // 20 px wide at size 10 with the fixed font
// Two words fit the 45 px labels below and all four fit 100 px, so the width decides whether a
// break is due.
const std::string kParagraph = kW + " " + kW + " " + kW + " " + kW;

// Expected values come from RTLSupport::Fix itself. The tests therefore check where the widgets
// apply it and to which pieces of text, not the shaping it does.
std::string F(std::string_view s) { return RTLSupport::Fix(s, false, true, true, true); }

// A scene with a canvas, texts from tables built by the content tool, and a language.
class QvnTextTest : public ::testing::Test {
protected:
    // The skip comes before anything global is changed; TearDown still runs after it and copes
    // with the empty pointers. Otherwise the order is table file, tool, text source, then the
    // scene, so that a key can be looked up as soon as a test makes a label.
    void SetUp() override {
        if (std::string(QVN_TABLES_TOOL).empty()) GTEST_SKIP() << "qvn-tables not built";
        // Four backslashes in this C++ literal are two in the file, followed by n. The tool has to
        // halve them: Escape turns two backslashes and an n into a backslash and a break, but the
        // tests expect a break alone.
        QvnTest::WriteFile(m_dir / "texts.tsv",
                           "key\ten\tar\n"
                           "LC_TWO\tfirst\\\\nsecond\tسطر\\\\nثان\n"
                           "LC_HELLO\tHello\tمرحبا\n");
        QvnTest::ChildProcess tool;
        ASSERT_TRUE(tool.Start({QVN_TABLES_TOOL, "text", (m_dir / "texts.tsv").string(),
                                (m_dir / "Assets/K5/Config/Gen/i18n").string()},
                               m_dir / "out.txt", m_dir / "err.txt"));
        ASSERT_EQ(tool.Wait(std::chrono::seconds(30)), 0) << QvnTest::ReadFile(m_dir / "err.txt");
        Qvn::Misc::TextAssets::SetSource(
            std::make_shared<Qvn::Misc::FileTextAssetSource>(m_dir.Path().string()));
        Engine::Screen::SetSize(400, 300);
        m_canvas = Engine::SceneObject::Create("canvas");
        m_canvas->AddComponent<Engine::RectTransform>();
        m_canvas->AddComponent<Engine::Canvas>();
        // The font map is global. A font that stayed from an earlier test would be used without a
        // load and spoil the count of loads.
        for (auto& [name, entry] : RTLSupport::FontMap()) entry.font.reset();
    }
    // The font loader goes first, because the one set by a test refers to that test's locals,
    // which have ended by now. The canvas goes before the language and the text source its labels
    // read from.
    void TearDown() override {
        RTLSupport::SetFontLoaderForTests(nullptr);
        for (auto& [name, entry] : RTLSupport::FontMap()) entry.font.reset();
        m_canvas.reset();
        m_language.reset();
        Qvn::Misc::TextAssets::SetSource(nullptr);
        Engine::Screen::ResetForTests();
    }
    // The old guard has to end before the new one starts. With the assignment alone the new one
    // would be built first, and whatever the old one's destructor undoes would land on top of the
    // new language.
    void Language(const std::string& code) {
        m_language.reset();
        m_language = std::make_unique<ScopedLanguage>(code);
    }
    // A label of the given size, awake only once its font and settings are set.
    QvnText* Label(Engine::Vector2 size, std::shared_ptr<Engine::Font> font = nullptr,
                   bool supportRtl = false) {
        auto o = Engine::SceneObject::Create("label", m_canvas.get());
        o->SetActive(false);
        auto* rt = o->AddComponent<Engine::RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetSizeDelta(size);
        auto* text = o->AddComponent<QvnText>();
        text->SetFont(font ? font : m_font);
        text->SetFontSize(10);
        text->SetSupportRTL(supportRtl);
        o->SetActive(true);
        return text;
    }
    void Frame() { m_loop.Step(1.0 / 60); }

    QvnTest::TempDir m_dir{"qvntext"};
    Engine::Loop m_loop;
    std::unique_ptr<ScopedLanguage> m_language;
    std::shared_ptr<Engine::SceneObject> m_canvas;
    std::shared_ptr<Engine::FixedFont> m_font = std::make_shared<Engine::FixedFont>();
};

TEST_F(QvnTextTest, KeysLanguageIndexAndAssignment) {
    Language("en");
    auto* text = Label({200, 100});
    text->SetKey("LC_TWO");
    EXPECT_EQ(text->GetText(), "first\nsecond");  // the stored backslash-n is a line break
    // Traced: the first backslash-n becomes a break. Of the two backslashes before the next n, the
    // first stays and the second forms a break with the n. The backslash at the end has no n after
    // it and stays.
    EXPECT_EQ(QvnText::Escape("a\\nb\\\\nc\\"), "a\nb\\\nc\\");
    // The localized text is kept until the language index (or the key) changes.
    Language("ar");
    EXPECT_EQ(text->GetText(), "first\nsecond");
    // The new index has the key looked up again, now in Arabic. Each line is fixed by itself with
    // the break kept between them, and the input cache holds the text after escaping but before
    // fixing.
    text->SetLanguageIndex(2);
    EXPECT_EQ(text->GetText(), F("سطر") + "\n" + F("ثان"));
    EXPECT_EQ(text->CachedInputText(), "سطر\nثان");
    Language("en");
    text->SetLanguageIndex(-1);
    EXPECT_EQ(text->GetText(), "first\nsecond");
    Frame();
    // Assigning a text unbinds the key; reading answers the escaped engine text.
    text->SetText("plain\\nx");
    EXPECT_EQ(text->Key(), "");
    EXPECT_EQ(text->GetText(), "plain\nx");
    // The qualified call goes past the override to the stored text, where the backslash and n are
    // still two characters; the break exists only in what the widget's own GetText answers.
    EXPECT_EQ(text->Engine::Text::GetText(), "plain\\nx");
    text->SetKey("LC_HELLO");
    EXPECT_EQ(text->GetText(), "Hello");
    text->SetKey("");
    EXPECT_EQ(text->Key(), "");
}

TEST_F(QvnTextTest, LatinPassesThroughAndEmptiesTheCaches) {
    Language("en");
    auto* text = Label({200, 100});
    // The interface is English, yet the text is fixed and mirrored: here the characters decide,
    // not the language.
    text->SetText("مرحبا");
    EXPECT_EQ(text->CachedInputText(), "مرحبا");
    EXPECT_EQ(text->Engine::Text::GetText(), F("مرحبا"));
    text->SetText("Hello world");
    EXPECT_EQ(text->Engine::Text::GetText(), "Hello world");
    EXPECT_EQ(text->CachedInputText(), "");
    EXPECT_EQ(text->CachedOutputText(), "");
    EXPECT_EQ(text->Alignment(), TextAnchor::UpperRight);  // mirrored by the Arabic text
}

TEST_F(QvnTextTest, WrappedArabicBreaksBeforeReorderingAndMirrorsTheAlignment) {
    Language("ar");
    struct Case {
        bool lock;
        TextAnchor start, want;
    };
    // Left becomes right within the same row; right and centre have nothing to mirror, and the
    // lock keeps even left. Each case gets a new label, as a mirrored alignment stays with its
    // label.
    const Case cases[] = {
        {false, TextAnchor::UpperLeft, TextAnchor::UpperRight},
        {true, TextAnchor::UpperLeft, TextAnchor::UpperLeft},
        {false, TextAnchor::MiddleLeft, TextAnchor::MiddleRight},
        {false, TextAnchor::UpperRight, TextAnchor::UpperRight},
        {false, TextAnchor::MiddleCenter, TextAnchor::MiddleCenter},
    };
    for (const auto& c : cases) {
        auto* text = Label({45, 100});
        text->SetAlignment(c.start);
        text->SetLockTextAlignment(c.lock);
        text->SetText(kParagraph);
        // 45 px holds two words of 20 px and a space. The line ends are found in reading order and
        // each line is fixed alone; fixing the whole paragraph first would put its last words on
        // the first line. The space at the break goes to the start of the second line.
        EXPECT_EQ(text->Engine::Text::GetText(), F(kW + " " + kW) + "\n" + F(" " + kW + " " + kW));
        EXPECT_EQ(text->Alignment(), c.want) << static_cast<int>(c.start) << " lock " << c.lock;
    }
}

TEST_F(QvnTextTest, RectsLowerThanTheFontAndTheLargestRectSeen) {
    Language("ar");
    // 5 px of height is less than the font size of 10, so not even one line fits and the text is
    // fixed whole.
    auto* low = Label({45, 5});
    low->SetText(kParagraph);
    EXPECT_EQ(low->Engine::Text::GetText(), F(kParagraph));  // no breaks of its own

    auto* text = Label({45, 100});
    text->SetText(kParagraph);
    EXPECT_NE(text->Engine::Text::GetText().find('\n'), std::string::npos);
    // Wider: fixed again at once, on one line.
    text->GetRectTransform()->SetSizeDelta({100, 100});
    EXPECT_EQ(text->Engine::Text::GetText(), F(kParagraph));
    // Narrower again: the text keeps breaking at the largest width it has had.
    text->GetRectTransform()->SetSizeDelta({45, 100});
    EXPECT_EQ(text->Engine::Text::GetText(), F(kParagraph));
    // Overflowing texts are fixed without breaks.
    auto* wide = Label({45, 100});
    // Set before the text, since SetText fixes at once and would otherwise break at 45 px and
    // mirror the alignment.
    wide->SetHorizontalOverflow(Engine::HorizontalWrapMode::Overflow);
    wide->SetText(kParagraph);
    EXPECT_EQ(wide->Engine::Text::GetText(), F(kParagraph));
    EXPECT_EQ(wide->Alignment(), TextAnchor::UpperLeft);  // this path leaves the alignment
}

// Calls ApplyRtlTextAlignment while the canvas rebuilds its graphics.
struct RebuildProbe : Engine::ICanvasElement {
    QvnText* text = nullptr;
    Engine::SceneObject* object = nullptr;
    // Acts on the first call only: clearing text keeps later calls, in this rebuild or another
    // frame's, from asking again or using a label that is gone.
    void Rebuild(Engine::CanvasUpdate) override {
        if (text) text->ApplyRtlTextAlignment();
        text = nullptr;
    }
    Engine::SceneObject* ElementObject() const override { return object; }
    bool IsDestroyed() const override { return false; }
};

TEST_F(QvnTextTest, AlignmentWaitsForTheGraphicsRebuildAndEndsWithTheComponent) {
    Language("en");
    for (bool destroy : {false, true}) {
        auto* text = Label({200, 100});
        auto probe = std::make_shared<RebuildProbe>();
        probe->text = text;
        probe->object = m_canvas.get();
        Engine::CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(probe.get(), probe);
        // The rebuild happens inside this step and calls the probe. The label holds no Arabic and
        // the language is English, so the later change to the right can only come from that call.
        Frame();
        EXPECT_EQ(text->Alignment(), TextAnchor::UpperLeft);  // asked during the rebuild: waits
        if (destroy) {
            auto owner = Engine::Weak(text->GetSceneObject());
            Engine::DestroyImmediate(text->GetSceneObject());
            for (int i = 0; i < 3; ++i) Frame();  // the wait ends quietly; nothing touches the text
            // From here on text points to a destroyed component, so the alignment check below must
            // not be reached.
            continue;
        }
        Frame();
        EXPECT_EQ(text->Alignment(), TextAnchor::UpperRight);
    }
}

TEST_F(QvnTextTest, ArabicFontsAreLoadedOnceAndEachComponentRemapsOnce) {
    Language("ar");
    std::vector<std::string> loads;
    bool fail = true;
    RTLSupport::SetFontLoaderForTests([&](const std::string& path) -> std::shared_ptr<Engine::Font> {
        loads.push_back(path);
        if (fail) return nullptr;
        return std::make_shared<Engine::FixedFont>("SFArabic-Regular");
    });
    auto noto = std::make_shared<Engine::FixedFont>("K5Noto");
    // A load that fails leaves the component without a font and is tried again next time.
    auto* first = Label({200, 100}, noto);
    EXPECT_EQ(first->GetFont(), nullptr);
    fail = false;
    auto* second = Label({200, 100}, noto);
    auto* third = Label({200, 100}, noto);
    // The first label's failed load and the second's good one make two; the third finds the font
    // in the map. Had the failure been remembered, there would be one entry and no font for the
    // second.
    ASSERT_EQ(loads, (std::vector<std::string>{"Assets/K5/Res/Common/Fonts/SFArabic-Regular.ttf",
                                               "Assets/K5/Res/Common/Fonts/SFArabic-Regular.ttf"}));
    ASSERT_NE(second->GetFont(), nullptr);
    EXPECT_EQ(second->GetFont()->Name(), "SFArabic-Regular");
    EXPECT_EQ(third->FontRef(), second->FontRef());  // shared through the font map
    EXPECT_TRUE(second->FontRemapped());
    // The component has spent its one remap, so K5Noto, replaced at the wake, now stays even with
    // Arabic text.
    second->SetFont(noto);
    second->SetText("مرحبا");
    EXPECT_EQ(second->GetFont(), noto.get());  // once per component
    // This name is not one that gets replaced: the label keeps its font, and the count of loads
    // stays at 2.
    auto* other = Label({200, 100}, std::make_shared<Engine::FixedFont>("Other"));
    EXPECT_EQ(other->GetFont()->Name(), "Other");
    EXPECT_EQ(loads.size(), 2u);
}

TEST_F(QvnTextTest, TextMeshesShapeArabicOnceAndLocalizeFromKeys) {
    Language("ar");
    auto o = Engine::SceneObject::Create("mesh", m_canvas.get());
    o->AddComponent<Engine::RectTransform>();
    auto* mesh = o->AddComponent<Qvn::UI::QvnMeshTextUI>();
    mesh->SetText("مرحبا");
    EXPECT_EQ(mesh->GetText(), F("مرحبا"));
    mesh->SetText("Latin");
    EXPECT_EQ(mesh->GetText(), "Latin");
    EXPECT_EQ(mesh->CachedInputText(), "مرحبا");  // the cache keeps its entry
    // Unlike QvnText, which empties its caches on Latin text, the mesh kept the entry, so the same
    // Arabic input can be answered from it.
    mesh->SetText("مرحبا");
    EXPECT_EQ(mesh->GetText(), mesh->CachedOutputText());

    // Key and text set before the first enabling show once the component is enabled.
    auto l = Engine::SceneObject::Create("localized", m_canvas.get());
    l->SetActive(false);
    l->AddComponent<Engine::RectTransform>();
    auto* target = l->AddComponent<Engine::TextMeshUGUI>();
    auto* loc = l->AddComponent<Qvn::UI::MeshTextLocalization>();
    loc->SetKey("LC_TWO");
    EXPECT_EQ(loc->Key(), "");  // at run time the key's text replaces the key
    EXPECT_EQ(target->GetText(), "");
    l->SetActive(true);
    EXPECT_EQ(target->GetText(), "سطر\nثان");
    Language("en");
    EXPECT_EQ(loc->Text(), "سطر\nثان");  // a language change does not update it
    loc->SetText("literal");
    EXPECT_EQ(target->GetText(), "literal");
}

TEST_F(QvnTextTest, MeshTextLocalizationKeepsItsTemplateKeyAndLiteral) {
    Qvn::UI::RegisterUIComponentFields();
    Language("ar");
    using Engine::ObjectTemplate;
    ObjectTemplate keyed{"keyed",
                         true,
                         {{"Engine.RectTransform", {}},
                          {"Engine.TextMeshUGUI", {}},
                          {"Qvn.UI.MeshTextLocalization", {{"m_Key", "LC_TWO"}, {"m_LanguageIndex", "-1"}}}},
                         {}};
    ObjectTemplate literal{"literal",
                           true,
                           {{"Engine.RectTransform", {}},
                            {"Engine.TextMeshUGUI", {}},
                            {"Qvn.UI.MeshTextLocalization", {{"m_Text", "plain words"}}}},
                           {}};
    auto a = Engine::Instantiate(*Engine::ComponentFields::Build(keyed), m_canvas.get());
    auto b = Engine::Instantiate(*Engine::ComponentFields::Build(literal), m_canvas.get());
    auto* loc = a->GetComponent<Qvn::UI::MeshTextLocalization>();
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc->Key(), "LC_TWO");
    EXPECT_EQ(a->GetComponent<Engine::TextMeshUGUI>()->GetText(), "سطر\nثان");
    // A key set by call, as in the test before, is replaced by its text and ignores this switch. A
    // key from the template stays bound, so Text looks it up again.
    Language("en");
    EXPECT_EQ(loc->Text(), "first\nsecond") << "a key from the template follows the language";
    EXPECT_EQ(b->GetComponent<Engine::TextMeshUGUI>()->GetText(), "plain words");
}

TEST_F(QvnTextTest, TemplateKeyStaysBoundAndFollowsTheLanguage) {
    Qvn::UI::RegisterUIComponentFields();
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // key is what must remain bound and shown what is read in English. With both fields present
    // the key wins in either order, and the literal shows only without a key.
    struct Case {
        const char* name;
        Fields fields;
        std::string key;
        std::string shown;
    };
    // The content tool writes a component's fields sorted by name: "m_Key" before "m_Text".
    const std::vector<Case> cases = {
        {"key only", {{"m_Key", "LC_TWO"}}, "LC_TWO", "first\nsecond"},
        {"key, then literal", {{"m_Key", "LC_TWO"}, {"m_Text", "placeholder"}}, "LC_TWO", "first\nsecond"},
        {"literal, then key", {{"m_Text", "placeholder"}, {"m_Key", "LC_TWO"}}, "LC_TWO", "first\nsecond"},
        {"literal only", {{"m_Text", "placeholder"}}, "", "placeholder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Language("ar");  // the window's template is built while the interface is Arabic
        Engine::ObjectTemplate t{
            "label", true, {{"Engine.RectTransform", {}}, {"Qvn.UI.QvnText", c.fields}}, {}};
        // The built tree is only the pattern; the copy made after the switch is the one read. Had
        // the build resolved the key, the copy would show Arabic text and a mirrored alignment.
        const auto built = Engine::ComponentFields::Build(t);
        Language("en");
        auto shown = Engine::Instantiate(*built, m_canvas.get());
        auto* text = shown->GetComponent<QvnText>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Key(), c.key);
        EXPECT_EQ(text->GetText(), c.shown);
        EXPECT_EQ(text->Alignment(), TextAnchor::UpperLeft)
            << "nothing mirrored for the language of the build";
        // A text set on the live copy still unbinds its key.
        text->SetText("set");
        EXPECT_EQ(text->Key(), "");
    }
}

TEST_F(QvnTextTest, UniformTextFromATemplateDrivesItsLabelsWithTheKey) {
    Qvn::UI::RegisterUIComponentFields();
    using Engine::ObjectTemplate;
    auto button = [](std::vector<std::pair<std::string, std::string>> fields) {
        ObjectTemplate layer{"layer", true, {{"Engine.RectTransform", {}}, {"Engine.Text", {}}}, {}};
        ObjectTemplate hidden{"hidden", false, {{"Engine.RectTransform", {}}, {"Engine.Text", {}}}, {}};
        return ObjectTemplate{
            "button",
            true,
            {{"Engine.RectTransform", {}}, {"Qvn.UI.QvnText", {}}, {"Qvn.UI.UniformText", std::move(fields)}},
            {layer, hidden}};
    };
    Language("ar");
    // Fields in the content tool's order (sorted by name).
    const auto keyed = Engine::ComponentFields::Build(
        button({{"m_Key", "LC_TWO"}, {"m_LanguageIndex", "-1"}, {"m_Text", "placeholder"}}));
    const auto literal = Engine::ComponentFields::Build(button({{"m_Text", "Buy"}}));
    Language("en");
    auto a = Engine::Instantiate(*keyed, m_canvas.get());
    auto* uniform = a->GetComponent<Qvn::UI::UniformText>();
    ASSERT_NE(uniform, nullptr);
    EXPECT_EQ(uniform->Key(), "LC_TWO");
    auto* layer = a->FindChild("layer")->GetComponent<Engine::Text>();
    EXPECT_EQ(a->GetComponent<QvnText>()->GetText(), "first\nsecond");
    EXPECT_EQ(layer->GetText(), "first\nsecond");
    EXPECT_EQ(a->FindChild("hidden")->GetComponent<Engine::Text>()->GetText(), "")
        << "inactive: not collected";
    EXPECT_EQ(uniform->ChildCount(), 2u);
    // Enabled again in another language, the labels follow the key.
    a->SetActive(false);
    Language("ar");
    a->SetActive(true);
    EXPECT_EQ(layer->GetText(), "سطر\nثان");
    auto b = Engine::Instantiate(*literal, m_canvas.get());
    EXPECT_EQ(b->GetComponent<Qvn::UI::UniformText>()->Key(), "");
    EXPECT_EQ(b->FindChild("layer")->GetComponent<Engine::Text>()->GetText(), "Buy");
    // Stored again, the tree keeps the key, the literal and the collected labels.
    const auto stored = Engine::ComponentFields::ToTemplate(*a);
    const auto rebuilt = Engine::ComponentFields::Build(stored);
    EXPECT_EQ(Engine::ComponentFields::ToTemplate(*rebuilt), stored);
    const auto* copy = rebuilt->GetComponent<Qvn::UI::UniformText>();
    EXPECT_EQ(copy->Key(), "LC_TWO");
    EXPECT_EQ(copy->Stored().StoredText(), "placeholder");
    ASSERT_EQ(copy->ChildCount(), 2u);
    // The reference has to point at the layer of the rebuilt tree, not at the one it was stored
    // from. The ASSERT above guards the index 1.
    EXPECT_EQ(copy->ChildrenTexts()[1].Get(), rebuilt->FindChild("layer")->GetComponent<Engine::Text>());
}

TEST(TextLength, SumsWholePixelAdvancesPerUnit) {
    Engine::Loop loop;
    auto o = Engine::SceneObject::Create("t");
    o->AddComponent<Engine::RectTransform>();
    auto* text = o->AddComponent<Engine::Text>();
    EXPECT_EQ(Qvn::UI::TextExtension::GetTextLength(text, "abc"), 0);  // no font
    text->SetFont(std::make_shared<Engine::FixedFont>());
    text->SetFontSize(10);
    // a 5, i 2.5 -> 3, m 7.5 -> 8, a CJK character 10, an emoji's two halves nothing.
    EXPECT_EQ(Qvn::UI::TextExtension::GetTextLength(text, "aim"), 16);
    EXPECT_EQ(Qvn::UI::TextExtension::GetTextLength(text, "中\xF0\x9F\x98\x80"), 10);
    EXPECT_EQ(Qvn::UI::TextExtension::GetTextLength(nullptr, "abc"), 0);

    // The rest compares with an outside shaper. Where it or the font is missing the test ends as
    // skipped, after the fixed-font checks have run.
    const std::string hb = QvnTest::FindProgram("hb-shape");
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (hb.empty() || !std::filesystem::exists(dejavu)) GTEST_SKIP() << "hb-shape or DejaVu Sans missing";
    std::string error;
    auto font = Engine::OutlineFont::LoadFile(dejavu, &error);
    ASSERT_TRUE(font) << error;
    text->SetFont(font);
    QvnTest::TempDir dir("hb");
    for (int size : {14, 20, 33}) {
        for (const std::string s : {"Hello World", "The quick brown fox, 123!", "Mmm... iiii WWW"}) {
            text->SetFontSize(size);
            QvnTest::ChildProcess child;
            // GetTextLength adds up single advances, so kerning is off for the comparison. The
            // font size makes the tool answer in pixels. Leaving out glyph names and clusters
            // keeps the output to numbers that the loop below can read.
            ASSERT_TRUE(child.Start({hb, "--font-size=" + std::to_string(size), "--features=-kern",
                                     "--no-glyph-names", "--no-clusters", dejavu, s},
                                    dir / "out.txt", dir / "err.txt"));
            ASSERT_EQ(child.Wait(std::chrono::seconds(30)), 0) << QvnTest::ReadFile(dir / "err.txt");
            // "[gid+advance|gid+advance|...]"
            const std::string out = QvnTest::ReadFile(dir / "out.txt");
            int sum = 0;
            // Each plus sign starts an advance, and stoi stops at the bar or bracket after it:
            // [5+10|7+9] gives 10 + 9 = 19.
            for (std::size_t p = out.find('+'); p != std::string::npos; p = out.find('+', p + 1))
                sum += std::stoi(out.substr(p + 1));
            EXPECT_EQ(Qvn::UI::TextExtension::GetTextLength(text, s), sum) << s << " @" << size;
        }
    }
}

}  // namespace
}  // namespace QvnRtlTest

// The text generator with the fixed-advance font (size 10: "a" 5 wide, space and "i" 2.5,
// "m" 7.5; ascent 8, descent 2), and the text component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/Text.hpp"
#include "engine/UI/TextGenerator.hpp"

namespace {

using namespace Engine;

// Shared base settings for the generator tests. Text may run past the bottom unless a test
// switches to truncation, and fields not assigned here keep the struct's defaults. The font is
// held as a raw pointer, so it must outlive every use of the result.
TextGenerationSettings Settings(Font* font, Vector2 extents,
                                HorizontalWrapMode h = HorizontalWrapMode::Wrap) {
    TextGenerationSettings s;
    s.font = font;
    s.fontSize = 10;
    s.generationExtents = extents;
    s.pivot = {0, 1};  // the rect's top-left corner is the origin
    s.horizontalOverflow = h;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    return s;
}

// Reduces a layout to the character index at which each line starts, which is enough to pin down
// where the breaks fell.
std::vector<int> Starts(const TextGenerator& g) {
    std::vector<int> out;
    for (const auto& l : g.Lines()) out.push_back(l.startCharIdx);
    return out;
}

TEST(TextGenerator, LineStartsForWrappedOverflowingAndExplicitBreaks) {
    FixedFont font;
    struct Case {
        const char* text;
        float width;
        HorizontalWrapMode mode;
        std::vector<int> starts;
    };
    // Indices count every source character, tags and newlines included: "<b>aaaa</b> " is 12 long,
    // so the second word starts at 12. An exact fit stays on the line: six "a" fill 30 and the
    // seventh moves down. In "aa aa aa aa" two words and their spaces reach 25, and a third word
    // would end at 35. The empty line between two newlines still gets a start of its own.
    const Case cases[] = {
        {"aaaa aaaa", 30, HorizontalWrapMode::Wrap, {0, 5}},
        {"aaaa aaaa", 30, HorizontalWrapMode::Overflow, {0}},
        {"ab\ncd", 100, HorizontalWrapMode::Wrap, {0, 3}},
        {"aaaaaaaaaa", 30, HorizontalWrapMode::Wrap, {0, 6}},  // a long word breaks inside
        {"aa aa aa aa", 30, HorizontalWrapMode::Wrap, {0, 6}},
        {"aaaaa\n\naa", 30, HorizontalWrapMode::Wrap, {0, 6, 7}},
        {"aaaa    aa", 30, HorizontalWrapMode::Wrap, {0, 8}},  // trailing spaces hang
        {"<b>aaaa</b> aaaa", 30, HorizontalWrapMode::Wrap, {0, 12}},
    };
    for (const auto& c : cases) {
        // A fresh generator per case keeps a cached layout from carrying over.
        TextGenerator g;
        ASSERT_TRUE(g.Populate(c.text, Settings(&font, {c.width, 100}, c.mode)));
        EXPECT_EQ(Starts(g), c.starts) << c.text;
    }
}

TEST(TextGenerator, CursorPositionsAdvancesAndQuads) {
    FixedFont font;
    TextGenerator g;
    g.Populate("a m", Settings(&font, {100, 50}));
    ASSERT_EQ(g.CharacterCount(), 4);  // one per unit and the end
    // The last entry is the cursor after the text: it sits at the full width, 5 + 2.5 + 7.5 = 15,
    // and has no width itself. The y of 0 below is the top of the line, not the baseline.
    const float xs[4] = {0, 5, 7.5f, 15}, ws[4] = {5, 2.5f, 7.5f, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(g.Characters()[static_cast<std::size_t>(i)].cursorPos.x, xs[i]) << i;
        EXPECT_FLOAT_EQ(g.Characters()[static_cast<std::size_t>(i)].charWidth, ws[i]) << i;
        EXPECT_FLOAT_EQ(g.Characters()[static_cast<std::size_t>(i)].cursorPos.y, 0) << i;
    }
    // Spaces own no quad; corners top-left, top-right, bottom-right, bottom-left.
    ASSERT_EQ(g.VertexCount(), 8);
    // As the space has no quad, vertices 4 to 7 belong to "m". It is 10 tall, ascent 8 plus
    // descent 2, and y runs downward from the top-left origin.
    EXPECT_EQ(g.Verts()[4].position, (Vector3{7.5f, 0, 0}));
    EXPECT_EQ(g.Verts()[5].position, (Vector3{15, 0, 0}));
    EXPECT_EQ(g.Verts()[6].position, (Vector3{15, -10, 0}));
    EXPECT_EQ(g.Verts()[7].position, (Vector3{7.5f, -10, 0}));

    struct Case {
        const char* text;
        int quads;
        float endX;
    };
    // Each row gives the quads drawn and the x of the end cursor. Bold adds 0.5 to an "a" at size
    // 10, hence 5.5. In "<b a" the space takes 2.5 but no quad, so 3 quads end at 17.5. The
    // unknown colour has 14 + 1 + 8 = 23 literal glyphs, and its 110 holds with the two "l"s at
    // 2.5 and the other 21 at 5.
    const Case cases[] = {
        {"<b>a</b> <color=red>b</color><quad size=20 width=2 />c", 4, 5.5f + 2.5f + 5 + 40 + 5},
        {"<foo>x", 6, 30},   // unknown tag: literal
        {"<b>a", 1, 5.5f},   // a tag left open still applies
        {"<b a", 3, 17.5f},  // broken: "<", "b", a space and "a", literal
        {"a</b>", 5, 25},    // a closing tag with nothing open stays literal
        {"<color=#00ff0080>g</color>", 1, 5},
        {"<color=nosuch>g</color>", 23, 110},  // "<color=nosuch>" and "</color>" literal
        {"<size=20>a</size>a", 2, 15},
    };
    for (const auto& c : cases) {
        TextGenerator t;
        // The width of 1000 keeps every case on one line, so the end cursor equals the total
        // advance.
        t.Populate(c.text, Settings(&font, {1000, 100}));
        EXPECT_EQ(t.VertexCount(), c.quads * 4) << c.text;
        EXPECT_FLOAT_EQ(t.Characters().back().cursorPos.x, c.endX) << c.text;
    }
    TextGenerator colored;
    colored.Populate("<b>a</b> <color=red>b</color><quad size=20 width=2 />c", Settings(&font, {1000, 100}));
    EXPECT_EQ(colored.Verts()[4].color, (Color32{255, 0, 0, 255}));  // "b"
    // The quad: 40 x 20 at its '<', bottom on the line's descent.
    const auto& q = colored.Verts();
    // Quads before it are "a" and "b", so its corners start at vertex 8. Its x is 5.5 + 2.5 + 5 =
    // 13, and its width is size times the width factor, 20 * 2 = 40.
    EXPECT_FLOAT_EQ(q[8].position.x, 13);
    EXPECT_FLOAT_EQ(q[9].position.x - q[8].position.x, 40);
    EXPECT_FLOAT_EQ(q[8].position.y - q[11].position.y, 20);
}

TEST(TextGenerator, PreferredSizesAlignmentsTruncationAndBestFit) {
    FixedFont font;
    TextGenerator g;
    // Preferred width takes the longest explicit line and ignores wrapping: the extents are zero
    // here, yet the answer is the full 20.
    EXPECT_FLOAT_EQ(g.GetPreferredWidth("aaaa\naa", Settings(&font, {})), 20);
    EXPECT_FLOAT_EQ(g.GetPreferredHeight("aaaa\naa", Settings(&font, {100, 0})), 20);
    // Preferred height does wrap at the given width: 10 holds two "a", so four make two lines of
    // 10.
    EXPECT_FLOAT_EQ(g.GetPreferredHeight("aaaa", Settings(&font, {10, 0})), 20);

    struct Case {
        TextAnchor anchor;
        float x, top;
    };
    // With a centred pivot the 100 x 50 rect runs from -50 to 50 and from 25 down to -25. "aa" is
    // 10 x 10, so right alignment starts at 50 - 10 = 40, and the lowest line has its top at -25 +
    // 10 = -15.
    const Case cases[] = {{TextAnchor::UpperLeft, -50, 25},  {TextAnchor::UpperCenter, -5, 25},
                          {TextAnchor::UpperRight, 40, 25},  {TextAnchor::MiddleLeft, -50, 5},
                          {TextAnchor::MiddleCenter, -5, 5}, {TextAnchor::MiddleRight, 40, 5},
                          {TextAnchor::LowerLeft, -50, -15}, {TextAnchor::LowerCenter, -5, -15},
                          {TextAnchor::LowerRight, 40, -15}};
    for (const auto& c : cases) {
        auto s = Settings(&font, {100, 50});
        s.pivot = {0.5f, 0.5f};
        s.textAnchor = c.anchor;
        TextGenerator t;
        t.Populate("aa", s);
        EXPECT_FLOAT_EQ(t.Verts()[0].position.x, c.x) << static_cast<int>(c.anchor);
        EXPECT_FLOAT_EQ(t.Verts()[0].position.y, c.top) << static_cast<int>(c.anchor);
    }

    auto s = Settings(&font, {100, 25});
    s.verticalOverflow = VerticalWrapMode::Truncate;
    TextGenerator t;
    t.Populate("a\nb\nc", s);
    // A height of 25 takes two lines of 10 but not a third. The four visible characters are "a",
    // "b" and the newline after each.
    EXPECT_EQ(t.VertexCount(), 8);
    EXPECT_EQ(t.CharacterCountVisible(), 4);

    auto fit = Settings(&font, {30, 10});
    fit.resizeTextForBestFit = true;
    fit.resizeTextMinSize = 5;
    fit.resizeTextMaxSize = 20;
    fit.verticalOverflow = VerticalWrapMode::Truncate;
    TextGenerator b;
    b.Populate("aaaa aaaa", fit);
    // The text is 4.25 times the font size wide. Size 7 needs 29.75 of the 30 available; size 8
    // needs 34, would wrap to two lines of 8 and overrun the height of 10.
    EXPECT_EQ(b.FontSizeUsedForBestFit(), 7);
    EXPECT_EQ(b.LineCount(), 1);
}

TEST(TextGenerator, BadInputCapsAndDeterminism) {
    FixedFont font;
    TextGenerator g;
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    g.Populate(
        "a\xFF"
        "b",
        Settings(&font, {100, 50}));
    EXPECT_EQ(g.VertexCount(), 12);                              // U+FFFD shows
    g.Populate("\xF0\x9D\x84\x9E", Settings(&font, {100, 50}));  // U+1D11E: two units
    // Both units get a character entry, plus the end. The second has zero width, so the pair
    // advances once and draws one quad.
    EXPECT_EQ(g.CharacterCount(), 3);
    EXPECT_FLOAT_EQ(g.Characters()[1].charWidth, 0);
    EXPECT_EQ(g.VertexCount(), 4);
    // Of 40 nested tags the first 32 are applied; the other 8 show as three glyphs each, followed
    // by the "a". The wide extents rule out wrapping.
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "<b>";
    g.Populate(deep + "a", Settings(&font, {10000, 50}));
    EXPECT_EQ(g.VertexCount(), (8 * 3 + 1) * 4);  // past the cap the tags are literal
    // Input past kMaxUnits is cut off rather than refused, and the end cursor adds one entry.
    std::string huge(TextGenerator::kMaxUnits + 500, 'a');
    g.Populate(huge, Settings(&font, {100000, 100000}));
    EXPECT_EQ(g.CharacterCount(), static_cast<int>(TextGenerator::kMaxUnits) + 1);
    // Same input, same output; an unchanged populate does not lay out again.
    TextGenerator x, y;
    x.Populate("<i>so</i> many words to wrap", Settings(&font, {40, 100}));
    y.Populate("<i>so</i> many words to wrap", Settings(&font, {40, 100}));
    EXPECT_EQ(x.Verts(), y.Verts());
    const long long n = x.LayoutCount();
    x.Populate("<i>so</i> many words to wrap", Settings(&font, {40, 100}));
    EXPECT_EQ(x.LayoutCount(), n);
    // Invalidate drops the cached result, so the same text and settings are laid out again.
    x.Invalidate();
    x.Populate("<i>so</i> many words to wrap", Settings(&font, {40, 100}));
    EXPECT_EQ(x.LayoutCount(), n + 1);
    TextGenerator none;
    // No font was set in these settings, and Populate reports that by returning false.
    EXPECT_FALSE(none.Populate("a", TextGenerationSettings{}));
}

// A font whose atlas "grows" on request.
class GrowingFont : public FixedFont {
public:
    // Triggers the inherited growth step directly, so no test has to fill an atlas with glyphs
    // first.
    void Grow() { AtlasGrew(); }
};

TEST(TextComponent, LaysOutForItsRectReactsToAtlasGrowthAndDraws) {
    Loop loop;
    Screen::SetSize(100, 60);
    auto canvas = SceneObject::Create("canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    auto o = SceneObject::Create("label", canvas.get());
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    // The label covers x 10 to 40 and y 10 to 50; the pixel checks at the end rely on these
    // numbers.
    rt->SetAnchoredPosition({10, 10});
    rt->SetSizeDelta({30, 40});
    auto font = std::make_shared<GrowingFont>();
    auto* text = o->AddComponent<Text>();
    text->SetFont(font);
    text->SetFontSize(10);
    text->SetText("aaaa aaaa");
    text->SetColor(Color::Red());
    loop.Step(1.0 / 60);
    EXPECT_EQ(text->CachedTextGenerator().LineCount(), 2);
    // The preferred width is that of the unwrapped text, 20 + 2.5 + 20, although the rect wraps it
    // into two lines.
    EXPECT_FLOAT_EQ(text->PreferredWidth(), 42.5f);
    EXPECT_FLOAT_EQ(text->PreferredHeight(), 20);
    int rebuilt = 0;
    // The event is static and the handler captures a local by reference, so it has to be removed
    // before the test returns.
    auto h = Font::TextureRebuilt().Add([&](Font*) { ++rebuilt; });
    // Taken after the preferred size calls, so a layout they might cause is not counted below.
    const long long layouts = text->CachedTextGenerator().LayoutCount();
    font->Grow();
    loop.Step(1.0 / 60);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(text->CachedTextGenerator().LayoutCount(), layouts + 1);
    // Opting out stops the relayout on growth, but an explicit RelayoutTexts still gets through.
    text->SetDisableFontTextureRebuiltCallback(true);
    font->Grow();
    loop.Step(1.0 / 60);
    EXPECT_EQ(text->CachedTextGenerator().LayoutCount(), layouts + 1);
    font->RelayoutTexts();
    loop.Step(1.0 / 60);
    EXPECT_EQ(text->CachedTextGenerator().LayoutCount(), layouts + 2);
    Font::TextureRebuilt().Remove(h);
    // Glyphs draw as boxes from the atlas: the first "a" covers x 10..15 of the top line.
    const PixelImage& screen = UIRenderer::ScreenImage();
    // Screen y counts upward: the top line fills y 40 to 50 and the second 30 to 40. The first
    // word ends at x 30, so x 31 falls in the space.
    EXPECT_EQ(screen.At(12, 45), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(screen.At(12, 35), (Color32{255, 0, 0, 255}));  // second line
    EXPECT_EQ(screen.At(31, 45), (Color32{0, 0, 0, 255}));    // the space after "aaaa"
    // There is no fixture to restore the screen. The checks above are EXPECTs, which do not return
    // early, so this line is reached even when one fails.
    Screen::ResetForTests();
}

}  // namespace

#include "engine/UI/TextMesh.hpp"

namespace {
// Sets text through the common base on both kinds, then checks that it reaches the geometry: a
// mesh for the world kind, generator vertices for the canvas kind.
TEST(TextMeshes, WorldAndCanvasKindsShareAnOverridableText) {
    Loop loop;
    auto font = std::make_shared<FixedFont>();
    auto world = SceneObject::Create("world");
    auto* tm = world->AddComponent<TextMesh>();
    tm->SetFont(font);
    tm->SetFontSize(10);
    tm->SetCharacterSize(2);
    TextMeshBase* base = tm;
    base->SetText("ab c");
    // The mesh is read after a frame has run, which gives the component the chance to build it
    // from the settings above.
    loop.Step(1.0 / 60);
    const auto& mesh = world->GetComponent<MeshFilter>()->SharedMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->VertexCount(), 12u);  // three glyphs, the space has no quad
    // One font pixel is characterSize / 10 world units: "ab" spans 10 pixels, 2 units.
    EXPECT_FLOAT_EQ(mesh->Vertices()[5].x, 2.0f);
    EXPECT_EQ(world->GetComponent<MeshRenderer>()->SharedMaterial(), font->GetMaterial());

    auto canvas = SceneObject::Create("canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    auto label = SceneObject::Create("label", canvas.get());
    label->AddComponent<RectTransform>();
    auto* ugui = label->AddComponent<TextMeshUGUI>();
    ugui->SetFont(font);
    base = ugui;
    base->SetText("hello");
    // The qualified call reads the text through the Text base, proving that both bases see one
    // string.
    EXPECT_EQ(ugui->Text::GetText(), "hello");
    loop.Step(1.0 / 60);
    EXPECT_EQ(ugui->CachedTextGenerator().VertexCount(), 20);
}
}  // namespace

// Rich text markup with sprite packs: the tag grammar against python's re, links and their
// records, sprite placeholders, the emoji-only rule, unknown packs, texts without a manager,
// the pack registry's first-wins rule, merges per pack with the texts' opacity, and the
// visible tail of a right-to-left text.
#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <sstream>

#include "RtlTestSupport.hpp"
#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"

namespace QvnRtlTest {
namespace {

using Engine::SceneObject;
using Qvn::UI::QvnRichText;
using Qvn::UI::QvnSpriteAsset;
using Qvn::UI::QvnSpriteGraphic;
using Qvn::UI::QvnTextManager;
using Qvn::UI::SpriteInforGroup;

SpriteInforGroup Group(const std::string& tag, float size = 24, float width = 1, bool withSprite = true) {
    SpriteInforGroup g;
    g.Tag = tag;
    g.Size = size;
    g.Width = width;
    if (withSprite)
        g.ListSpriteInfor.push_back({1, tag, {}, {}, nullptr, tag, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}});
    return g;
}

// "start length number" of each match, blank-separated.
std::string MatchesText(const std::vector<QvnRichText::TagMatch>& tags) {
    std::string out;
    for (const auto& t : tags)
        out += (out.empty() ? "" : " ") + std::to_string(t.start) + " " + std::to_string(t.length) + " " +
               std::to_string(t.number);
    return out;
}

class RichTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvnTextManager::IndexSpriteInfo().clear();  // the registry lives for the process: start afresh
        m_root = SceneObject::Create("window");
        m_root->SetActive(false);
        m_root->AddComponent<Engine::RectTransform>();
        m_root->AddComponent<Engine::Canvas>();
        m_manager = m_root->AddComponent<QvnTextManager>();
        for (int id : {0, 3, 4}) {
            auto pack = std::make_shared<QvnSpriteAsset>();
            pack->id = id;
            if (id == 0) pack->listSpriteGroup = {Group("1F600"), Group("2764_FE0F", 20, 1.5f)};
            if (id == 3)
                pack->listSpriteGroup = {Group("star"), Group("wide", 30, 2), Group("empty", 24, 1, false)};
            if (id == 4) pack->listSpriteGroup = {Group("moon")};
            auto o = SceneObject::Create("pack" + std::to_string(id), m_root.get());
            o->AddComponent<Engine::RectTransform>();
            auto* g = o->AddComponent<QvnSpriteGraphic>();
            g->MQvnSpriteAsset = pack;
            m_manager->m_spriteGraphics.emplace_back(g);
            m_graphics[id] = g;
        }
        m_root->SetActive(true);
        m_text = Label(m_root.get());
    }
    QvnRichText* Label(SceneObject* parent) {
        auto o = SceneObject::Create("label", parent);
        auto* rt = o->AddComponent<Engine::RectTransform>();
        rt->SetSizeDelta({300, 100});
        auto* t = o->AddComponent<QvnRichText>();
        t->SetFont(std::make_shared<Engine::FixedFont>());
        t->SetFontSize(10);
        return t;
    }
    void TearDown() override { Engine::DestroyImmediate(m_root.get()); }

    Engine::Loop m_loop;
    ScopedLanguage m_lang{"en"};
    std::shared_ptr<SceneObject> m_root;
    QvnTextManager* m_manager = nullptr;
    std::map<int, QvnSpriteGraphic*> m_graphics;
    QvnRichText* m_text = nullptr;
};

TEST_F(RichTextTest, GrammarMatchesPythonsRe) {
    const std::string python = QvnTest::PythonPath();
    if (python.empty()) GTEST_SKIP() << "no python3";
    const std::vector<std::string> corpus = {"Hi [-12#Alice]!",
                                             "[3#star][3#star]",
                                             "[#x] [-#y]",
                                             "[a#b] [1#] [1#]]",
                                             "[[2#x]",
                                             "[1#a\nb]",
                                             "[-1#",
                                             "[5#x",
                                             "[99999999999#x] [2147483647#m] [-2147483648#n]",
                                             "[0#1F600]abc[1#",
                                             "#]][-3#[x]y]",
                                             "plain"};
    const std::vector<std::string> lines = RunPythonOnCorpus("rich_tag_regex.py", corpus);
    ASSERT_EQ(lines.size(), corpus.size());
    std::size_t line = 0;
    for (const auto& s : corpus) {
        std::string want = lines[line++];
        if (s.find("99999999999") != std::string::npos) {
            // python reads any size; a number beyond 32 bits is no tag here.
            want = want.substr(want.find(' ', want.find(' ', want.find(' ') + 1) + 1) + 1);
        }
        std::vector<QvnRichText::TagMatch> tags;
        QvnRichText::FindTags(std::string_view(s), tags);
        EXPECT_EQ(MatchesText(tags), want) << s;
    }
}

// Exactly the matches of the tag expression as ICU's regex engine runs it (dot matching line
// feeds), less those whose number does not fit 32 bits: such a match is no tag, and the search
// goes on after it, never inside it.
TEST_F(RichTextTest, GrammarMatchesIcuRegex) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8("\\[(\\-{0,1}\\d{0,})#(.+?)\\]"), UREGEX_DOTALL,
                              status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    const std::vector<std::string> texts = {
        "[99999999999#x[3#star]",
        "[99999999999#x] [3#star]",
        "[-2147483649#a]b[1#c]",
        "[2147483648#q]][4#r]",
        "[2147483647#m] [-2147483648#n]",
        "[00000000000000000001#z]",
        "a[12345678901234567890123#x[1#y]]z[5#w]",
        "[-0#k] [#] ] [-#-]",
        "[1#\n] [1#]] [1##]",
        "[[[1#a] [2#b",
        "[0#1F600]\xC3\xA9[0#2764_FE0F]",
        "\xE4\xBD\xA0[7#\xE5\xA5\xBD] [-3#[x]y]",
        "[3#a[4#b]c]",
        "no tags at all",
        "",
    };
    for (const auto& text : texts) {
        const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
        matcher.reset(u);
        std::string want;
        while (matcher.find(status) && U_SUCCESS(status)) {
            std::string digits;
            matcher.group(1, status).toUTF8String(digits);
            long long n = 0;
            bool fits = true;
            const bool minus = !digits.empty() && digits[0] == '-';
            for (std::size_t k = minus ? 1 : 0; k < digits.size() && fits; ++k) {
                n = n * 10 + (digits[k] - '0');
                fits = n <= 2147483648LL;
            }
            if (minus) n = -n;
            if (!fits || n > 2147483647LL || n < -2147483648LL) continue;
            const int32_t start = matcher.start(status), end = matcher.end(status);
            want += (want.empty() ? "" : " ") + std::to_string(start) + " " + std::to_string(end - start) +
                    " " + std::to_string(n);
        }
        ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        const std::u16string units = Engine::Utf16::FromUtf8(text);
        std::vector<QvnRichText::TagMatch> tags;
        QvnRichText::FindTags(std::u16string_view(units), tags);
        EXPECT_EQ(MatchesText(tags), want) << text;
        // The same tags on the text's own bytes.
        std::vector<QvnRichText::TagMatch> bytes;
        QvnRichText::FindTags(std::string_view(text), bytes);
        ASSERT_EQ(bytes.size(), tags.size()) << text;
        for (std::size_t k = 0; k < tags.size(); ++k) {
            EXPECT_EQ(bytes[k].number, tags[k].number) << text;
            EXPECT_EQ(Engine::Utf16::FromUtf8(text.substr(bytes[k].start, bytes[k].length)),
                      units.substr(tags[k].start, tags[k].length))
                << text;
        }
    }
}

// The manager is looked for again whenever none is known: a label set before it moved under a
// window draws its markup once there.
TEST_F(RichTextTest, ManagerFoundAfterTheLabelMoves) {
    auto away = SceneObject::Create("away");
    auto* label = Label(away.get());
    label->SetText("[3#star] one");
    EXPECT_EQ(label->GetText(), "[3#star] one");
    label->GetSceneObject()->SetParent(m_root.get());
    label->SetText("[3#star] two");
    EXPECT_EQ(label->GetText(), "<quad size=24 width=1 /> two");
}

// A pack graphic rebuilt before the text in a frame still draws the quads the text records in
// that frame (its second geometry update at the late pre-render stage); a culled one does not.
TEST_F(RichTextTest, PackGraphicDrawsInTheFrameItsTextChanged) {
    auto vertices = [&](int pack) {
        auto* cr = m_graphics[pack]->GetSceneObject()->GetComponent<Engine::CanvasRenderer>();
        return cr ? cr->GetMesh().VertexCount() : 0u;
    };
    m_text->SetText("[3#star] [4#moon]");
    m_loop.Step(1.0 / 60);
    EXPECT_EQ(vertices(3), 4u);
    EXPECT_EQ(vertices(4), 4u);
    m_graphics[3]->SetVerticesDirty();  // queued ahead of the text
    m_graphics[4]->GetSceneObject()->GetComponent<Engine::CanvasRenderer>()->SetCull(true);
    m_graphics[4]->SetVerticesDirty();
    m_text->SetText("[3#star][3#star] [4#moon][4#moon]");
    m_loop.Step(1.0 / 60);
    EXPECT_EQ(vertices(3), 8u);
    EXPECT_EQ(vertices(4), 4u) << "a culled renderer waits for its next rebuild";
}

TEST_F(RichTextTest, LinksSpritesAndTheEmojiOnlyRule) {
    m_text->SetText("Hi [-12#Alice]!");
    EXPECT_EQ(m_text->GetText(), "Hi <color=#3E9C1A>[Alice]</color>!");
    ASSERT_EQ(m_text->Hrefs().size(), 1u);
    EXPECT_EQ(m_text->Hrefs()[0].id, 12);
    EXPECT_EQ(m_text->Hrefs()[0].name, "Alice");
    EXPECT_EQ(m_text->Hrefs()[0].startIndex, 19 * 4);  // the five letters of the name only
    EXPECT_EQ(m_text->Hrefs()[0].endIndex, 24 * 4);
    m_text->KeepColor = true;
    m_text->Rebuild();
    EXPECT_EQ(m_text->GetText(), "Hi Alice!");
    EXPECT_EQ(m_text->Hrefs()[0].startIndex, 3 * 4);

    struct Case {
        std::string in, out;
        bool emojiOnly;
    };
    const std::string quad = "<quad size=24 width=1 />";
    const Case cases[] = {
        {"[3#star]", quad, true},
        {"[3#star][3#star][3#star][3#star][3#star][3#star]", quad + quad + quad + quad + quad + quad, true},
        {"[3#star][3#star][3#star][3#star][3#star][3#star][3#star]", "", false},
        {"\xF0\x9F\x98\x80", quad, false},  // emoji only: pack 0
        {"\xE2\x9D\xA4\xEF\xB8\x8F", "<quad size=20 width=1.5 />", false},
        {"a [9#x] b", "a [9#x] b", false},      // no pack 9: literal
        {"[3#empty] c", "[3#empty] c", false},  // a group without sprites is not registered
        {"x [3#wide] y", "x <quad size=30 width=2 /> y", false},
        {"[3#star] tail", quad + " tail", false},
    };
    for (const auto& c : cases) {
        m_text->SetText(c.in);
        if (!c.out.empty()) {
            EXPECT_EQ(m_text->GetText(), c.out) << c.in;
        }
        EXPECT_EQ(m_text->EmojiOnly(), c.emojiOnly) << c.in;
    }
    m_text->SetText("[3#wide]");
    ASSERT_EQ(m_text->SpriteTags().size(), 1u);
    EXPECT_EQ(m_text->SpriteTags()[0].index, 0);
    EXPECT_EQ(m_text->SpriteTags()[0].size, (Engine::Vector2{60, 30}));
    EXPECT_EQ(m_text->SpriteTags()[0].uvs[2], (Engine::Vector2{1, 1}));

    // Without a manager above it no markup is processed, emoji included.
    auto lone = SceneObject::Create("lone");
    auto* plain = lone->AddComponent<QvnRichText>();
    plain->SetText("a \xF0\x9F\x98\x80 [3#star]");
    EXPECT_EQ(plain->GetText(), "a [0#1F600] [3#star]");
}

TEST_F(RichTextTest, RegistryFirstWinsAndMergesPerPack) {
    // A second manager with another pack 3 reuses the groups registered first.
    auto other = SceneObject::Create("other");
    other->SetActive(false);
    auto* manager = other->AddComponent<QvnTextManager>();
    auto pack = std::make_shared<QvnSpriteAsset>();
    pack->id = 3;
    pack->listSpriteGroup = {Group("star", 99)};
    auto* g = SceneObject::Create("g", other.get())->AddComponent<QvnSpriteGraphic>();
    g->MQvnSpriteAsset = pack;
    manager->m_spriteGraphics.emplace_back(g);
    other->SetActive(true);
    EXPECT_FLOAT_EQ(QvnTextManager::IndexSpriteInfo()[3].at("star").Size, 24);

    // Quads per pack: a half-transparent text keeps its sprites' colours at half opacity.
    auto* second = Label(m_root.get());
    std::vector<Qvn::UI::SpriteTagInfo> tags(1);
    tags[0].uvs = {Engine::Vector2{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const Engine::Color was = m_text->GetColor();
    m_text->SetColor({1, 1, 1, 0.5f});
    m_manager->UpdateTextInfo(m_text, 3, &tags);
    m_manager->UpdateTextInfo(second, 3, &tags);
    m_manager->UpdateTextInfo(m_text, 4, &tags);
    m_manager->UpdateRenderIndicesNew();
    ASSERT_TRUE(m_graphics[3]->GetMeshInfo());
    EXPECT_EQ(m_graphics[3]->GetMeshInfo()->vertices.size(), 8u);
    EXPECT_FLOAT_EQ(m_graphics[3]->GetMeshInfo()->colors[0].a, 0.5f) << "the text's own colour";
    EXPECT_FLOAT_EQ(m_graphics[3]->GetMeshInfo()->colors[4].a, second->GetColor().a);
    m_text->SetColor(was);
    EXPECT_EQ(m_graphics[4]->GetMeshInfo()->vertices.size(), 4u);
    // Only pack 3 updated: the pack-4 graphic is emptied by the merge.
    m_manager->UpdateTextInfo(m_text, 3, nullptr);
    m_manager->UpdateRenderIndicesNew();
    EXPECT_EQ(m_graphics[3]->GetMeshInfo()->vertices.size(), 4u);
    EXPECT_TRUE(m_graphics[4]->GetMeshInfo()->vertices.empty());
    // A destroyed text's quads are dropped at the next merge.
    Engine::DestroyImmediate(second->GetSceneObject());
    m_manager->UpdateTextInfo(m_text, 3, nullptr);
    m_manager->UpdateRenderIndicesNew();
    EXPECT_EQ(m_manager->RecordedTexts(3), 0u);
    EXPECT_EQ(m_graphics[0]->ID(), 0);
    Engine::DestroyImmediate(other.get());
}

TEST_F(RichTextTest, VisibleTailKeepsSpritesAndEmojiWhole) {
    struct Case {
        std::string in;
        float width;
        std::string want;
    };
    const Case cases[] = {
        {"abc[3#star]", 30, "c[3#star]"},  // star 24 px, then "c" 5 px: 29 < 30
        {"abc[3#star]", 10, "[3#star]"},   // not even the last unit fits: it comes whole
        {"abcdef", 12, "ef"},              // 5 px a letter: the third would make 15
        {"ab\xF0\x9F\x98\x80", 30, "b\xF0\x9F\x98\x80"},
        {"ab\xF0\x9F\x98\x80", 20, "\xF0\x9F\x98\x80"},
        {"", 10, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_text->GetVisibleRichTextRightToLeftInRect(c.in, {0, 0, c.width, 50}), c.want) << c.in;
}

// Exposes the mesh stage.
struct MeshProbe : QvnRichText {
    using QvnRichText::OnPopulateMesh;
};

TEST_F(RichTextTest, MeshStagePlacesSpritesBoxesLinksAndUnderlinesThem) {
    auto o = SceneObject::Create("probe", m_root.get());
    auto* rt = o->AddComponent<Engine::RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 1});
    rt->SetSizeDelta({60, 100});
    auto* t = o->AddComponent<MeshProbe>();
    t->SetFont(std::make_shared<Engine::FixedFont>());
    t->SetFontSize(10);
    t->KeepColor = true;
    Engine::VertexHelper vh;

    // A link that wraps: two boxes, two underline quads, one report for a click on its second line.
    t->SetText("aa [-7#bbbbbbbbbbbbbbbb] cc");
    t->OnPopulateMesh(vh);
    ASSERT_EQ(t->Hrefs().size(), 1u);
    ASSERT_EQ(t->Hrefs()[0].boxes.size(), 2u);
    const int withLine = vh.CurrentVertCount();
    t->WithoutUnderLine = true;
    t->OnPopulateMesh(vh);
    EXPECT_EQ(withLine - vh.CurrentVertCount(), 8);
    EXPECT_EQ(t->Hrefs()[0].boxes.size(), 2u);  // still clickable
    std::vector<std::pair<std::string, int>> clicks;
    t->OnHrefClick.Add([&](const std::string& name, int id) { clicks.emplace_back(name, id); });
    const Engine::Rect second = t->Hrefs()[0].boxes[1];
    const Engine::Vector3 world = o->TransformPoint({second.x + 1, second.y + second.height / 2, 0});
    Engine::PointerEventData e(nullptr);
    e.position = {world.x, world.y};
    t->OnPointerClick(e);
    EXPECT_EQ(clicks, (std::vector<std::pair<std::string, int>>{{"bbbbbbbbbbbbbbbb", 7}}));

    // Underline colours: the link colour by default, the text's with KeepColor, a set colour over both.
    t->WithoutUnderLine = false;
    auto underline = [&] {
        t->OnPopulateMesh(vh);
        Engine::UIVertex v;
        vh.PopulateUIVertex(v, vh.CurrentVertCount() - 1);
        return v.color;
    };
    t->SetColor({0, 0, 1, 1});
    EXPECT_EQ(underline(), (Engine::Color32{0, 0, 255, 255}));
    t->KeepColor = false;
    t->Rebuild();
    EXPECT_EQ(underline(), Engine::Color32::From({0.2431373f, 0.6117647f, 0.1019608f, 1}));
    t->UnderLineColor = {1, 0, 0, 1};
    EXPECT_EQ(underline(), (Engine::Color32{255, 0, 0, 255}));

    // A sprite placeholder on the second line: its glyph hidden, its corners recorded in world space,
    // its quad drawn by the pack graphic.
    t->SetText("aaaaaaaaaa [3#star]");
    t->OnPopulateMesh(vh);
    ASSERT_EQ(t->SpriteTags().size(), 1u);
    const int q = t->CharacterPos()[11];
    Engine::UIVertex corner;
    vh.PopulateUIVertex(corner, 4 * q);
    EXPECT_EQ(corner.uv0, (Engine::Vector4{0, 0, 0, 0}));
    EXPECT_EQ(t->SpriteTags()[0].positions[0], o->TransformPoint(corner.position));
    EXPECT_LT(corner.position.y, -9);  // below the first line
    ASSERT_TRUE(m_graphics[3]->GetMeshInfo());
    EXPECT_EQ(m_graphics[3]->GetMeshInfo()->vertices.size(), 4u);

    // From packs 3 and 4 to pack 3 alone: pack 4 stops drawing; disabling removes the rest.
    t->SetText("[3#star][4#moon]");
    t->OnPopulateMesh(vh);
    EXPECT_EQ(m_graphics[4]->GetMeshInfo()->vertices.size(), 4u);
    t->SetText("[3#star]");
    t->OnPopulateMesh(vh);
    EXPECT_TRUE(m_graphics[4]->GetMeshInfo()->vertices.empty());
    EXPECT_EQ(m_graphics[3]->GetMeshInfo()->vertices.size(), 4u);
    t->SetEnabled(false);
    EXPECT_TRUE(m_graphics[3]->GetMeshInfo()->vertices.empty());
}

}  // namespace
}  // namespace QvnRtlTest

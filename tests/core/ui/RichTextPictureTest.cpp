// A chat line with sprites from a pack atlas and an underlined link, drawn to a PNG kept in
// the build tree (shots/rich_chat_line.png): each sprite sits on its placeholder quad.
#include <gtest/gtest.h>

#include <filesystem>

#include "RtlTestSupport.hpp"
#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/OutlineFont.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"

namespace QvnRtlTest {
namespace {

using Engine::SceneObject;

// The anchors span the parent, so the size delta is what is added to the parent's size: zero fills
// it, a negative value shrinks the element.
std::shared_ptr<SceneObject> Full(const std::string& name, SceneObject* parent) {
    auto o = SceneObject::Create(name, parent);
    auto* rt = o->AddComponent<Engine::RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    return o;
}

// Compares real pixels: the window is built inactive, activated, given its text and stepped, then
// captured to a PNG that is read back and sampled at the middle of each sprite.
TEST(RichTextPicture, ChatLineWithSpritesAndALink) {
    const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    std::string error;
    auto font = Engine::OutlineFont::LoadFile(dejavu, &error);
    ASSERT_TRUE(font) << error;
    ScopedLanguage lang("en");
    Engine::Loop loop;
    Engine::Screen::ResetForTests();
    Engine::Screen::SetSize(360, 80);
    // The atlas: left half green (the emoji), right half yellow (the star).
    auto atlas = std::make_shared<Engine::Texture2D>("atlas", 64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            atlas->SetPixel(x, y, x < 32 ? Engine::Color{0, 1, 0, 1} : Engine::Color{1, 1, 0, 1});
    // The first group registered for a pack and tag wins, so entries left by an earlier test would
    // be used in place of the ones built here.
    Qvn::UI::QvnTextManager::IndexSpriteInfo().clear();  // the registry lives for the process
    auto root = SceneObject::Create("window");
    // Kept inactive until the manager has its list of pack graphics, since the packs are
    // registered when the window is activated.
    root->SetActive(false);
    root->AddComponent<Engine::RectTransform>();
    root->AddComponent<Engine::Canvas>();
    auto* manager = root->AddComponent<Qvn::UI::QvnTextManager>();
    // Pack 0 is where emoji characters are looked up, by their code point in hex; pack 7 is
    // reached through an explicit tag.
    const int packs[] = {0, 7};
    for (int id : packs) {
        auto pack = std::make_shared<Qvn::UI::QvnSpriteAsset>();
        pack->id = id;
        pack->SetTexSource(atlas);
        Qvn::UI::SpriteInforGroup group;
        group.Tag = id == 0 ? "1F600" : "star";
        group.Size = 24;
        // Each sprite covers half the atlas width: u from 0 to 0.5 is the green half, 0.5 to 1 the
        // yellow one.
        const float u0 = id == 0 ? 0.0f : 0.5f;
        group.ListSpriteInfor.push_back(
            {1, group.Tag, {}, {}, nullptr, group.Tag, {{u0, 1}, {u0 + 0.5f, 1}, {u0 + 0.5f, 0}, {u0, 0}}});
        pack->listSpriteGroup.push_back(group);
        auto o = Full("pack" + std::to_string(id), root.get());
        auto* g = o->AddComponent<Qvn::UI::QvnSpriteGraphic>();
        g->MQvnSpriteAsset = pack;
        manager->m_spriteGraphics.emplace_back(g);
    }
    auto label = Full("line", root.get());
    // Full stretched the label over the window, so this leaves 360 - 20 = 340 by 80 - 20 = 60
    // pixels for the line.
    label->GetComponent<Engine::RectTransform>()->SetSizeDelta({-20, -20});
    auto* text = label->AddComponent<Qvn::UI::QvnRichText>();
    text->SetFont(font);
    text->SetFontSize(20);
    root->SetActive(true);
    // Three kinds of markup: the emoji is treated as [0#1F600], the negative number makes Bob a
    // link with id 3, and [7#star] is a sprite from pack 7.
    text->SetText("Hi \xF0\x9F\x98\x80 meet [-3#Bob] at the [7#star] gate");
    // The sprite corners are recorded and the quads drawn during the loop's rebuild, so frames
    // have to run before the capture and before the positions are read.
    for (int i = 0; i < 3; ++i) loop.Step(1.0 / 60);

    const auto dir = std::filesystem::path(QVN_BINARY_DIR) / "shots";
    std::filesystem::create_directories(dir);
    const auto path = dir / "rich_chat_line.png";
    // The call returns an error text, empty on success.
    ASSERT_EQ(Engine::ScreenCapture::CaptureScreenshot(path.string()), "");
    const auto image = Engine::ImageCodec::DecodeFile(path, &error);
    ASSERT_TRUE(image) << error;
    // Checked first because the loop below would pass without testing anything on an empty list.
    ASSERT_EQ(text->SpriteTags().size(), 2u);
    for (const auto& sprite : text->SpriteTags()) {
        // The middle of the placeholder quad, in screen pixels (an overlay canvas).
        Engine::Vector3 mid{};
        // A quarter of each of the four corners adds up to their average: x values 40, 64, 64 and
        // 40 give 52.
        for (const auto& p : sprite.positions) mid = mid + p * 0.25f;
        const Engine::Color32 at = image->At(static_cast<int>(mid.x), static_cast<int>(mid.y));
        // Green and yellow differ in red alone, 0 against 255, so it is the red check that catches
        // two swapped sprites.
        const Engine::Color32 want =
            sprite.id == 0 ? Engine::Color32{0, 255, 0, 255} : Engine::Color32{255, 255, 0, 255};
        // Within filtering tolerance: the atlas colour, not the text's.
        EXPECT_NEAR(at.r, want.r, 16) << sprite.id << " at " << mid.x << "," << mid.y;
        EXPECT_NEAR(at.g, want.g, 16) << sprite.id << " at " << mid.x << "," << mid.y;
        EXPECT_NEAR(at.b, want.b, 16) << sprite.id << " at " << mid.x << "," << mid.y;
    }
    ASSERT_EQ(text->Hrefs().size(), 1u);
    // A link gets one box per line it covers; this one must not wrap.
    ASSERT_EQ(text->Hrefs()[0].boxes.size(), 1u);
    // Screen settings are shared by the whole process, so the 360 x 80 size is not left for later
    // tests.
    Engine::Screen::ResetForTests();
}

}  // namespace
}  // namespace QvnRtlTest

// A wrapped, right-aligned Arabic label in Noto Naskh Arabic, drawn to a PNG that is kept in
// the build tree (shots/rtl_label.png) for people to look at, and checked roughly here: two
// lines or more, ink against the right edge, blank space on the left of the short last line.
#include <gtest/gtest.h>

#include <filesystem>

#include "RtlTestSupport.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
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

TEST(RtlPicture, WrappedRightAlignedArabicLabel) {
    const std::filesystem::path naskh = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf";
    if (!std::filesystem::exists(naskh)) GTEST_SKIP() << "fonts-noto-core is not installed";
    std::string error;
    auto font = Engine::OutlineFont::LoadFile(naskh, &error);
    ASSERT_TRUE(font) << error;
    ScopedLanguage lang("ar");
    Engine::Loop loop;
    Engine::Screen::ResetForTests();
    Engine::Screen::SetSize(320, 200);
    auto canvas = Engine::SceneObject::Create("canvas");
    canvas->AddComponent<Engine::RectTransform>();
    canvas->AddComponent<Engine::Canvas>();
    auto o = Engine::SceneObject::Create("label", canvas.get());
    o->SetActive(false);
    auto* rt = o->AddComponent<Engine::RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetAnchoredPosition({10, 10});
    rt->SetSizeDelta({300, 180});
    auto* text = o->AddComponent<Qvn::UI::QvnText>();
    text->SetFont(font);
    text->SetFontSize(24);
    text->SetColor({1, 1, 1, 1});
    o->SetActive(true);
    text->SetText("مرحبا بكم في اللعبة، نتمنى لكم وقتا ممتعا مع أصدقائكم في المدينة الجديدة");
    loop.Step(1.0 / 60);
    loop.Step(1.0 / 60);
    EXPECT_EQ(text->Alignment(), Engine::TextAnchor::UpperRight);
    EXPECT_GE(text->CachedTextGenerator().LineCount(), 2);

    const auto dir = std::filesystem::path(QVN_BINARY_DIR) / "shots";
    std::filesystem::create_directories(dir);
    const auto path = dir / "rtl_label.png";
    ASSERT_EQ(Engine::ScreenCapture::CaptureScreenshot(path.string()), "");
    const auto image = Engine::ImageCodec::DecodeFile(path, &error);
    ASSERT_TRUE(image) << error;
    // Rows count from the bottom. Ink per row band: the first line's band, near the top.
    auto inkIn = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (image->At(x, y).r > 128) ++n;
        return n;
    };
    EXPECT_GT(inkIn(250, 310, 150, 190), 0);  // the first line reaches the right edge
    int lastInkRow = -1;
    for (int y = 0; y < 200 && lastInkRow < 0; ++y)
        if (inkIn(10, 310, y, y + 1) > 0) lastInkRow = y;
    ASSERT_GE(lastInkRow, 0);
    // The bottom line ends on the right; a wrapped last line is shorter than the rect.
    EXPECT_GT(inkIn(250, 310, lastInkRow, lastInkRow + 30), 0);
    EXPECT_EQ(inkIn(10, 40, lastInkRow, lastInkRow + 20), 0);
    Engine::Screen::ResetForTests();
}

}  // namespace
}  // namespace QvnRtlTest

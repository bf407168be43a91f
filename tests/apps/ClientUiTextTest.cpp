// Texts of a template shown by the client (its production start-up and frame loop) draw
// with the default font, or with the font file the template names; rich texts process their
// markup once under a text manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ToolRun.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;

// Each check draws the same two letters at the same size and colour and counts the bright pixels,
// so only the font or the component type can change the count.
TEST(ClientUiText, TemplateTextsDrawWithTheDefaultOrANamedFont) {
    // The bold face named further down comes from the same font package as this file, so without
    // the package the comparison cannot be made.
    if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        GTEST_SKIP() << "fonts-dejavu-core missing";
    QvnTest::TempDir dir("client-ui-text");
    // Draws one label and returns its number of lit pixels. The fontField text is pasted right
    // behind the colour value, so it must be empty or start with a comma to keep the JSON valid.
    auto lit = [&](const std::string& fontField, const std::string& type) {
        QvnTest::WriteFile(dir / "screen.json", R"({"name": "Screen", "components": [
            {"type": "Engine.RectTransform"}, {"type": "Engine.Canvas"}, {"type": "Qvn.UI.QvnTextManager"}],
          "children": [{"name": "Label", "components": [
            {"type": "Engine.RectTransform", "fields": {"m_AnchorMin": "0,0", "m_AnchorMax": "1,1",
              "m_SizeDelta": "0,0"}},
            {"type": ")" + type + R"(", "fields": {"m_Text": "HH", "m_FontSize": "40",
              "m_Color": "1,1,1,1")" + fontField + R"(}}]}]})");
        // Each call writes to the same folder. Without this, a run that made no shot would be
        // judged by the picture of the call before it.
        fs::remove_all(dir / "shots");
        const auto r = QvnAppsTest::RunTool(
            QVN_CLIENT_TOOL,
            {"run", "--frames", "2", "--fast", "--screen=120x60", "--ui-template",
             (dir / "screen.json").string(), "--ui-shot", (dir / "shots").string(), "--ui-shot-frames", "2",
             "--data", (dir / "data").string(), "--temp", (dir / "temp").string()},
            dir.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        std::string error;
        auto image = Engine::ImageCodec::DecodeFile(dir / "shots/frame_2.png", &error);
        EXPECT_TRUE(image) << error;
        // A pixel counts when all three channels pass the middle of their range, so the faint
        // edges of the smoothed letters are left out. An image that fails to decode gives 0, with
        // the failure already recorded above.
        int n = 0;
        if (image)
            for (const auto& p : image->pixels) n += p.r > 128 && p.g > 128 && p.b > 128 ? 1 : 0;
        return n;
    };
    // Kept as the baseline for the bold face, which has to light more pixels than this.
    const int plain = lit("", "Engine.Text");
    EXPECT_GT(plain, 100) << "the default font draws the letters";
    EXPECT_GT(lit(R"(, "m_Font": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")", "Engine.Text"),
              plain)
        << "the named bold face has more ink";
    // The template's root carries a QvnTextManager in every call, so switching the label's type is
    // enough to test a rich text under a manager.
    EXPECT_GT(lit("", "Qvn.UI.QvnRichText"), 100) << "a rich text under a manager";
}

// A template's mistakes are said by the client too, one warning line each naming the object
// and the field; the rest of the screen is still shown.
TEST(ClientUiText, TemplateMistakesAreWarnedByName) {
    QvnTest::TempDir dir("client-ui-mistakes");
    // There are three kinds of mistake: an unknown component, an unknown field and a value that is
    // not a number. They sit on the root and on its child, so the object path is checked at both
    // depths.
    QvnTest::WriteFile(dir / "screen.json", R"({"name": "Screen", "components": [
        {"type": "Engine.RectTransform"}, {"type": "Engine.Canvas"}, {"type": "Bogus.Widget"}],
      "children": [{"name": "Label", "components": [
        {"type": "Engine.RectTransform", "fields": {"m_Nonsense": "1"}},
        {"type": "Engine.Text", "fields": {"m_FontSize": "big"}}]}]})");
    const auto r = QvnAppsTest::RunTool(
        QVN_CLIENT_TOOL,
        {"run", "--frames", "1", "--fast", "--ui-template", (dir / "screen.json").string(), "--data",
         (dir / "data").string(), "--temp", (dir / "temp").string()},
        dir.Path());
    // Mistakes inside a readable template leave the status at 0, unlike a template that is missing
    // or is not JSON, which ends the client with status 2.
    EXPECT_EQ(r.status, 0) << r.err;
    // Each line is searched for on its own, so the order of the warnings does not matter.
    for (const char* line :
         {"qvn-client: warning: Screen: unknown component type 'Bogus.Widget'",
          "qvn-client: warning: Screen/Label: Engine.RectTransform has no field 'm_Nonsense'",
          "qvn-client: warning: Screen/Label: Engine.Text.m_FontSize: bad value 'big'"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
}

}  // namespace

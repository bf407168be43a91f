// The client's UI switches: the screen size, screen shots at chosen frames, a pointer script.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "ToolRun.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;

// Frames 1 and 4 are the first and the last of the four, so the shot list is tried at both ends of
// the range it allows. Decoding each PNG proves that it is a whole image, and its size shows that
// --screen reached the renderer.
TEST(ClientUi, ShotsAtTheChosenFramesAtTheChosenSize) {
    QvnTest::TempDir dir("client-ui");
    // The first line is a comment, so the zero exit status below also shows that the script reader
    // accepts one.
    QvnTest::WriteFile(dir / "pointer.txt", "# a tap, then rest\ntap 100 50\nwait 2\n");
    const auto r = QvnAppsTest::RunTool(
        QVN_CLIENT_TOOL,
        {"run", "--frames", "4", "--fast", "--screen=320x200", "--ui-shot", (dir / "shots").string(),
         "--ui-shot-frames", "1,4", "--ui-script", (dir / "pointer.txt").string(), "--data",
         (dir / "data").string(), "--temp", (dir / "temp").string()},
        dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    for (int frame : {1, 4}) {
        const fs::path png = dir / ("shots/frame_" + std::to_string(frame) + ".png");
        std::string error;
        auto image = Engine::ImageCodec::DecodeFile(png, &error);
        ASSERT_TRUE(image) << png << ": " << error;
        EXPECT_EQ(image->width, 320);
        EXPECT_EQ(image->height, 200);
    }
    // Frame 2 ran but was not in the list, so a shot of it would mean that the list is ignored.
    EXPECT_FALSE(fs::exists(dir / "shots/frame_2.png"));
}

// A toggle on a test screen: the shot before the replayed tap shows no checkmark, the one
// after shows it.
TEST(ClientUi, AReplayedTapChangesWhatTheShotsShow) {
    QvnTest::TempDir dir("client-ui-tap");
    // With anchors and pivot at 0,0 the toggle covers 40 to 120 on both axes, and its centre is
    // the tapped point 80,80. On a screen 160 high that point is 80 from the top and from the
    // bottom, so the tap lands whichever way y is counted.
    const std::string rect = R"({"type": "Engine.RectTransform", "fields": {"m_AnchorMin": "0,0",
        "m_AnchorMax": "0,0", "m_Pivot": "0,0", "m_AnchoredPosition": "40,40", "m_SizeDelta": "80,80"}})";
    // The Check child spans a quarter to three quarters of the 80-wide toggle, which is 40 by 40
    // pixels. It is no raycast target, so the tap meets the toggle's own image.
    QvnTest::WriteFile(dir / "screen.json", R"({"name": "Screen", "components": [
        {"type": "Engine.RectTransform"}, {"type": "Engine.Canvas"}, {"type": "Engine.GraphicRaycaster"}],
      "children": [{"name": "Toggle", "components": [)" +
                                                rect + R"(,
          {"type": "Engine.Image", "fields": {"m_Color": "0.2,0.2,0.2,1"}},
          {"type": "Engine.Toggle", "fields": {"m_IsOn": "false", "graphic": "Toggle/Check:Engine.Image"}}],
        "children": [{"name": "Check", "components": [
          {"type": "Engine.RectTransform", "fields": {"m_AnchorMin": "0.25,0.25", "m_AnchorMax": "0.75,0.75",
            "m_SizeDelta": "0,0"}},
          {"type": "Engine.Image", "fields": {"m_Color": "0,1,0,1", "m_RaycastTarget": "false"}}]}]}]})");
    // The wait before the tap keeps the shot at frame 2 free of it. Eight frames leave room for
    // the tap and the rest that follows, so frame 8 shows the settled state.
    QvnTest::WriteFile(dir / "tap.txt", "wait 2\ntap 80 80\nwait 3\n");
    const auto r =
        QvnAppsTest::RunTool(QVN_CLIENT_TOOL,
                             {"run", "--frames", "8", "--fast", "--screen=200x160", "--ui-template",
                              (dir / "screen.json").string(), "--ui-script", (dir / "tap.txt").string(),
                              "--ui-shot", (dir / "shots").string(), "--ui-shot-frames", "2,8", "--data",
                              (dir / "data").string(), "--temp", (dir / "temp").string()},
                             dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Counts the pure green pixels of a frame's shot and, on the way, checks that the background
    // was drawn. Without that check, a blank screen would also give the zero expected for frame 2.
    auto green = [&](int frame) {
        std::string error;
        auto image =
            Engine::ImageCodec::DecodeFile(dir / ("shots/frame_" + std::to_string(frame) + ".png"), &error);
        // ASSERT_TRUE returns without a value and cannot be used in a lambda that returns an int.
        // The failure is recorded here, and the null image is skipped below.
        EXPECT_TRUE(image) << error;
        int n = 0, grey = 0;
        if (image)
            for (const auto& p : image->pixels) {
                // The exact match works because the check's edges fall on whole pixels, 60 to 100,
                // so no blended edge pixels are lost from the count.
                n += p.r == 0 && p.g == 255 && p.b == 0 ? 1 : 0;
                // The background's tint follows the pointer states: grey, near 0.2.
                grey += p.r == p.g && p.g == p.b && p.r >= 40 && p.r <= 60 ? 1 : 0;
            }
        // The background is 80 * 80 less at most the 40 * 40 check, so about 4800 grey pixels are
        // there even when the toggle is on. A tint of 0.2 is 51 of 255, inside the 40 to 60 band.
        EXPECT_GT(grey, 1000) << "frame " << frame << ": the toggle's background is drawn";
        return n;
    };
    EXPECT_EQ(green(2), 0);
    EXPECT_EQ(green(8), 40 * 40);
}

// A refused command line ends with status 2 and a message that names the switch at fault.
TEST(ClientUi, BadSwitchesAreUsageErrorsBeforeAnythingIsMade) {
    QvnTest::TempDir dir("client-ui-bad");
    // This one file serves two cases: as a pointer script its tap lacks the second coordinate, and
    // as a template it is not JSON.
    QvnTest::WriteFile(dir / "bad.txt", "tap 1\n");
    struct Case {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{"run", "--screen", "0x10"}, "--screen must be WIDTHxHEIGHT"},
        {{"run", "--screen", "wide"}, "--screen must be WIDTHxHEIGHT"},
        {{"run", "--ui-shot-frames", "1"}, "needs --ui-shot DIR"},
        {{"run", "--frames", "3", "--ui-shot", (dir / "s").string(), "--ui-shot-frames", "4"},
         "from 1 to --frames"},
        {{"run", "--ui-shot", (dir / "s").string(), "--ui-shot-frames", "1,x"}, "from 1 to --frames"},
        {{"run", "--ui-script", (dir / "none.txt").string()}, "--ui-script"},
        {{"run", "--ui-script", (dir / "bad.txt").string(), "--data", (dir / "d").string()}, "--ui-script"},
        {{"run", "--ui-template", (dir / "none.json").string()}, "--ui-template"},
        {{"run", "--ui-template", (dir / "bad.txt").string()}, "--ui-template"},
    };
    for (const auto& c : cases) {
        const auto r = QvnAppsTest::RunTool(QVN_CLIENT_TOOL, c.args, dir.Path());
        // The label is the first switch after the verb, so every case needs at least two
        // arguments.
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
    // Two of the cases name this folder along with a bad frame list, so the list has to be checked
    // before the folder is created.
    EXPECT_FALSE(fs::exists(dir / "s")) << "no shot folder made for a refused line";
}

}  // namespace

namespace {

TEST(ClientCommandLine, NoVerbAndMissingKeysFailAtOnce) {
    QvnTest::TempDir dir("client-cli");
    // The status is part of the case because the two kinds of failure differ: 2 for a wrong
    // command line, 1 for a well-formed one that fails when it runs.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string why;
    };
    // The package folder of the last case is never created, so there is no key file to find in it.
    const std::vector<Case> cases = {
        {{}, 2, "missing verb"},
        {{"--frames", "3"}, 2, "usage: qvn-client run"},
        // A package without client_keys.json: the reason at once, not after the boot's time-out.
        {{"boot", "--names", "https://127.0.0.1:9/zel/name", "--package", (dir / "empty").string(), "--data",
          (dir / "data").string(), "--temp", (dir / "temp").string()},
         1,
         "cannot read the client keys"},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const auto r = QvnAppsTest::RunTool(QVN_CLIENT_TOOL, c.args, dir.Path());
        // The error output is the label here, since the first case has no arguments to show.
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        // The limit covers the whole run of the tool, its start included, so it is kept generous
        // for a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    }
}

}  // namespace

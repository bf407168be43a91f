// The client's UI switches: the screen size, screen shots at chosen frames, a pointer script.
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolRun.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;

TEST(ClientUi, ShotsAtTheChosenFramesAtTheChosenSize) {
    QvnTest::TempDir dir("client-ui");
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
    EXPECT_FALSE(fs::exists(dir / "shots/frame_2.png"));
}

TEST(ClientUi, BadSwitchesAreUsageErrorsBeforeAnythingIsMade) {
    QvnTest::TempDir dir("client-ui-bad");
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
    };
    for (const auto& c : cases) {
        const auto r = QvnAppsTest::RunTool(QVN_CLIENT_TOOL, c.args, dir.Path());
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "s")) << "no shot folder made for a refused line";
}

}  // namespace

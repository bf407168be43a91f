// The pictures of the demo's screens: one session of the built client over the built content,
// through the production start-up, with --shots; each picture must show its screen's layout
// (measured by the templates' colours, with a tolerance), not just decode.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "apps/PlayServices.hpp"
#include "apps/ToolRun.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "support/TestSupport.hpp"

#ifndef QVN_DEMO_CONTENT_DIR
#define QVN_DEMO_CONTENT_DIR ""
#endif

namespace {

namespace fs = std::filesystem;
using Engine::Color32;
using Engine::PixelImage;

// The templates' colours (content/ui), as the renderer writes them when drawn opaque.
constexpr Color32 kBarFill{247, 186, 56, 255};
constexpr Color32 kBarTrack{41, 46, 61, 255};
constexpr Color32 kLight{92, 235, 122, 255};
constexpr Color32 kAcceptButton{61, 168, 84, 255};
constexpr Color32 kPaper{240, 235, 219, 255};
constexpr Color32 kCheckmark{51, 128, 230, 255};
constexpr Color32 kCheckBox{89, 94, 110, 255};
constexpr Color32 kWindowHeader{77, 110, 179, 255};
constexpr Color32 kCloseButton{219, 69, 64, 255};
constexpr Color32 kWindowFrame{38, 46, 66, 255};
constexpr Color32 kChannelButton{51, 115, 209, 255};
constexpr Color32 kLoginPanel{242, 242, 247, 255};
constexpr Color32 kLinkText{62, 156, 26, 255};  // the rich text's link colour

bool Near(Color32 a, Color32 b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

struct Span {
    int count = 0, first = -1, last = -1;
};

// Pixels of one colour on row y (rows from the bottom, as the engine keeps them).
Span OnRow(const PixelImage& image, int y, Color32 colour) {
    Span s;
    for (int x = 0; x < image.width; ++x)
        if (Near(image.At(x, y), colour)) {
            if (s.first < 0) s.first = x;
            s.last = x;
            ++s.count;
        }
    return s;
}

int Count(const PixelImage& image, Color32 colour) {
    int n = 0;
    for (const auto& p : image.pixels) n += Near(p, colour);
    return n;
}

class DemoShots : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (fs::path(QVN_DEMO_CONTENT_DIR).empty() || std::string(QVN_DEMO_GAME_MODULE).empty()) return;
        dir = new QvnTest::TempDir;
        const fs::path d = dir->Path();
        services = new QvnAppsTest::PlayServices;
        services->Start(d);
        if (::testing::Test::HasFatalFailure()) return;
        setenv("QVN_TRANSPORT_SETTINGS", (d / "client-transport.json").c_str(), 1);
        setenv("QVN_KINESIS_SETTINGS", (d / "kinesis.json").c_str(), 1);
        auto args = services->PlayArguments(d, d / "data");
        args.insert(args.end(), {"--shots", (d / "shots").string()});
        const std::string tool = args.front();
        args.erase(args.begin());
        played = new QvnAppsTest::ToolResult(QvnAppsTest::RunTool(tool, args, d, std::chrono::seconds(300)));
        unsetenv("QVN_TRANSPORT_SETTINGS");
        unsetenv("QVN_KINESIS_SETTINGS");
    }
    static void TearDownTestSuite() {
        delete played;
        delete services;
        delete dir;
        played = nullptr;
        services = nullptr;
        dir = nullptr;
    }

    // The picture, once the session passed; nothing (and the test failed) otherwise.
    static std::optional<PixelImage> Picture(const std::string& name) {
        if (!played) {
            ADD_FAILURE() << "the session did not run";
            return std::nullopt;
        }
        EXPECT_EQ(played->status, 0) << played->out << played->err;
        std::string why;
        auto image = Engine::ImageCodec::DecodeFile(dir->Path() / "shots" / (name + ".png"), &why);
        EXPECT_TRUE(image) << name << ": " << why;
        return image;
    }

    void SetUp() override {
        if (!dir) GTEST_SKIP() << "the demo content is not built";
    }

    static inline QvnTest::TempDir* dir = nullptr;
    static inline QvnAppsTest::PlayServices* services = nullptr;
    static inline QvnAppsTest::ToolResult* played = nullptr;
};

TEST_F(DemoShots, TheLoadingScreenShowsItsBarFilledFromTheLeftTowardsHalfAndTwoMarksLit) {
    auto image = Picture("loading-screen");
    ASSERT_TRUE(image);
    // The bar's row: the one with the most of the track or the fill on it.
    int row = -1, widest = 0;
    for (int y = 0; y < image->height; ++y) {
        const int n = OnRow(*image, y, kBarFill).count + OnRow(*image, y, kBarTrack).count;
        if (n > widest) widest = n, row = y;
    }
    ASSERT_GE(row, 0) << "no progress bar";
    const Span fill = OnRow(*image, row, kBarFill), track = OnRow(*image, row, kBarTrack);
    ASSERT_GT(fill.count, 0) << "the bar has no fill";
    ASSERT_GT(track.count, 0) << "the bar has no track left";
    // Two of four marks (entrance, gateway) set the bar's goal to half; a few frames in, it is
    // on its way there. The fill starts at the track's left end and the track goes on after it.
    const double fraction = static_cast<double>(fill.count) / (fill.count + track.count);
    EXPECT_GT(fraction, 0.15);
    EXPECT_LT(fraction, 0.55);
    EXPECT_LT(fill.first, track.first) << "the fill does not start at the left";
    EXPECT_LE(std::abs(track.first - (fill.last + 1)), 1)
        << "a gap or an overlap between the fill and the track";
    EXPECT_GT(static_cast<double>(fill.count + track.count) / image->width, 0.5)
        << "a bar under half the screen";
    // Two lights of 14 x 14 pixels lit, two dark.
    const int lit = Count(*image, kLight);
    EXPECT_GT(lit, 300);
    EXPECT_LT(lit, 500);
}

TEST_F(DemoShots, TheAgreementShowsItsPanelAnUntickedBoxAndTheAcceptButton) {
    auto image = Picture("agreement");
    ASSERT_TRUE(image);
    const int pixels = image->width * image->height;
    // The panel is a large part of the screen; the button is a button, not a sliver or a wall.
    EXPECT_GT(Count(*image, kPaper), pixels / 10);
    const int button = Count(*image, kAcceptButton);
    EXPECT_GT(button, pixels / 200);
    EXPECT_LT(button, pixels / 20);
    // The box is drawn and, not ticked yet, shows no check mark.
    EXPECT_GT(Count(*image, kCheckBox), 100);
    EXPECT_EQ(Count(*image, kCheckmark), 0);
    // The two links of the agreement text are drawn as links, not as their markup.
    EXPECT_GT(Count(*image, kLinkText), 200);
}

TEST_F(DemoShots, TheLoginViewIsThePackagesLaidOutCopyWithAButtonPerChannel) {
    auto image = Picture("login-view");
    ASSERT_TRUE(image);
    // Three channel buttons of about 450 x 75 pixels each (the SDK's own fallback draws none).
    const int buttons = Count(*image, kChannelButton);
    EXPECT_GT(buttons, 3 * 25000);
    EXPECT_LT(buttons, 3 * 45000);
    // Down the screen's middle column: the panel, then each button with panel between and
    // around it; a button that hangs past the panel's edge has no panel on its far side.
    const int x = image->width / 2;
    std::string column;
    for (int y = image->height - 1; y >= 0; --y) {
        const Color32 p = image->At(x, y);
        const char c = Near(p, kChannelButton) ? 'B' : Near(p, kLoginPanel) ? 'P' : '.';
        if (column.empty() || column.back() != c) column += c;
    }
    EXPECT_NE(column.find("PBPBPBP"), std::string::npos)
        << "from the top, the middle column reads " << column << " (B a button, P the panel)";
}

TEST_F(DemoShots, TheGameWindowStandsOverTheVeiledBackgroundWithItsHeaderAndCloseButton) {
    auto image = Picture("game-window");
    ASSERT_TRUE(image);
    const int pixels = image->width * image->height;
    EXPECT_GT(Count(*image, kWindowHeader), pixels / 40);
    EXPECT_GT(Count(*image, kCloseButton), 1000);
    EXPECT_GT(Count(*image, kWindowFrame), pixels / 40);
    // Around the window: the shared background's veil over the (empty) scene, not the black the
    // screen is cleared to.
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{image->width - 5, image->height - 5}}) {
        const Color32 p = image->At(x, y);
        EXPECT_FALSE(Near(p, Color32{0, 0, 0, 255}, 8)) << x << "," << y;
        EXPECT_GT(p.b, p.r) << "the veil is blue-grey";
    }
}

}  // namespace

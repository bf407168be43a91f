// The UI shot tool: a template from a bundle built by the content tool, rendered to a PNG;
// and the PNG comparison.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>

#include "engine/UI/ImageCodec.hpp"
#include "support/TestSupport.hpp"

#ifndef QVN_CONTENT_TOOL
#define QVN_CONTENT_TOOL ""
#endif
#ifndef QVN_UISHOT_TOOL
#define QVN_UISHOT_TOOL ""
#endif

namespace {

using Engine::Color32;
namespace fs = std::filesystem;

// Starts the tool with stdout in a numbered file and stderr in err.txt, waits up to 60 seconds and
// returns the exit status. The err.txt path is the same for every run in a directory, so a test
// that checks messages has to read it before it starts the next run.
int RunTool(const std::vector<std::string>& argv, const QvnTest::TempDir& dir, std::string* out = nullptr) {
    // The counter lives as long as the process, so each call gets its own output file, run1.out
    // and then run2.out, even across tests. A caller that asks for stdout therefore reads what
    // this run wrote and not the text of an earlier one.
    static int n = 0;
    const auto o = dir / ("run" + std::to_string(++n) + ".out");
    QvnTest::ChildProcess p;
    // -1 is none of the statuses the tests expect (0, 1 or 2), so a tool that cannot be started
    // fails the check at the call. The caller's string is left as it was in that case.
    if (!p.Start(argv, o, dir / "err.txt")) return -1;
    const int status = p.Wait(std::chrono::seconds(60));
    // The file is read after Wait, when the child has had its time to write everything.
    if (out) *out = QvnTest::ReadFile(o);
    return status;
}

TEST(UiShot, RendersATemplateFromABundleAndComparesPngs) {
    // Both programs are needed here, the content tool to build the bundle and the shot tool to
    // render and compare, so a missing one skips the test.
    if (std::string(QVN_CONTENT_TOOL).empty() || std::string(QVN_UISHOT_TOOL).empty())
        GTEST_SKIP() << "tools not built";
    QvnTest::TempDir dir("uishot");
    const fs::path src = QvnTest::SourceDir() / "tests/fixtures/engine/uishot";
    // The fixture is built into the temporary directory, which keeps the source tree unchanged.
    // The ASSERT stops the test here because the render below opens the bundle this step produces.
    ASSERT_EQ(RunTool({QVN_CONTENT_TOOL, "build", src.string(), (dir / "out").string()}, dir), 0);
    const auto png = dir / "shot.png";
    std::string out;
    // One option is given as --asset=value and the others as separate words, so this run also
    // exercises both spellings.
    ASSERT_EQ(RunTool({QVN_UISHOT_TOOL, "render", "--bundle",
                       (dir / "out/package/AssetBundles/ui.shot.ab").string(),
                       "--asset=Assets/UI/Shot.prefab", "--screen", "160x120", "--out", png.string()},
                      dir, &out),
              0)
        << QvnTest::ReadFile(dir / "err.txt");
    auto img = Engine::ImageCodec::DecodeFile(png);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width, 160);
    ASSERT_EQ(img->height, 120);
    // The y coordinate counts from the bottom: the image called top-right is probed at y = 100 of
    // 120. The four probes cover the red image, the filled half of the blue one at x = 125, its
    // unfilled half at x = 150, and the bare background.
    EXPECT_EQ(img->At(20, 15), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(img->At(125, 100), (Color32{0, 0, 255, 255}));  // the filled left half of the top-right image
    EXPECT_EQ(img->At(150, 100), (Color32{0, 0, 0, 255}));
    EXPECT_EQ(img->At(100, 50), (Color32{0, 0, 0, 255}));

    // A file compared with itself is the base case: status 0 and a count of zero.
    ASSERT_EQ(RunTool({QVN_UISHOT_TOOL, "compare", png.string(), png.string()}, dir, &out), 0);
    EXPECT_NE(out.find("differing pixels: 0"), std::string::npos);
    Engine::PixelImage changed = *img;
    // Seven pixels, x = 0 to 6 of the bottom row, move further than 2 from what was rendered
    // there, so the tolerance does not hide them.
    for (int x = 0; x < 7; ++x) changed.At(x, 0) = {10, 10, 10, 255};
    changed.At(0, 1) = {2, 0, 0, 255};  // within a tolerance of 2
    const auto other = dir / "changed.png";
    ASSERT_EQ(Engine::ImageCodec::WritePng(other, changed), "");
    // Status 1 means the images were read and differ. It is kept apart from 2, which the error
    // cases below expect for input the tool cannot use.
    EXPECT_EQ(RunTool({QVN_UISHOT_TOOL, "compare", png.string(), other.string(), "--tolerance", "2", "--diff",
                       (dir / "diff.png").string()},
                      dir, &out),
              1);
    // Eight pixels were changed but the one at (0, 1) is within the tolerance, so the count has to
    // be 7 and not 8.
    EXPECT_NE(out.find("differing pixels: 7"), std::string::npos) << out;
    auto diff = Engine::ImageCodec::DecodeFile(dir / "diff.png");
    ASSERT_TRUE(diff);
    // (3, 0) is one of the seven changed pixels, and the diff image marks it in opaque red.
    EXPECT_EQ(diff->At(3, 0), (Color32{255, 0, 0, 255}));
    // Errors: a missing file, a bad option.
    EXPECT_EQ(RunTool({QVN_UISHOT_TOOL, "compare", png.string(), (dir / "missing.png").string()}, dir), 2);
    EXPECT_EQ(RunTool({QVN_UISHOT_TOOL, "render", "--screen", "0x5", "--template", "x", "--out", "y"}, dir),
              2);
}

}  // namespace

namespace {

TEST(UiShot, CommandLineOfTheSharedParser) {
    if (std::string(QVN_UISHOT_TOOL).empty()) GTEST_SKIP() << "tool not built";
    QvnTest::TempDir dir("uishot-cli");
    struct Case {
        std::vector<std::string> args;
        int status;
        // Both texts are looked up as substrings, so a row holds a telling fragment and stays
        // valid when the rest of the help or the message is reworded.
        std::string out, err;
    };
    // Help exits with 0 and prints to stdout. Mistakes exit with 2 and explain themselves on
    // stderr: a missing required option, a value out of range, a missing positional argument and
    // an unknown verb.
    const std::vector<Case> cases = {
        {{"render", "--help"}, 0, "--frames N", ""},
        {{"--help"}, 0, "compare", ""},
        {{"render", "--template", "t.json"}, 2, "", "render needs --out"},
        {{"render", "--template=t.json", "--out", "x.png", "--frames", "0"},
         2,
         "",
         "option --frames must be"},
        {{"compare", "a.png"}, 2, "", "missing <B.png>"},
        {{"draw"}, 2, "", "unknown verb 'draw'"},
    };
    for (const auto& c : cases) {
        // The program path has to come first, as argv[0], with the arguments of the row after it.
        std::vector<std::string> argv{QVN_UISHOT_TOOL};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out;
        // The first argument labels a failure, so every row needs at least one argument.
        EXPECT_EQ(RunTool(argv, dir, &out), c.status) << c.args[0];
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        EXPECT_NE(QvnTest::ReadFile(dir / "err.txt").find(c.err), std::string::npos)
            << QvnTest::ReadFile(dir / "err.txt");
    }
}

}  // namespace

namespace {

// A device file or a FIFO given to compare is refused at once (it used to be read without end);
// template mistakes are one warning line each, and --strict makes them fail the run.
TEST(UiShot, RefusesDevicesAndReportsTemplateMistakes) {
    if (std::string(QVN_UISHOT_TOOL).empty()) GTEST_SKIP() << "tool not built";
    QvnTest::TempDir dir("uishotbad");
    // The valid image is the other operand in each refused comparison, so status 2 can only come
    // from the device path.
    const auto good = dir / "good.png";
    Engine::PixelImage img;
    // The pixel vector has to hold width times height entries, here 2 x 2 = 4.
    img.width = img.height = 2;
    img.pixels.assign(4, Color32{1, 2, 3, 255});
    ASSERT_EQ(Engine::ImageCodec::WritePng(good, img), "");
    const auto fifo = dir / "fifo";
    // Nobody writes to this FIFO, so a plain open for reading would block, while /dev/zero would
    // deliver bytes without end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& device : {std::string("/dev/zero"), fifo.string()}) {
        // The clock covers both runs for one device. The limit of 20 seconds is below the 60 that
        // RunTool waits, so a run that hangs until that timeout fails the time check too.
        const auto start = std::chrono::steady_clock::now();
        // The device is tried as the first and then as the second operand, since both paths are
        // opened by the tool.
        EXPECT_EQ(RunTool({QVN_UISHOT_TOOL, "compare", device, good.string()}, dir), 2) << device;
        EXPECT_EQ(RunTool({QVN_UISHOT_TOOL, "compare", good.string(), device}, dir), 2) << device;
        EXPECT_NE(QvnTest::ReadFile(dir / "err.txt").find("is not a regular file"), std::string::npos);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
    // The diff goes into place whole: no temporary file is left beside it.
    EXPECT_EQ(RunTool({QVN_UISHOT_TOOL, "compare", good.string(), good.string(), "--diff",
                       (dir / "diff.png").string()},
                      dir),
              0);
    // The diff image is written even when the two inputs are equal.
    EXPECT_TRUE(Engine::ImageCodec::DecodeFile(dir / "diff.png"));
    for (const auto& e : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();

    const auto tpl = dir / "bad.json";
    // Panel carries three separate mistakes, a bad value, an unknown field and an unknown
    // component type, next to a valid Image. Root is correct, so each warning has to name
    // Root/Panel.
    QvnTest::WriteFile(tpl, R"({"name": "Root", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
      "children": [{"name": "Panel", "components": [
        {"type": "RectTransform", "fields": {"m_Pivot": "zero", "m_Bogus": "1"}},
        {"type": "Nonsense"},
        {"type": "Image", "fields": {"m_Color": "1,0,0,1"}}]}]})");
    const auto png = dir / "bad.png";
    // Without --strict the mistakes are reported but the run still succeeds and writes its PNG.
    EXPECT_EQ(RunTool({QVN_UISHOT_TOOL, "render", "--template", tpl.string(), "--screen", "40x30", "--out",
                       png.string()},
                      dir),
              0);
    const std::string err = QvnTest::ReadFile(dir / "err.txt");
    // A warning gives the path of the node first, then the component and the field or type at
    // fault. Each line is searched for by itself, so their order is not fixed.
    const char* lines[] = {"qvn-uishot: warning: Root/Panel: RectTransform.m_Pivot: bad value 'zero'",
                           "qvn-uishot: warning: Root/Panel: RectTransform has no field 'm_Bogus'",
                           "qvn-uishot: warning: Root/Panel: unknown component type 'Nonsense'"};
    for (const char* line : lines) EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(png));
    // The PNG of the lenient run has to go first, or the check after the strict run would find the
    // old file.
    fs::remove(png);
    EXPECT_EQ(RunTool({QVN_UISHOT_TOOL, "render", "--template", tpl.string(), "--screen", "40x30", "--out",
                       png.string(), "--strict"},
                      dir),
              1);
    EXPECT_FALSE(fs::exists(png));
    // A clean template passes --strict, and a framework widget is known by name.
    QvnTest::WriteFile(tpl, R"({"name": "Root", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
      "children": [{"name": "Label", "components": [{"type": "RectTransform"},
        {"type": "Qvn.UI.QvnRichText", "fields": {"m_Text": "hi"}}]}]})");
    EXPECT_EQ(RunTool({QVN_UISHOT_TOOL, "render", "--template", tpl.string(), "--screen", "40x30", "--out",
                       png.string(), "--strict"},
                      dir),
              0)
        << QvnTest::ReadFile(dir / "err.txt");
}

}  // namespace

namespace {

// Texts of a template draw with the default font (Debian's DejaVu Sans), or with a font file
// the template names; a file that is not a font is a bad value.
TEST(UiShot, TextsDrawWithTheDefaultFontOrANamedOne) {
    if (std::string(QVN_UISHOT_TOOL).empty()) GTEST_SKIP() << "tool not built";
    // The default font and the expected letters both depend on this package, so a machine without
    // it skips the test.
    if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        GTEST_SKIP() << "fonts-dejavu-core missing";
    QvnTest::TempDir dir("uishotfont");
    // Writes a template with one label, renders it and returns the picture, or nullopt when no PNG
    // was produced. The font text is pasted straight after the m_Color field, so a non-empty value
    // has to begin with a comma to keep the JSON valid.
    auto render = [&](const std::string& fontField, int expectExit) -> std::optional<Engine::PixelImage> {
        QvnTest::WriteFile(dir / "t.json",
                           R"({"name": "Root", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
          "children": [{"name": "Label", "components": [
            {"type": "RectTransform", "fields": {"m_AnchorMin": "0,0", "m_AnchorMax": "1,1", "m_SizeDelta": "0,0"}},
            {"type": "Text", "fields": {"m_Text": "HH", "m_FontSize": "30", "m_Color": "1,1,1,1")" +
                               fontField + R"(}}]}]})");
        const auto png = dir / "t.png";
        // Each call reuses the same file name, so the picture of the previous call is removed
        // before its absence can mean anything.
        fs::remove(png);
        // Because of --strict a bad font value becomes status 1 instead of a mere warning.
        EXPECT_EQ(RunTool({QVN_UISHOT_TOOL, "render", "--template", (dir / "t.json").string(), "--screen",
                           "80x40", "--out", png.string(), "--strict"},
                          dir),
                  expectExit)
            << QvnTest::ReadFile(dir / "err.txt");
        return fs::exists(png) ? Engine::ImageCodec::DecodeFile(png) : std::nullopt;
    };
    // Counts pixels with red above 128. The text is white, so one channel is enough, and faint
    // edge pixels of the letters are left out.
    auto lit = [](const Engine::PixelImage& img) {
        int n = 0;
        for (const auto& p : img.pixels) n += p.r > 128;
        return n;
    };
    auto plain = render("", 0);
    ASSERT_TRUE(plain);
    EXPECT_GT(lit(*plain), 50) << "the default font draws the letters";
    auto bold = render(R"(, "m_Font": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")", 0);
    ASSERT_TRUE(bold);
    // Comparing the two counts, instead of fixing exact numbers, keeps the test independent of how
    // the glyphs are rasterised.
    EXPECT_GT(lit(*bold), lit(*plain)) << "the named bold face has more ink";
    // The template names itself as its font: the file exists but is not a font, so this tests the
    // content check and not a missing path.
    EXPECT_FALSE(render(R"(, "m_Font": ")" + (dir / "t.json").string() + R"(")", 1));
    EXPECT_NE(QvnTest::ReadFile(dir / "err.txt").find("Root/Label: Text.m_Font: bad value"),
              std::string::npos)
        << QvnTest::ReadFile(dir / "err.txt");
}

}  // namespace

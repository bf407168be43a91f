// The software renderer against an independent Pillow drawing of the same scene, and the
// pieces it is built from: vertex helper, meshes, materials, textures, blits, captures.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Graphic.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Mesh.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "support/TestSupport.hpp"

namespace {

using namespace Engine;
using json = nlohmann::json;

// Screen size, blit rules and the console switch are process-wide, so the constructor puts them in
// a known state and the destructor undoes what a test did. With the screen at 200 x 150, the pixel
// positions in the tests can be worked out by hand. A test that registers a blit rule relies on
// the destructor to drop it before the next test runs.
struct RenderFixture : ::testing::Test {
    Loop loop;
    RenderFixture() {
        Log::SetConsole(false);
        Screen::ResetForTests();
        Screen::SetSize(200, 150);
    }
    ~RenderFixture() override {
        Screen::ResetForTests();
        UIRenderer::ClearRules();
        Log::SetConsole(true);
    }
    // The local handle ends with the function, so the returned raw pointer relies on the scene to
    // keep the canvas object alive. The order decides which canvas paints first: lower ones lie
    // underneath.
    static Canvas* MakeCanvas(int order) {
        auto o = SceneObject::Create("canvas");
        o->AddComponent<RectTransform>();
        auto* c = o->AddComponent<Canvas>();
        c->SetSortingOrder(order);
        return c;
    }
    // A rect at pixel (x, y) of size (w, h) under `parent` (placed from its bottom-left).
    template <class G = Image>
    static G* Place(SceneObject* parent, float x, float y, float w, float h, Color color = Color::White()) {
        // Anchors and pivot all sit at the corner (0, 0), which makes the anchored position the
        // rect's lower-left pixel and the size delta its full size. With a stretched anchor, the
        // same size delta would be added to the parent's size instead.
        auto o = SceneObject::Create("g", parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({x, y});
        rt->SetSizeDelta({w, h});
        auto* g = o->AddComponent<G>();
        g->SetColor(color);
        return g;
    }
    // Positions are relative to the parent's bottom-left corner, so children of placed
    // rects use their parent's origin.
    static std::shared_ptr<Texture2D> MakeTexture(int w, int h, const std::vector<Color32>& px) {
        auto t = std::make_shared<Texture2D>("tex", w, h);
        t->SetPixels32(px);
        return t;
    }
    // Tests change the scene first and then call this, because layout and meshes are brought up to
    // date by the loop's step.
    void Frame() { loop.Step(1.0 / 60); }
};

// Channels stay as floats from 0 to 1 here, while PixelsJson writes bytes from 0 to 255. The
// drawing script has to read the two kinds differently.
json ColorJson(Color c) { return json::array({c.r, c.g, c.b, c.a}); }

json PixelsJson(const std::vector<Color32>& px) {
    json a = json::array();
    for (auto p : px) a.push_back({p.r, p.g, p.b, p.a});
    return a;
}

// Each visible shape is described twice, once as scene objects and once as an entry in ops, and
// the two resulting images are compared. The entries are painted in list order, so they must be
// appended in the order the renderer paints: by canvas order first, then by creation order within
// a canvas.
TEST_F(RenderFixture, SceneMatchesAnIndependentPillowDrawing) {
    const std::string python = QvnTest::PythonPath();
    // The exit status of a one-line import tells whether Pillow is there. Without it the test is
    // skipped rather than failed, since there is nothing to compare with.
    if (std::system((python + " -c 'import PIL' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "Pillow is missing";
    json ops = json::array();
    // The first entry carries the image size instead of a shape, so it has to stay at the front of
    // the list.
    ops.push_back({{"width", 200}, {"height", 150}});

    // Drawn first: a full-screen background on a canvas of a lower order.
    Canvas* back = MakeCanvas(-1);
    Place(back->GetSceneObject(), 0, 0, 200, 150, {0.2f, 0.2f, 0.2f, 1});
    Canvas* main = MakeCanvas(0);
    // This canvas exists from the start, but its order of 5 puts its content above everything on
    // main, which is why the cyan rect is the last entry in ops.
    Canvas* top = MakeCanvas(5);
    ops.push_back({{"op", "rect"},
                   {"x", 0},
                   {"y", 0},
                   {"w", 200},
                   {"h", 150},
                   {"color", ColorJson({0.2f, 0.2f, 0.2f, 1})}});

    const Color red{1, 0, 0, 1};
    Place(main->GetSceneObject(), 10, 10, 50, 30, red);
    ops.push_back({{"op", "rect"}, {"x", 10}, {"y", 10}, {"w", 50}, {"h", 30}, {"color", ColorJson(red)}});

    const std::vector<Color32> checker = {
        {255, 0, 0, 255},     {0, 255, 0, 255},    {0, 0, 255, 255},    {255, 255, 255, 255},
        {0, 0, 0, 255},       {255, 255, 0, 255},  {0, 255, 255, 255},  {255, 0, 255, 255},
        {128, 128, 128, 255}, {255, 128, 0, 255},  {0, 128, 255, 255},  {128, 0, 255, 255},
        {64, 64, 64, 255},    {200, 100, 50, 255}, {50, 100, 200, 255}, {10, 220, 120, 255}};
    auto tex = MakeTexture(4, 4, checker);
    // Four texels are stretched over 40 pixels, ten pixels for one texel, so this shape tests how
    // the renderer filters between texels.
    auto* raw = Place<RawImage>(main->GetSceneObject(), 70, 10, 40, 40);
    raw->SetTexture(tex);
    ops.push_back({{"op", "texture"},
                   {"x", 70},
                   {"y", 10},
                   {"w", 40},
                   {"h", 40},
                   {"tw", 4},
                   {"th", 4},
                   {"pixels", PixelsJson(checker)},
                   {"uv", {0, 0, 1, 1}}});

    // A half-alpha canvas group over the red rect and the background.
    auto groupObj = SceneObject::Create("group", main->GetSceneObject());
    // Anchors from corner to corner with a zero size delta make the group exactly as large as the
    // canvas. Its lower-left corner is then the screen's, and the blue rect inside can use screen
    // positions.
    auto* grt = groupObj->AddComponent<RectTransform>();
    grt->SetAnchorMin({0, 0});
    grt->SetAnchorMax({1, 1});
    grt->SetSizeDelta({0, 0});
    // The group's alpha multiplies that of the graphics below it. The blue stays opaque in its own
    // colour, and the 0.5 goes into the expected entry as a separate alpha.
    groupObj->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    const Color blue{0, 0, 1, 1};
    Place(groupObj.get(), 40, 20, 50, 40, blue);
    ops.push_back({{"op", "rect"},
                   {"x", 40},
                   {"y", 20},
                   {"w", 50},
                   {"h", 40},
                   {"color", ColorJson(blue)},
                   {"alpha", 0.5}});

    // A rect mask clipping a larger child.
    auto* maskRect = Place<Image>(main->GetSceneObject(), 120, 10, 30, 30, Color::Clear());
    maskRect->GetSceneObject()->AddComponent<RectMask2D>();
    const Color green{0, 1, 0, 1};
    // Offsets count from the mask's corner: 120 - 10 = 110 and 10 - 10 = 0, so the child covers x
    // 110 to 170 and y 0 to 60. It sticks out on all four sides, which puts each edge of the mask
    // to the test. The clip entry gives corners, not a size: (120, 10) to (150, 40).
    Place(maskRect->GetSceneObject(), -10, -10, 60, 60, green);
    ops.push_back({{"op", "rect"},
                   {"x", 110},
                   {"y", 0},
                   {"w", 60},
                   {"h", 60},
                   {"color", ColorJson(green)},
                   {"clip", {120, 10, 150, 40}}});

    // A sliced image: a 6 x 6 sprite with 2-pixel borders (orange ring, white centre).
    std::vector<Color32> ring(36);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ring[static_cast<std::size_t>(y * 6 + x)] = (x >= 2 && x < 4 && y >= 2 && y < 4)
                                                            ? Color32{255, 255, 255, 255}
                                                            : Color32{255, 140, 0, 255};
    auto ringTex = MakeTexture(6, 6, ring);
    auto sprite = std::make_shared<Sprite>("ring", ringTex, Rect{0, 0, 6, 6}, Vector2{0.5f, 0.5f});
    sprite->SetBorder({2, 2, 2, 2});
    auto* sliced = Place(main->GetSceneObject(), 10, 100, 60, 40);
    sliced->SetSprite(sprite);
    sliced->SetType(Image::Type::Sliced);
    // Slicing keeps the borders at 2 pixels and stretches what lies between. For the 60 wide rect
    // at x 10 the cuts are 10, 12, 68 and 70; for the 40 high one at y 100 they are 100, 102, 138
    // and 140. The texture is cut at 2/6 and 4/6, and because it is square, us serves for both
    // directions.
    const float xs[4] = {10, 12, 68, 70}, ys[4] = {100, 102, 138, 140}, us[4] = {0, 2.0f / 6, 4.0f / 6, 1};
    // The expected picture is nine separate textured patches, with i as the column and j as the
    // row. The corners come out 2 x 2 and the centre 56 x 36.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ops.push_back({{"op", "texture"},
                           {"x", xs[i]},
                           {"y", ys[j]},
                           {"w", xs[i + 1] - xs[i]},
                           {"h", ys[j + 1] - ys[j]},
                           {"tw", 6},
                           {"th", 6},
                           {"pixels", PixelsJson(ring)},
                           {"uv", {us[i], us[j], us[i + 1], us[j + 1]}}});

    // Filled images: half horizontally, a quarter radially (clockwise from the bottom).
    const Color yellow{1, 1, 0, 1};
    // Half of the 40 pixel width is filled from the left, so the expected rect covers x 80 to 100
    // at full height.
    auto* hfill = Place(main->GetSceneObject(), 80, 100, 40, 20, yellow);
    hfill->SetType(Image::Type::Filled);
    hfill->SetFillMethod(Image::FillMethod::Horizontal);
    hfill->SetFillAmount(0.5f);
    ops.push_back(
        {{"op", "rect"}, {"x", 80}, {"y", 100}, {"w", 20}, {"h", 20}, {"color", ColorJson(yellow)}});
    const Color white = Color::White();
    auto* radial = Place(main->GetSceneObject(), 130, 100, 40, 40, white);
    // No fill method is set, so the radial sweep comes from the image's default. The rect spans
    // 130 to 170 by 100 to 140 with its centre at (150, 120), and a quarter turn covers its
    // lower-left quadrant.
    radial->SetType(Image::Type::Filled);
    radial->SetFillAmount(0.25f);
    // Clockwise from the bottom: bottom centre, bottom-left corner, left centre, centre.
    ops.push_back({{"op", "polygon"},
                   {"points", {{150, 120}, {150, 100}, {130, 100}, {130, 120}}},
                   {"color", ColorJson(white)}});

    // On the top canvas, over the textured rect.
    const Color cyan{0, 1, 1, 1};
    Place(top->GetSceneObject(), 100, 30, 20, 20, cyan);
    ops.push_back({{"op", "rect"}, {"x", 100}, {"y", 30}, {"w", 20}, {"h", 20}, {"color", ColorJson(cyan)}});

    Frame();
    QvnTest::TempDir dir("render");
    const auto ours = dir / "ours.png", theirs = dir / "pillow.png";
    // The capture reports failure through a non-empty string, so comparing with an empty one also
    // prints the reason when it fails.
    ASSERT_EQ(ScreenCapture::CaptureScreenshot(ours.string()), "");
    // The scene file has to be written before the script starts, since its path is the script's
    // first argument. The second argument is where the script puts its picture.
    QvnTest::WriteFile(dir / "scene.json", ops.dump());
    const std::string script = (QvnTest::SourceDir() / "tests/engine/ui/pillow_scene.py").string();
    ASSERT_EQ(
        std::system(
            (python + " " + script + " " + (dir / "scene.json").string() + " " + theirs.string()).c_str()),
        0);

    auto a = ImageCodec::DecodeFile(ours);
    auto b = ImageCodec::DecodeFile(theirs);
    // Both images must have decoded and have equal sizes before the loop below, which walks the
    // two pixel arrays with one index.
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    int differing = 0;
    for (std::size_t i = 0; i < a->pixels.size(); ++i) {
        const auto p = a->pixels[i], q = b->pixels[i];
        // The channels are bytes but are promoted to int before the subtraction, so a negative
        // difference is possible and abs gives the true distance. The largest of the four channels
        // stands for the pixel.
        const int d =
            std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
        if (d > 3) ++differing;
    }
    // The count goes into the test report even when the test passes, so a slow rise towards the
    // limit can be seen. The limit of 300 is one percent of the 30,000 pixels.
    RecordProperty("differing_pixels", differing);
    std::printf("pixels differing from the Pillow drawing by more than 3: %d of %zu\n", differing,
                a->pixels.size());
    // Bilinear edges and the radial fill's slanted edge may differ; everything else agrees.
    EXPECT_LT(differing, 300) << "pixels differing by more than 3";
    // Axis-aligned solid fills are exact, blended ones within rounding.
    struct Area {
        // Upper bounds are exclusive. The areas are chosen clear of other shapes: the red one, for
        // instance, ends at x 40 and y 20, where the blue rect begins.
        int x0, y0, x1, y1;
        int tolerance;
    };
    // The last two areas lie under the half-transparent blue. There 0.5 * 255 gives 127.5, which
    // two renderers may round to 127 or 128, hence a tolerance of 1.
    const Area areas[] = {{10, 10, 40, 20, 0},    {120, 10, 150, 40, 0}, {100, 30, 120, 50, 0},
                          {80, 100, 100, 120, 0}, {60, 20, 70, 40, 1},   {45, 25, 60, 40, 1}};
    for (const auto& area : areas)
        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x) {
                const auto p = a->At(x, y), q = b->At(x, y);
                // A fatal assertion ends the test at the first wrong pixel, so a shifted shape
                // does not print thousands of lines.
                ASSERT_LE(std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}),
                          area.tolerance)
                    << "at " << x << "," << y;
            }
    // Outside the mask nothing green leaked.
    EXPECT_EQ(a->At(115, 5), b->At(115, 5));
    // This check is optional: an empty path means the program is not installed, and the block is
    // passed over. The same holds for compare below.
    if (const std::string pc = QvnTest::FindProgram("pngcheck"); !pc.empty()) {
        EXPECT_EQ(std::system((pc + " -q " + ours.string() + " >/dev/null").c_str()), 0);
    }
    if (const std::string cmp = QvnTest::FindProgram("compare"); !cmp.empty()) {
        // ImageMagick writes the metric to its error stream, so that stream goes to a file. It
        // also exits with a non-zero status when the images merely differ, which is why the status
        // is dropped and the number judged instead. A fuzz of 1.5% is about 3.8 of 255, close to
        // the threshold of 3 used above.
        const std::string cmd = cmp + " -metric AE -fuzz 1.5% " + ours.string() + " " + theirs.string() +
                                " " + (dir / "diff.png").string() + " 2>" + (dir / "ae.txt").string();
        (void)std::system(cmd.c_str());
        const double ae = std::atof(QvnTest::ReadFile(dir / "ae.txt").c_str());
        std::printf("ImageMagick compare -fuzz 1.5%%: %g pixels\n", ae);
        EXPECT_LT(ae, 300) << "ImageMagick's count of differing pixels";
    }
}

TEST_F(RenderFixture, ScreenImageIsDrawnOnlyWhenReadAtMostOncePerFrame) {
    Canvas* c = MakeCanvas(0);
    Place(c->GetSceneObject(), 0, 0, 10, 10, Color::Red());
    Frame();
    // The counter runs on from earlier work, so the test looks at the difference from here. A
    // further frame without a reader must leave it unchanged.
    const long long before = UIRenderer::ScreenDrawCount();
    Frame();
    EXPECT_EQ(UIRenderer::ScreenDrawCount(), before);
    (void)UIRenderer::ScreenImage();
    (void)ScreenCapture::CaptureScreenshotAsTexture();
    // Two reads through different functions in one frame share a single drawing. After the next
    // frame a read draws once more, which makes the count before + 2.
    EXPECT_EQ(UIRenderer::ScreenDrawCount(), before + 1);
    Frame();
    EXPECT_EQ(UIRenderer::ScreenImage().At(5, 5), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(UIRenderer::ScreenDrawCount(), before + 2);
}

TEST_F(RenderFixture, ADrawMidFrameShowsRectsChangedSinceTheLastStageWhole) {
    Canvas* c = MakeCanvas(0);
    // A bar growing from the left, as a slider's fill does: its anchors move, its mesh must follow.
    Image* bar = Place(c->GetSceneObject(), 0, 0, 0, 10, Color::Red());
    // With a zero size delta the bar is exactly as wide as the gap between its anchors: 0.2 * 200
    // = 40 pixels at the stage, and 0.6 * 200 = 120 after the change below.
    RectTransform* rt = bar->GetRectTransform();
    rt->SetAnchorMax({0, 1});
    rt->SetPivot({0.5f, 0.5f});
    rt->SetAnchoredPosition({0, 0});
    rt->SetSizeDelta({0, 0});
    rt->SetAnchorMax({0.2f, 1});
    Frame();
    rt->SetAnchorMax({0.6f, 1});  // after the stage, before the next
    const PixelImage& s = UIRenderer::RenderScreenNow();
    const Color32 red{255, 0, 0, 255}, black{0, 0, 0, 255};
    // The pivot is in the middle, so moving the old 40 pixel mesh without rebuilding it would
    // cover x 40 to 80. The point at 60 would still be red, but 1 and 118 would not; they are the
    // ones that prove the mesh was resized.
    for (int x : {1, 60, 118}) EXPECT_EQ(s.At(x, 75), red) << x;
    for (int x : {121, 199}) EXPECT_EQ(s.At(x, 75), black) << x;
}

TEST_F(RenderFixture, MaskByAGraphicShowsChildrenOnlyWhereTheMaskDraws) {
    Canvas* c = MakeCanvas(0);
    // The mask graphic is a radial quarter; its child a full white square over it.
    auto* maskImg = Place(c->GetSceneObject(), 0, 0, 40, 40, Color::Red());
    // The mask graphic is filled horizontally by half, so it covers x 0 to 20 of its 40 pixels.
    // The white child is as large as the whole rect, and what is seen of it must end at x 20.
    maskImg->SetType(Image::Type::Filled);
    maskImg->SetFillMethod(Image::FillMethod::Horizontal);
    maskImg->SetFillAmount(0.5f);
    maskImg->GetSceneObject()->AddComponent<Mask>()->SetShowMaskGraphic(false);
    Place(maskImg->GetSceneObject(), 0, 0, 40, 40, Color::White());
    Frame();
    const PixelImage& s = UIRenderer::ScreenImage();
    EXPECT_EQ(s.At(5, 5), (Color32{255, 255, 255, 255}));  // inside the mask's half
    EXPECT_EQ(s.At(30, 5), (Color32{0, 0, 0, 255}));       // outside it
}

TEST(VertexHelper, QuadsStreamsAndMeshFills) {
    // The quad takes vertices 0 to 3 and is split into the triangles 0, 1, 2 and 2, 3, 0. The
    // single vertex added next therefore gets index 4, and its triangle brings the index count to
    // 9.
    VertexHelper vh;
    UIVertex q[4];
    for (int i = 0; i < 4; ++i) q[i].position = {static_cast<float>(i), 0, 0};
    vh.AddUIVertexQuad(q);
    vh.AddVert({9, 9, 0}, {1, 2, 3, 4}, {0.5f, 0.5f, 0, 0});
    vh.AddTriangle(4, 0, 1);
    EXPECT_EQ(vh.CurrentVertCount(), 5);
    EXPECT_EQ(vh.CurrentIndexCount(), 9);
    EXPECT_EQ(vh.Indices(), (std::vector<int>{0, 1, 2, 2, 3, 0, 4, 0, 1}));
    UIVertex v;
    EXPECT_TRUE(vh.PopulateUIVertex(v, 4));
    EXPECT_EQ(v.color, (Color32{1, 2, 3, 4}));
    // With five vertices the last valid index is 4. Reading or writing outside the range is
    // answered with false, so callers have to look at the result.
    EXPECT_FALSE(vh.PopulateUIVertex(v, 5));
    v.position = {7, 7, 7};
    EXPECT_TRUE(vh.SetUIVertex(v, 0));
    EXPECT_FALSE(vh.SetUIVertex(v, -1));
    std::vector<UIVertex> stream;
    vh.GetUIVertexStream(stream);
    // The stream has one vertex for each index, not for each distinct vertex, so shared corners
    // are repeated. Entry 7 follows index 7, which names vertex 0, and so shows the position
    // changed above.
    ASSERT_EQ(stream.size(), 9u);
    EXPECT_EQ(stream[7].position, (Vector3{7, 7, 7}));
    Mesh mesh;
    ASSERT_TRUE(vh.FillMesh(mesh));
    EXPECT_EQ(mesh.VertexCount(), 5u);
    EXPECT_EQ(mesh.UVs(0)[4].x, 0.5f);
    VertexHelper back(mesh);
    // A helper built from the mesh must hold the same vertices again, so filling a mesh and
    // reading it back loses none of their data.
    EXPECT_EQ(back.Vertices(), vh.Vertices());
    // A partial triangle stream keeps whole triangles only.
    VertexHelper s;
    s.AddUIVertexTriangleStream(std::vector<UIVertex>(7));
    EXPECT_EQ(s.CurrentVertCount(), 6);
}

TEST(Mesh, SixteenBitLimitCombineAndBadData) {
    Log::SetConsole(false);
    LogCapture log;
    Mesh mesh("m");
    ASSERT_TRUE(mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    ASSERT_TRUE(mesh.SetTriangles({0, 1, 2}));
    // A mesh starts with 16-bit indices, and 65,536 vertices are too many for it. A refused call
    // must leave the old data in place, so the count stays 3.
    EXPECT_FALSE(mesh.SetVertices(std::vector<Vector3>(65536)));
    EXPECT_EQ(mesh.VertexCount(), 3u);
    EXPECT_EQ(log.Count(LogType::Error), 1u);
    // Index 3 does not exist among three vertices, and two indices do not make a triangle. Both
    // lists are refused whole, and the earlier triangle stays.
    EXPECT_FALSE(mesh.SetTriangles({0, 1, 3}));
    EXPECT_FALSE(mesh.SetTriangles({0, 1}));
    EXPECT_EQ(mesh.Triangles().size(), 3u);
    // The wider format has to be set before the large vertex list. Going back is refused while the
    // mesh holds 70,000 vertices that 16-bit indices cannot address.
    ASSERT_TRUE(mesh.SetIndexFormat(IndexFormat::UInt32));
    EXPECT_TRUE(mesh.SetVertices(std::vector<Vector3>(70000)));
    EXPECT_FALSE(mesh.SetIndexFormat(IndexFormat::UInt16));

    Mesh a("a"), b("b");
    a.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    a.SetTriangles({0, 1, 2});
    a.SetColors(std::vector<Color32>(3, Color32{9, 9, 9, 9}));
    b.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    b.SetTriangles({2, 1, 0});
    Mesh combined("c");
    ASSERT_TRUE(
        combined.CombineMeshes({{&a, Matrix4x4::Identity()}, {&b, Matrix4x4::Translate({10, 0, 0})}}));
    // The second mesh's vertices follow the first one's three, so its indices 2, 1, 0 become 5, 4,
    // 3. Vertex 4 is its vertex 1, moved by 10 from x 1 to x 11.
    EXPECT_EQ(combined.VertexCount(), 6u);
    EXPECT_EQ(combined.Triangles(), (std::vector<int>{0, 1, 2, 5, 4, 3}));
    EXPECT_EQ(combined.Vertices()[4], (Vector3{11, 0, 0}));
    EXPECT_EQ(combined.Colors32()[0], (Color32{9, 9, 9, 9}));
    EXPECT_EQ(combined.Colors32()[3], (Color32{255, 255, 255, 255}));  // default for b
    Mesh big("big");
    std::vector<Mesh::CombineInstance> many(3, {&a, Matrix4x4::Identity()});
    Mesh huge("huge");
    huge.SetIndexFormat(IndexFormat::UInt32);
    huge.SetVertices(std::vector<Vector3>(40000));
    // Each part would fit a 16-bit mesh, but the sum 3 * 3 + 2 * 40,000 = 80,009 does not. The
    // limit has to be checked on the total before anything is written, as the target must stay
    // empty.
    many.push_back({&huge, Matrix4x4::Identity()});
    many.push_back({&huge, Matrix4x4::Identity()});
    EXPECT_FALSE(big.CombineMeshes(many));
    EXPECT_EQ(big.VertexCount(), 0u);
    Log::SetConsole(true);
}

TEST(Material, ShadersKeywordsPropertiesAndBlocks) {
    EXPECT_EQ(Shader::Find("Qvn/NoSuchShader"), nullptr);
    auto shader = Shader::Register("Tests/Blend", 2);
    ASSERT_EQ(Shader::Find("Tests/Blend"), shader);
    Material m(shader, "mat");
    m.EnableKeyword("GREY");
    m.SetFloat("_Amount", 0.25f);
    m.SetColor("_Color", {1, 0, 0, 1});
    // Set by number here and read by name further down: both ways must reach the same value, which
    // works because a name maps to one number that can be turned back into the name.
    m.SetVector(Shader::PropertyToID("_Parameter"), {2.5f, 0, 0, 0});
    EXPECT_EQ(Shader::PropertyToID("_Amount"), Shader::PropertyToID("_Amount"));
    EXPECT_EQ(Shader::IDToName(Shader::PropertyToID("_Amount")), "_Amount");
    // The copy takes over the values, as its _Parameter shows, but shares none of the state
    // changed here: its keyword and _Amount change while the first material keeps its own.
    Material copy(m);
    copy.DisableKeyword("GREY");
    copy.SetFloat("_Amount", 1);
    EXPECT_TRUE(m.IsKeywordEnabled("GREY"));
    EXPECT_FALSE(copy.IsKeywordEnabled("GREY"));
    EXPECT_FLOAT_EQ(m.GetFloat("_Amount"), 0.25f);
    EXPECT_FLOAT_EQ(copy.GetVector("_Parameter").x, 2.5f);
    EXPECT_TRUE(m.HasProperty("_Color"));
    EXPECT_FALSE(m.HasProperty("_Nope"));

    MeshRenderer r;
    MaterialPropertyBlock block;
    block.SetColor("_Color", {0, 1, 0, 1});
    block.SetFloat("_Amount", 3);
    r.SetPropertyBlock(block);
    MaterialPropertyBlock read;
    // This is the way to change one override: fetch the renderer's block, edit it and set it
    // again. The _Amount of 3 is not touched in between and must come through the round trip.
    r.GetPropertyBlock(read);
    read.SetColor("_Color", {0, 0, 1, 1});  // change one override, keep the other
    r.SetPropertyBlock(read);
    MaterialPropertyBlock again;
    r.GetPropertyBlock(again);
    EXPECT_EQ(again.GetColor(Shader::PropertyToID("_Color")), (Color{0, 0, 1, 1}));
    EXPECT_FLOAT_EQ(again.GetFloat(Shader::PropertyToID("_Amount")), 3);
}

TEST_F(RenderFixture, BlitRulesCommandListsAndPooledTargets) {
    // A box blur registered for pass 0 of a blur shader.
    auto shader = Shader::Register("Tests/BoxBlur", 2);
    // A rule belongs to a shader name and a pass number, and stands in for the shader's work on
    // the CPU. It fills the whole target from the source image.
    UIRenderer::RegisterBlitRule(
        "Tests/BoxBlur", 0, [](const PixelImage& src, PixelImage& dst, const Material&) {
            for (int y = 0; y < dst.height; ++y)
                for (int x = 0; x < dst.width; ++x) {
                    int sum = 0, n = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int sx = x + dx, sy = y + dy;
                            // Neighbours outside the source are left out of both sum and count, so
                            // edges are not darkened. A corner averages 4 pixels and the centre 9.
                            // Source and target have the same size here, so the pixel itself is
                            // counted and n is at least 1.
                            if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) continue;
                            sum += src.At(sx, sy).r;
                            ++n;
                        }
                    dst.At(x, y) = {static_cast<std::uint8_t>(sum / n), 0, 0, 255};
                }
        });
    Material blur(shader);
    auto src = std::make_shared<Texture2D>("src", 3, 3);
    std::vector<Color32> px(9, Color32{0, 0, 0, 255});
    // Index 4 is the centre of the 3 x 3 image. Integer division then gives 90 / 4 = 22 in a
    // corner and 90 / 9 = 10 in the centre.
    px[4] = {90, 0, 0, 255};
    src->SetPixels32(px);
    auto dst = RenderTexture::GetTemporary(3, 3);
    Graphics::Blit(src.get(), dst.get(), blur, 0);
    EXPECT_EQ(dst->Pixels().At(0, 0).r, 90 / 4);
    EXPECT_EQ(dst->Pixels().At(1, 1).r, 90 / 9);
    // Pass 1 has no rule: a plain copy.
    Graphics::Blit(src.get(), dst.get(), blur, 1);
    EXPECT_EQ(dst->Pixels().At(1, 1).r, 90);
    RenderTexture::ReleaseTemporary(dst);
    EXPECT_EQ(RenderTexture::GetTemporary(3, 3), dst);  // the pool hands it back
    RenderTexture::ReleaseTemporary(dst);

    // A command list copying the screen image into a temporary and out into a texture.
    Canvas* c = MakeCanvas(0);
    Place(c->GetSceneObject(), 0, 0, 200, 150, Color::Green());
    Frame();
    auto out = std::make_shared<RenderTexture>(50, 30);
    CommandBuffer cb;
    // The 7 is a name chosen by the caller that ties the later commands to this target. It must be
    // requested before the blits that use it, and released after the last of them.
    cb.GetTemporaryRT(7, 100, 75);
    cb.Blit(BuiltinRenderTextureType::CurrentActive, 7);
    cb.Blit(7, out);
    cb.ReleaseTemporaryRT(7);
    // The count is taken right before the list runs, so an equal count afterwards means the list
    // gave back what it took.
    const int inUse = RenderTexture::TemporaryInUse();
    cb.Execute();
    EXPECT_EQ(RenderTexture::TemporaryInUse(), inUse);
    // The image shrinks from 200 x 150 through 100 x 75 to 50 x 30. With one colour all over,
    // scaling cannot change the result, and the check is about the copying alone.
    EXPECT_EQ(out->Pixels().At(25, 15), (Color32{0, 255, 0, 255}));

    // ReadPixels from the active target.
    RenderTexture::SetActive(out);
    auto tex = std::make_shared<Texture2D>("read", 4, 4);
    tex->ReadPixels({10, 10, 4, 4}, 0, 0);
    // The active target is global state and has to be cleared, or later reads would still come
    // from out.
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(tex->GetPixel(2, 2), Color::Green());
}

TEST(Texture, RawFormatsDecodeAndBadDataIsRefused) {
    Log::SetConsole(false);
    LogCapture log;
    // RGB565: pure red and pure blue; ARGB4444: half-alpha green.
    Texture2D rgb("565", 2, 1, "RGB565", {0x00, 0xF8, 0x1F, 0x00});
    ASSERT_NE(rgb.Pixels(), nullptr);
    EXPECT_EQ(rgb.Pixels()->At(0, 0), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(rgb.Pixels()->At(1, 0), (Color32{0, 0, 255, 255}));
    // F0 80 reads as 0x80F0: alpha 8, red 0, green 15, blue 0. Four bits widen by a factor of 17,
    // so 8 becomes 136 and 15 becomes 255.
    Texture2D argb("4444", 1, 1, "ARGB4444", {0xF0, 0x80});
    ASSERT_NE(argb.Pixels(), nullptr);
    EXPECT_EQ(argb.Pixels()->At(0, 0), (Color32{0, 255, 0, 136}));
    // A 4 x 4 image of four bytes a pixel needs 64 bytes, and three are given. The failure must be
    // remembered, since a second request for the pixels may not log again.
    Texture2D wrong("bad", 4, 4, "RGBA32", {1, 2, 3});
    EXPECT_EQ(wrong.Pixels(), nullptr);
    EXPECT_EQ(wrong.Pixels(), nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 1u);  // reported once
    // PNG bytes round trip through the decoder; sizes over the caps are refused.
    PixelImage img(3, 2, {10, 20, 30, 255});
    // The odd pixel sits in the last column and row, so a flipped or shifted image would be
    // noticed. Its low alpha also shows that colours survive under near transparency.
    img.At(2, 1) = {1, 2, 3, 4};
    const auto png = ImageCodec::EncodePng(img);
    auto back = ImageCodec::Decode(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, img);
    Texture2D fromPng("png", 3, 2, "PNG", png);
    ASSERT_NE(fromPng.Pixels(), nullptr);
    EXPECT_EQ(fromPng.GetPixel(2, 1), img.At(2, 1).ToColor());
    std::string error;
    EXPECT_FALSE(ImageCodec::Decode(std::vector<std::uint8_t>{1, 2, 3}, &error));
    // The first size has just 200,000 pixels and is refused for its long side. The second comes to
    // 64 million pixels.
    EXPECT_FALSE(PixelImage::SizeAllowed(20000, 10));
    EXPECT_FALSE(PixelImage::SizeAllowed(8000, 8000));
    auto truncated = png;
    // Half a PNG still starts with a valid signature, so this reaches further into the decoder
    // than the three stray bytes above.
    truncated.resize(png.size() / 2);
    EXPECT_FALSE(ImageCodec::Decode(truncated, &error));
    EXPECT_FALSE(error.empty());
    // A write into a missing folder fails with a reason.
    EXPECT_NE(ImageCodec::WritePng("/nonexistent-dir/x.png", img), "");
    Log::SetConsole(true);
}

}  // namespace

namespace {
TEST_F(RenderFixture, TemporariesHeldAcrossAFrameAreReportedOnceInDebugBuilds) {
    LogCapture log;
    auto t = RenderTexture::GetTemporary(8, 8);
    Frame();  // handed out before this frame's stage: not yet held across a frame end
    Frame();
    // The extra frame checks that the warning is not repeated: the target is still held, yet the
    // total must stay at one. Builds with NDEBUG defined log none.
    Frame();
#ifdef NDEBUG
    EXPECT_EQ(log.Count(LogType::Warning), 0u);
#else
    EXPECT_EQ(log.Count(LogType::Warning), 1u);
#endif
    // The pool is shared by the whole process, so the target goes back before the test ends.
    RenderTexture::ReleaseTemporary(t);
}
}  // namespace

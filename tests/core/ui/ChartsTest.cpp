// Chart meshes as vertex tables: radar axes and areas, axes with ticks, line graphs, and
// the decorator that follows its axes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Component/Graph/QvnCoordinate.hpp"
#include "core/Runtime/UI/Component/Graph/RadarChart.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Mesh.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "support/TestSupport.hpp"

namespace {

using Engine::SceneObject;
using Engine::Vector2;
using Engine::VertexHelper;
using Qvn::UI::CoordinateDecorator;
using Qvn::UI::QvnCoordinate;
using Qvn::UI::QvnLineGraph;

struct Radar : RadarChart {
    using RadarChart::OnPopulateMesh;
};
struct Axes : QvnCoordinate {
    using QvnCoordinate::OnPopulateMesh;
};
struct Graph : QvnLineGraph {
    using QvnLineGraph::OnPopulateMesh;
};

std::vector<Vector2> Positions(const VertexHelper& vh) {
    std::vector<Vector2> out;
    for (const auto& v : vh.Vertices()) out.push_back({v.position.x, v.position.y});
    return out;
}

void ExpectPoints(const std::vector<Vector2>& got, const std::vector<Vector2>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << what << " " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << what << " " << i;
    }
}

struct ChartFixture : ::testing::Test {
    Engine::Loop loop;
    std::shared_ptr<SceneObject> root = SceneObject::Create("chart");
    template <class T>
    T* Make(float width = 200, float height = 100) {
        auto o = SceneObject::Create("c", root.get());
        o->AddComponent<Engine::RectTransform>()->SetSizeDelta({width, height});
        return o->AddComponent<T>();
    }
};

TEST_F(ChartFixture, RadarAxesValuesAndBands) {
    auto* radar = Make<Radar>(200, 100);
    radar->showOutline = false;
    radar->showSplitLine = false;
    radar->angleOffset = 90;
    radar->SetValue(1.5f, -0.2f, 0.5f, 0, 1);
    EXPECT_EQ(radar->values, (std::vector<float>{1, 0, 0.5f, 0, 1}));

    VertexHelper vh;
    radar->OnPopulateMesh(vh);
    // Fill from the centre: one quad per axis, S(i), 0, 0, S(j).
    ASSERT_EQ(vh.CurrentVertCount(), 20);
    const auto p = Positions(vh);
    EXPECT_NEAR(p[0].x, 0, 1e-3);  // axis 0 straight up on the inscribed ellipse
    EXPECT_NEAR(p[0].y, 50, 1e-3);
    const float a2 = (90 + 144) * 0.017453292f;
    EXPECT_NEAR(p[8].x, 100 * std::cos(a2) * 0.5f, 1e-3);  // axis 2 at half its value
    EXPECT_NEAR(p[8].y, 50 * std::sin(a2) * 0.5f, 1e-3);
    EXPECT_EQ(vh.Vertices()[1].uv0, (Engine::Vector4{0, 1, 0, 0}));

    // A band between 80 % and 100 % of the values.
    radar->isFill = false;
    radar->SetValue(1, 1, 1, 1, 1);
    radar->OnPopulateMesh(vh);
    const auto band = Positions(vh);
    for (int q = 0; q < 5; ++q) {
        EXPECT_NEAR(band[4 * q + 1].x, band[4 * q].x * 0.8f, 1e-3);
        EXPECT_NEAR(band[4 * q + 2].y, band[4 * q + 3].y * 0.8f, 1e-3);
    }

    // Outline, axis lines and background add their quads; no values draw nothing.
    radar->showOutline = true;
    radar->showSplitLine = true;
    radar->showBackground = true;
    radar->OnPopulateMesh(vh);
    EXPECT_EQ(vh.CurrentVertCount(), 5 * 4 * 3 + 5 * 4);
    radar->values.clear();
    radar->OnPopulateMesh(vh);
    EXPECT_EQ(vh.CurrentVertCount(), 0);
}

TEST_F(ChartFixture, RadarRefusesBadIndexAndFillType) {
    Qvn::D::SetEnable(true);
    auto* radar = Make<Radar>();
    radar->values = {0.1f, 0.2f, 0.3f};
    Engine::LogCapture capture;
    radar->SetValueByIndex(3, 0.9f);
    radar->SetValueByIndex(-1, 0.9f);
    EXPECT_EQ(radar->values, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(capture.Count(Engine::LogType::Error), 2u);
    radar->SetValueByIndex(1, 1.7f);  // not clamped
    EXPECT_EQ(radar->values[1], 1.7f);
    radar->fillType = static_cast<FillType>(5);
    VertexHelper vh;
    radar->OnPopulateMesh(vh);
    EXPECT_EQ(vh.CurrentVertCount(), 0);
    EXPECT_EQ(capture.Count(Engine::LogType::Error), 3u);
    Qvn::D::SetEnable(false);
}

TEST(ChartLines, LineQuadAndZeroLength) {
    VertexHelper vh;
    RadarChart::AddLine(vh, {0, 0}, {10, 0}, 2, {1, 1, 1, 1});
    ExpectPoints(Positions(vh), {{0, 1}, {10, 1}, {10, -1}, {0, -1}}, "horizontal");
    vh.Clear();
    // No length: the upright normal of a flat line, a quad without area (two value points
    // at the centre still give their quad, so every axis adds the same vertex count).
    RadarChart::AddLine(vh, {3, 3}, {3, 3}, 2, {1, 1, 1, 1});
    ExpectPoints(Positions(vh), {{3, 4}, {3, 4}, {3, 2}, {3, 2}}, "zero length");
}

TEST_F(ChartFixture, AxesTicksArrowsAndMapping) {
    auto* axes = Make<Axes>();
    axes->m_OriginOffset = {5, 7};
    axes->m_XLength = 100;
    axes->m_XCut = 4;
    axes->m_lineRadius = 1;
    axes->m_CutLength = 5;
    VertexHelper vh;
    axes->OnPopulateMesh(vh);
    ASSERT_EQ(vh.CurrentVertCount(), 4 + 4 * 4);
    const auto p = Positions(vh);
    ExpectPoints({p.begin(), p.begin() + 4}, {{5, 7}, {105, 7}, {105, 9}, {5, 9}}, "x axis");
    for (int k = 0; k < 4; ++k) {
        const float centre = 5 + 20.0f * static_cast<float>(k + 1);
        EXPECT_NEAR((p[4 + 4 * k].x + p[4 + 4 * k + 1].x) / 2, centre, 1e-3) << k;
        EXPECT_NEAR(p[4 + 4 * k + 2].y, 7 + 5, 1e-3);
    }
    axes->m_ArrowLength = 3;
    axes->m_YLength = 50;
    axes->OnPopulateMesh(vh);
    EXPECT_EQ(vh.CurrentVertCount(), 4 + 4 + 16 + 6);
    EXPECT_EQ(vh.CurrentIndexCount(), 6 * (2 + 4) + 6);

    axes->m_XAxisVal = {0, 50};
    axes->m_XLength = 200;
    axes->m_YAxisVal = {3, 3};  // an empty range maps to the origin
    const Vector2 at = axes->ConvertLogicPos2RealPos({25, 9});
    EXPECT_NEAR(at.x, 105, 1e-4);
    EXPECT_NEAR(at.y, 7, 1e-4);
}

TEST_F(ChartFixture, LineGraphSegmentsJointsAndCurves) {
    auto* graph = Make<Graph>();
    graph->m_LineWidth = 1;
    VertexHelper vh;
    graph->m_LogicPosList = {{0, 0}};
    graph->OnPopulateMesh(vh);
    EXPECT_EQ(vh.CurrentVertCount(), 0);

    graph->m_LogicPosList = {{0, 0}, {10, 0}, {10, 10}};
    graph->OnPopulateMesh(vh);
    ASSERT_EQ(vh.CurrentVertCount(), 8);
    EXPECT_EQ(vh.CurrentIndexCount(), 2 * 6 + 3);
    const std::vector<int> joint(vh.Indices().end() - 3, vh.Indices().end());
    EXPECT_EQ(joint, (std::vector<int>{2, 4, 7}));
    // The first segment runs along x and is offset up by the width.
    const auto first = Positions(vh);
    ExpectPoints({first.begin(), first.begin() + 4}, {{0, 0}, {10, 0}, {10, 1}, {0, 1}}, "first");

    // Through axes: logical points are mapped first.
    auto* axes = Make<Axes>();
    axes->m_XLength = 100;
    axes->m_XAxisVal = {0, 10};
    axes->m_YLength = 100;
    axes->m_YAxisVal = {0, 10};
    graph->m_Coordinate = axes;
    graph->OnPopulateMesh(vh);
    EXPECT_NEAR(Positions(vh)[1].x, 100, 1e-3);

    // Curved: points along a quadratic between the ends, m = floor(length * smooth).
    graph->m_Coordinate = nullptr;
    graph->m_Bezier = true;
    graph->m_BezierSmooth = 0.5f;
    graph->m_LogicPosList = {{0, 0}, {10, 10}};  // length 14.1: m = 7, six inner points
    graph->OnPopulateMesh(vh);
    EXPECT_EQ(vh.CurrentVertCount(), 7 * 4);
    EXPECT_EQ(vh.CurrentIndexCount(), 7 * 6 + 6 * 3);
}

TEST_F(ChartFixture, DecoratorFollowsItsAxes) {
    auto* axes = Make<Axes>();
    axes->m_XLength = 100;
    axes->m_XAxisVal = {0, 10};
    axes->m_YLength = 50;
    axes->m_YAxisVal = {0, 10};
    auto marker = SceneObject::Create("marker", axes->GetSceneObject());
    auto* decorator = marker->AddComponent<CoordinateDecorator>();
    loop.Step(1.0 / 60);
    ASSERT_EQ(decorator->BoundCoordinate(), axes);
    decorator->SetLogicPos({5, 2});
    EXPECT_EQ(marker->LocalPosition(), (Engine::Vector3{50, 10, 0}));
    // A rebuild of the axes moves the marker.
    axes->m_OriginOffset = {10, 10};
    axes->SetVerticesDirty();
    EXPECT_EQ(marker->LocalPosition(), (Engine::Vector3{60, 20, 0}));
    decorator->UnbindCoordinate();
    axes->m_OriginOffset = {0, 0};
    axes->SetVerticesDirty();
    EXPECT_EQ(marker->LocalPosition(), (Engine::Vector3{60, 20, 0}));
}

TEST(ChartPicture, RadarChartDrawnToAPng) {
    Engine::Loop loop;
    Engine::Screen::ResetForTests();
    Engine::Screen::SetSize(200, 200);
    auto canvas = SceneObject::Create("canvas");
    canvas->AddComponent<Engine::RectTransform>();
    canvas->AddComponent<Engine::Canvas>();
    auto chart = SceneObject::Create("radar", canvas.get());
    chart->AddComponent<Engine::RectTransform>()->SetSizeDelta({160, 160});
    auto* radar = chart->AddComponent<RadarChart>();
    radar->SetColor({1, 0, 0, 1});
    radar->showOutline = false;
    radar->showSplitLine = false;
    radar->angleOffset = 90;
    radar->SetValue(1, 0.5f, 0.5f, 0.5f, 0.5f);
    loop.Step(1.0 / 60);

    QvnTest::TempDir dir("radar");
    const auto path = dir / "radar.png";
    ASSERT_EQ(Engine::ScreenCapture::CaptureScreenshot(path.string()), "");
    std::string error;
    const auto image = Engine::ImageCodec::DecodeFile(path, &error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->width, 200);
    // The decoded image's rows count from the bottom, as screen y does. The chart is
    // centred at (100, 100).
    auto at = [&](int x, int y) { return image->At(x, y); };
    const Engine::Color32 red{255, 0, 0, 255};
    EXPECT_EQ(at(100, 100), red);  // the centre
    EXPECT_EQ(at(100, 170), red);  // up axis 0, value 1 reaches 80 px
    EXPECT_NE(at(100, 30), red);   // down: between axes 2 and 3 at half value (about 32 px)
    EXPECT_EQ(at(100, 75), red);   // inside that lower edge
    EXPECT_NE(at(20, 100), red);   // left, beyond the half-value polygon
    Engine::Screen::ResetForTests();
}

}  // namespace

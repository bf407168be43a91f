// Polygon hit areas: the three point-in-polygon tests against Boost.Geometry on random
// polygons, outlines projected through a camera onto the ground, rays that miss it, and the
// registry's circle test and order.
#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <random>

#include "core/Runtime/UI/Component/PolygonResponse/PolygonResponseCollider.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"

namespace {

using namespace Engine;
using Qvn::UI::PolygonResponseCollider;
using Qvn::UI::PolygonResponseMgr;
namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;

// A star-shaped (so simple) polygon around (cx, cy) with n vertices, counter-clockwise.
std::vector<Vector2> RandomPolygon(std::mt19937& rng, float cx, float cy, int n) {
    std::uniform_real_distribution<float> radius(0.3f, 1.0f), jitter(-0.4f, 0.4f);
    std::vector<Vector2> pts;
    for (int i = 0; i < n; ++i) {
        const float angle = (static_cast<float>(i) + 0.5f + jitter(rng)) * 6.2831853f / static_cast<float>(n);
        const float r = radius(rng);
        pts.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    return pts;
}

BPolygon ToBoost(const std::vector<Vector2>& pts) {
    BPolygon poly;
    for (const auto& p : pts) bg::append(poly.outer(), BPoint(p.x, p.y));
    bg::correct(poly);
    return poly;
}

TEST(PolygonHitTest, ThreeTestsAgreeWithBoostGeometry) {
    std::mt19937 rng(20261227);
    std::uniform_real_distribution<float> coord(-1.2f, 1.2f);
    std::uniform_int_distribution<int> sides(3, 12);
    int compared = 0, mismatches[3] = {0, 0, 0};
    for (int p = 0; p < 200; ++p) {
        const auto pts = RandomPolygon(rng, 0, 0, sides(rng));
        const BPolygon poly = ToBoost(pts);
        for (int q = 0; q < 200; ++q) {
            const Vector2 at{coord(rng), coord(rng)};
            const BPoint bp(at.x, at.y);
            // Points on or next to an edge are decided by rounding; test 2 also treats
            // nearly vertical edges (within 0.001) as vertical.
            if (bg::distance(bp, poly.outer()) < 2e-3) continue;
            const bool inside = bg::within(bp, poly);
            ++compared;
            mismatches[0] += PolygonResponseMgr::PosInPolygon(at, pts) != inside;
            mismatches[1] += PolygonResponseMgr::PosInPolygon2(at, pts) != inside;
            mismatches[2] += PolygonResponseMgr::PosInPolygon3(at, pts) != inside;
        }
    }
    EXPECT_GT(compared, 30000);
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
    EXPECT_EQ(mismatches[2], 0);

    const std::vector<Vector2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (auto test : {&PolygonResponseMgr::PosInPolygon, &PolygonResponseMgr::PosInPolygon2,
                      &PolygonResponseMgr::PosInPolygon3}) {
        EXPECT_TRUE(test({0.5f, 0.5f}, square));
        EXPECT_FALSE(test({1.5f, 0.5f}, square));
        EXPECT_FALSE(test({0.5f, 0.5f}, {}));
    }
}

struct AreaFixture : ::testing::Test {
    Loop loop;
    Camera* camera = nullptr;
    AreaFixture() {
        Log::SetConsole(false);
        auto cam = SceneObject::Create("Main");
        cam->SetTag("MainCamera");
        cam->SetPosition({0, 20, 0});
        cam->SetLocalEulerAngles({90, 0, 0});  // looking straight down
        camera = cam->AddComponent<Camera>();
    }
    ~AreaFixture() override { Log::SetConsole(true); }
    // An area lying on the ground at (x, z): its local plane is the ground.
    PolygonResponseCollider* Area(const char* name, Vector3 at, std::vector<Vector2> outline) {
        auto o = SceneObject::Create(name);
        o->SetPosition(at);
        o->SetLocalEulerAngles({90, 0, 0});
        auto* c = o->AddComponent<PolygonResponseCollider>();
        c->UVPoints = std::move(outline);
        return c;
    }
};

TEST_F(AreaFixture, ProjectionRegistryOrderAndMisses) {
    const std::vector<Vector2> square{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    auto* first = Area("first", {0, 0, 0}, square);
    auto* second = Area("second", {1, 0, 0}, square);
    loop.Step(1.0 / 60);
    ASSERT_EQ(first->WorldPoints.size(), 4u);
    EXPECT_NEAR(first->WorldPoints[1].x, 1, 1e-3);
    EXPECT_NEAR(std::fabs(first->WorldPoints[1].y), 1, 1e-3);
    EXPECT_NEAR(first->Center.x, 0, 1e-3);
    EXPECT_NEAR(first->SqrRadius, 2, 1e-2);

    auto& mgr = PolygonResponseMgr::GetInstance();
    EXPECT_EQ(mgr.GetResponseCollider({0.5f, 0.2f}), first) << "overlapping: the first registered wins";
    EXPECT_EQ(mgr.GetResponseCollider({1.8f, 0.2f}), second);
    EXPECT_EQ(mgr.GetResponseCollider({5, 5}), nullptr);
    // Inside the circle but outside the square: the exact test decides.
    EXPECT_TRUE(first->FastCheckCollision({-1.3f, 0}));
    EXPECT_EQ(mgr.GetResponseCollider({-1.3f, 0}), nullptr);

    // Disabled and enabled again: it goes to the end of the order.
    first->GetSceneObject()->SetActive(false);
    first->GetSceneObject()->SetActive(true);
    loop.Step(1.0 / 60);
    EXPECT_EQ(mgr.GetResponseCollider({0.5f, 0.2f}), second);

    // Moved with AutoApply: the outline follows on the next frame.
    second->AutoApply = true;
    second->GetSceneObject()->SetPosition({10, 0, 0});
    loop.Step(1.0 / 60);
    EXPECT_NEAR(second->Center.x, 10, 1e-3);

    // No outline points: radius 0, never a match.
    auto* empty = Area("empty", {0, 0, 0}, {});
    loop.Step(1.0 / 60);
    EXPECT_EQ(empty->SqrRadius, 0);
    EXPECT_FALSE(empty->FastCheckCollision(empty->Center));

    // A ray that does not meet the ground in front of the camera projects to (0, 0).
    camera->GetSceneObject()->SetLocalEulerAngles({0, 0, 0});  // looking along +z
    auto* above = Area("above", {0, 30, 10}, {{0, 0}});
    above->ApplyWorldPoints();
    EXPECT_EQ(above->WorldPoints[0], (Vector2{0, 0}));

    // Without a main camera the outline keeps its points, with one error line.
    camera->SetEnabled(false);
    LogCapture log;
    const auto before = second->WorldPoints;
    second->ApplyWorldPoints();
    EXPECT_EQ(second->WorldPoints, before);
    EXPECT_EQ(log.Count(LogType::Error), 1u);
    for (auto* c : {first, second, empty, above}) DestroyImmediate(c->GetSceneObject());
    EXPECT_EQ(mgr.Count(), 0u);
}

}  // namespace

// Camera view tests, plane corners, ray-plane misses, the footprint component and shakes.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "core/Runtime/Scene/CameraTools.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SceneRandom.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Screen.hpp"

namespace {

using Engine::Quaternion;
using Engine::SceneObject;
using Engine::Vector3;
using Qvn::CameraTools;
using Qvn::QvnCore::Script::UI::CameraShakeHelper;

// Tests the camera helpers against a camera that starts at the origin and looks along +z on an 800
// by 600 screen. Place moves the camera, and Frame advances the loop by a sixtieth of a second for
// the parts that work over time. ShakeFixture adds the routine runner and a seeded random source.
// The shake helper is used through static functions and handles one shake at a time, so a test
// must not leave one running.
struct CameraToolsFixture : ::testing::Test {
    Engine::Loop loop;
    std::shared_ptr<SceneObject> camObj = SceneObject::Create("cam");
    Engine::Camera* cam = camObj->AddComponent<Engine::Camera>();
    CameraToolsFixture() {
        Engine::Screen::ResetForTests();
        Engine::Screen::SetSize(800, 600);
    }
    void Place(Vector3 position, Vector3 euler) {
        camObj->SetPosition(position);
        camObj->SetRotation(Quaternion::Euler(euler));
    }
    void Frame() { loop.Step(1.0 / 60); }
};

TEST_F(CameraToolsFixture, InViewNeedsFrontAndViewport) {
    EXPECT_TRUE(CameraTools::IsInCameraView({0, 0, 5}, *cam));
    EXPECT_FALSE(CameraTools::IsInCameraView({0, 0, -5}, *cam));  // viewport (0.5, 0.5), behind
    // In front of the camera, so only the viewport limits can reject it.
    EXPECT_FALSE(CameraTools::IsInCameraView({50, 0, 5}, *cam));
    EXPECT_FALSE(CameraTools::IsInCameraView({0, 0, 0}, *cam));  // the camera's own position
}

TEST_F(CameraToolsFixture, PlaneCornersOfADownwardCameraLieOnTheGround) {
    Place({0, 10, -10}, {60, 0, 0});
    std::array<Vector3, 5> corners{};
    // The normal has length 2, so the result must not rely on a unit normal.
    ASSERT_TRUE(CameraTools::GetPlaneCorners({0, 2, 0}, {0, 0, 0}, *cam, corners));
    // This is the order of the output: bottom left, bottom right, top right, top left, centre.
    const Vector3 viewport[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(corners[i].y, 0, 1e-3) << i;
        // Each corner projects back to its viewport point.
        const Vector3 back = cam->WorldToViewportPoint(corners[i]);
        EXPECT_NEAR(back.x, viewport[i].x, 1e-3) << i;
        EXPECT_NEAR(back.y, viewport[i].y, 1e-3) << i;
    }
    EXPECT_LT(corners[0].x, corners[1].x);
    // The top rays are flatter than the bottom ones and meet the ground farther away.
    EXPECT_LT(corners[0].z, corners[3].z);
}

TEST_F(CameraToolsFixture, PlaneCornersStopAtTheFirstRayAboveTheHorizon) {
    Place({0, 10, 0}, {-10, 0, 0});  // looking slightly up: the top rays never reach the ground
    // The sentinel shows which entries were written: 0 and 1 hold hits, 2 is cleared by the first
    // miss, and 3 and 4 are not touched.
    const Vector3 sentinel{7, 7, 7};
    std::array<Vector3, 5> corners{sentinel, sentinel, sentinel, sentinel, sentinel};
    EXPECT_FALSE(CameraTools::GetPlaneCorners({0, 1, 0}, {0, 0, 0}, *cam, corners));
    EXPECT_NEAR(corners[0].y, 0, 1e-3);
    EXPECT_NEAR(corners[1].y, 0, 1e-3);
    EXPECT_EQ(corners[2], Vector3{});
    EXPECT_EQ(corners[3], sentinel);
    EXPECT_EQ(corners[4], sentinel);
}

TEST(CameraToolsRay, MissesAndHits) {
    struct Case {
        const char* name;
        Engine::Ray ray;
        bool hit;
        Vector3 point;
    } cases[] = {
        {"down onto the ground", {{1, 5, 2}, {0, -1, 0}}, true, {1, 0, 2}},
        {"parallel", {{0, 5, 0}, {1, 0, 0}}, false, {}},
        {"in the plane", {{0, 0, 0}, {0, 0, 1}}, false, {}},
        {"plane behind", {{0, 5, 0}, {0, 1, 0}}, false, {}},
        {"slanted", {{0, 4, 0}, Vector3{1, -1, 0}.Normalized()}, true, {4, 0, 0}},
    };
    for (const auto& k : cases) {
        // A miss must clear the output, so the point starts at a value that no case expects. The
        // slanted ray starts 4 above the ground and goes one unit sideways for each unit down,
        // which lands it at x = 4.
        Vector3 at{9, 9, 9};
        EXPECT_EQ(CameraTools::GetRayPlaneIntersection({0, 1, 0}, {0, 0, 0}, k.ray, at), k.hit) << k.name;
        EXPECT_NEAR(at.x, k.point.x, 1e-4) << k.name;
        EXPECT_NEAR(at.y, k.point.y, 1e-4) << k.name;
        EXPECT_NEAR(at.z, k.point.z, 1e-4) << k.name;
    }
    // A zero normal makes a plane that every ray is parallel to.
    Vector3 at{};
    EXPECT_FALSE(CameraTools::GetRayPlaneIntersection({0, 0, 0}, {0, 0, 0}, {{0, 1, 0}, {0, -1, 0}}, at));
}

TEST_F(CameraToolsFixture, ViewFootprintFollowsAMovedCamera) {
    Place({0, 10, -10}, {60, 0, 0});
    auto* view = camObj->AddComponent<Qvn::CameraView>();
    Frame();
    // Declared with plain auto, so this is a copy that the next frame cannot change.
    const auto first = view->Corners();
    EXPECT_NEAR(first[4].y, 0, 1e-3);
    camObj->SetPosition({5, 10, -10});
    Frame();
    EXPECT_NEAR(view->Corners()[4].x, first[4].x + 5, 1e-3);
    EXPECT_NEAR(view->Corners()[4].z, first[4].z, 1e-3);
}

struct ShakeFixture : CameraToolsFixture {
    ShakeFixture() {
        Qvn::RoutineMgr::CreateRunner();
        Engine::SceneRandom::InitState(11);
        // A rest position away from zero tells a restored camera from one that was merely reset.
        camObj->SetLocalPosition({1, 2, 3});
    }
    // Runs before the base members are destroyed, so the shake ends while its camera and loop
    // still exist.
    ~ShakeFixture() override { CameraShakeHelper::StopShakeScreen(); }
};

TEST_F(ShakeFixture, ShakesForItsDurationThenRestoresAndReportsOnce) {
    int ended = 0;
    int ignored = 0;
    CameraShakeHelper::ShakeScreenRandomOffset(cam, 0.2f, 0.5f, true, [&] { ++ended; });
    EXPECT_TRUE(CameraShakeHelper::IsShakingScreen());
    // A call during a running shake is dropped whole: its callback never runs and its 5 seconds
    // are not adopted.
    CameraShakeHelper::ShakeScreenRandomOffset(cam, 5, 1, false, [&] { ++ignored; });
    bool moved = false;
    // The limit of 120 frames is 2 seconds, ten times the duration, so an endless shake fails the
    // test instead of hanging it.
    for (int i = 0; i < 120 && CameraShakeHelper::IsShakingScreen(); ++i) {
        Frame();
        moved |= camObj->LocalPosition() != Vector3{1, 2, 3};
        EXPECT_EQ(camObj->LocalPosition().y, 2);  // offsets stay in the horizontal plane
    }
    EXPECT_TRUE(moved);
    EXPECT_FALSE(CameraShakeHelper::IsShakingScreen());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ignored, 0);
    EXPECT_EQ(camObj->LocalPosition(), (Vector3{1, 2, 3}));
    // More frames after the end would reveal a second report.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(ended, 1);
}

TEST_F(ShakeFixture, ZeroDurationStillReachesTheFirstTarget) {
    int ended = 0;
    CameraShakeHelper::ShakeScreenRandomOffset(cam, 0, 2, false, [&] { ++ended; });
    int frames = 0;
    while (CameraShakeHelper::IsShakingScreen() && frames < 60) {
        Frame();
        ++frames;
    }
    // 2 units at 50 units a second: the offset lands on the target in the first steps.
    EXPECT_GE(frames, 1);
    // 2 units at 50 a second take 0.04 seconds, about 2.4 frames, so four frames leave some room.
    EXPECT_LE(frames, 4);
    EXPECT_EQ(ended, 1);
    EXPECT_NE(camObj->LocalPosition(), (Vector3{1, 2, 3}));  // no restore asked
}

TEST_F(ShakeFixture, StopAndAVanishedCameraEndWithoutTheCallback) {
    int ended = 0;
    CameraShakeHelper::ShakeScreenRandomOffset(cam, 10, 1, true, [&] { ++ended; });
    Frame();
    CameraShakeHelper::StopShakeScreen();
    EXPECT_FALSE(CameraShakeHelper::IsShakingScreen());
    // Only standing still after the stop is checked here, not a return to the rest position.
    const Vector3 at = camObj->LocalPosition();
    Frame();
    EXPECT_EQ(camObj->LocalPosition(), at);

    CameraShakeHelper::ShakeScreenRandomOffset(cam, 10, 1, true, [&] { ++ended; });
    // The camera disappears in the middle of a shake, which must end by itself within the next two
    // frames.
    Engine::Destroy(camObj.get());
    Frame();
    Frame();
    EXPECT_FALSE(CameraShakeHelper::IsShakingScreen());
    CameraShakeHelper::ShakeScreenRandomOffset(nullptr, 10, 1, true, [&] { ++ended; });
    EXPECT_FALSE(CameraShakeHelper::IsShakingScreen());
    EXPECT_EQ(ended, 0);
}

TEST(CameraShakeOffset, HorizontalAtTheRange) {
    Engine::SceneRandom::InitState(3);
    for (int i = 0; i < 50; ++i) {
        const Vector3 o = CameraShakeHelper::GetOffset(2.5f);
        EXPECT_EQ(o.y, 0);
        // The offset has exactly the length of the range: it lies on a circle, not somewhere
        // inside it.
        EXPECT_NEAR(o.Magnitude(), 2.5f, 1e-4);
    }
}

}  // namespace

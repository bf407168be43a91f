/*
 * Projects points and view rays to answer visibility and plane intersection questions, caches
 * where a camera's view meets the ground, and shakes a camera with a coroutine. The plane helpers
 * build on one another: a normal and a point become a plane, and each view ray is then intersected
 * with it. The shake keeps its flag and offsets in static members, so one shake at a time uses
 * them, and its routine is started and stopped by a shared name.
 */
#include "core/Runtime/Scene/CameraTools.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SceneRandom.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Camera.hpp"

namespace Qvn {

using Engine::Vector3;

namespace {

// Vectors of length 1e-5 or less become zero instead of being divided by a tiny number. In
// IsInCameraView a point at the camera's own position therefore gets a dot product of 0 and counts
// as not in front.
Vector3 NormalizedOrZero(Vector3 v) {
    const float length = v.Magnitude();
    return length > 1e-5f ? v * (1.0f / length) : Vector3{};
}

// The engine's vector equality.
bool SameVector(Vector3 a, Vector3 b) { return (a - b).SqrMagnitude() < 9.9999994e-11f; }

}  // namespace

bool CameraTools::IsInCameraView(Vector3 worldPos, const Engine::Camera& camera) {
    const auto* o = camera.GetSceneObject();
    if (!o) return false;
    const Vector3 v = camera.WorldToViewportPoint(worldPos);
    const Vector3 d = NormalizedOrZero(worldPos - o->Position());
    const bool front = Vector3::Dot(d, o->Forward()) > 0;
    return front & (v.x >= 0) & (v.x <= 1) & (v.y >= 0) & (v.y <= 1);
}

Engine::Plane CameraTools::MakePlane(Vector3 normal, Vector3 planePoint) {
    const Vector3 n = NormalizedOrZero(normal);
    // A point p lies on the plane when dot(n, p) + distance is 0. An upward normal through (0, 5,
    // 0) gives a distance of -5.
    return {n, -Vector3::Dot(n, planePoint)};
}

bool CameraTools::GetPlaneCorners(Vector3 normal, Vector3 planePoint, const Engine::Camera& camera,
                                  std::array<Vector3, 5>& corners) {
    return GetPlaneCorners(MakePlane(normal, planePoint), camera, corners);
}

bool CameraTools::GetPlaneCorners(const Engine::Plane& plane, const Engine::Camera& camera,
                                  std::array<Vector3, 5>& corners) {
    const Engine::Ray bottomLeft = camera.ViewportPointToRay({0, 0, 0});
    const Engine::Ray bottomRight = camera.ViewportPointToRay({1, 0, 0});
    const Engine::Ray topLeft = camera.ViewportPointToRay({0, 1, 0});
    const Engine::Ray topRight = camera.ViewportPointToRay({1, 1, 0});
    const Engine::Ray centre = camera.ViewportPointToRay({0.5f, 0.5f, 0});
    // Top-right comes before top-left, so the first four corners run round the outline and
    // neighbours in the array share an edge.
    const Engine::Ray* rays[5] = {&bottomLeft, &bottomRight, &topRight, &topLeft, &centre};
    for (size_t i = 0; i < 5; ++i)
        if (!GetRayPlaneIntersection(plane, *rays[i], corners[i])) return false;
    return true;
}

bool CameraTools::GetRayPlaneIntersection(const Engine::Plane& plane, const Engine::Ray& ray,
                                          Vector3& intersection) {
    intersection = Vector3{};
    const float den = Vector3::Dot(ray.direction, plane.normal);
    // The relative term stays below |den| for ordinary values, so in practice just a denominator
    // of almost exactly zero counts as parallel.
    if (std::fabs(den) < std::max(1e-6f * std::fabs(den), 8 * std::numeric_limits<float>::denorm_min()))
        return false;
    // For a ray from (0, 10, 0) straight down onto y = 0, den is -1 and t is -10 / -1 = 10.
    const float t = (-Vector3::Dot(ray.origin, plane.normal) - plane.distance) / den;
    // Written as a negation so that a NaN is rejected along with zero and negative distances.
    if (!(t > 0)) return false;
    intersection = ray.origin + ray.direction.Normalized() * t;
    return true;
}

bool CameraTools::GetRayPlaneIntersection(Vector3 normal, Vector3 planePoint, const Engine::Ray& ray,
                                          Vector3& intersection) {
    return GetRayPlaneIntersection(MakePlane(normal, planePoint), ray, intersection);
}

void CameraView::Start() {
    mCamera = GetComponent<Engine::Camera>();
    mCameraTransform = GetSceneObject();
    if (!mCamera || !mCameraTransform) return;
    mOriPos = mCameraTransform->Position();
    mOriAng = mCameraTransform->EulerAngles();
    Recompute();
}

void CameraView::Update() {
    if (!Engine::IsAlive(mCamera) || !mCameraTransform) return;
    if (!SameVector(mCameraTransform->Position(), mOriPos) ||
        !SameVector(mCameraTransform->EulerAngles(), mOriAng))
        Recompute();
}

void CameraView::Recompute() { CameraTools::GetPlaneCorners({0, 1, 0}, {0, 0, 0}, *mCamera, mCorners); }

namespace QvnCore::Script::UI {

namespace {

// StopShakeScreen finds the running routine by this name, so start and stop must use the same one.
constexpr const char* kRoutineName = "ShakeScreen";

Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistance) {
    const Vector3 delta = target - current;
    const float distance = delta.Magnitude();
    // Returning target itself avoids overshoot and lets the shake detect arrival. The zero test
    // prevents a division by zero when maxDistance is negative.
    if (distance <= maxDistance || distance == 0) return target;
    return current + delta * (maxDistance / distance);
}

}  // namespace

Vector3 CameraShakeHelper::GetOffset(float range) {
    const float a = static_cast<float>(Engine::SceneRandom::Range(0, 360)) * Engine::Mathf::Deg2Rad;
    return {std::sin(a) * range, 0, std::cos(a) * range};
}

void CameraShakeHelper::ShakeScreenRandomOffset(Engine::Camera* camera, float duration, float magnitude,
                                                bool isNeedRestorePos, std::function<void()> onShakeEnd) {
    if (m_IsShakingScreen) return;
    // Raised before StartRoutine, so the routine finds it set whenever it first runs and can lower
    // it itself.
    m_IsShakingScreen = true;
    // The lambda captures nothing and takes its data as parameters, because parameters are copied
    // into the coroutine frame while captures would die with the lambda when this function
    // returns.
    auto routine = [](std::weak_ptr<Engine::Camera> weakCamera, float length, float range, bool restore,
                      std::function<void()> done) -> Engine::Routine {
        m_CurrentOffset = Vector3{};
        m_TargetOffset = GetOffset(range);
        Engine::Camera* first = weakCamera.lock().get();
        const Vector3 startPos =
            Engine::IsAlive(first) ? first->GetSceneObject()->LocalPosition() : Vector3{};
        float elapsed = 0;
        while (true) {
            auto cam = weakCamera.lock();
            // Time alone does not end the shake: the current swing must also reach its target. No
            // new target is picked once elapsed reaches length, so this is the last swing. The
            // test precedes the camera check, so done is still called if the camera vanished by
            // then.
            if (elapsed >= length && SameVector(m_CurrentOffset, m_TargetOffset)) {
                if (restore && Engine::IsAlive(cam)) cam->GetSceneObject()->SetLocalPosition(startPos);
                // Lowered before done runs, so a shake started from the callback is not refused.
                m_IsShakingScreen = false;
                if (done) done();
                co_return;
            }
            // Losing the camera in mid-shake ends the routine without calling done.
            if (!Engine::IsAlive(cam) || !cam->GetSceneObject()) {
                m_IsShakingScreen = false;
                co_return;
            }
            auto* o = cam->GetSceneObject();
            const Vector3 p = o->LocalPosition();
            const float dt = Engine::Time::DeltaTime();
            // The offset moves at 50 units per second: with dt = 0.02 it covers at most 1 unit in
            // a frame.
            m_CurrentOffset = MoveTowards(m_CurrentOffset, m_TargetOffset, 50 * dt);
            if (SameVector(m_CurrentOffset, m_TargetOffset) && elapsed < length)
                m_TargetOffset = GetOffset(range);
            o->SetLocalPosition(p + m_CurrentOffset);
            elapsed += dt;
            // Drops the strong reference before suspending, so the waiting routine does not keep
            // the camera alive between frames.
            cam.reset();
            co_yield nullptr;
        }
    };
    const auto handle = RoutineMgr::StartRoutine(
        routine(Engine::Weak(camera), duration, magnitude, isNeedRestorePos, std::move(onShakeEnd)),
        kRoutineName);
    // Without a runner nothing started: a later shake must not be refused for good.
    if (!handle.IsRunning()) m_IsShakingScreen = false;
}

void CameraShakeHelper::StopShakeScreen() {
    RoutineMgr::StopRoutine(kRoutineName);
    // A stopped routine never reaches its own reset, so the flag has to be cleared here.
    m_IsShakingScreen = false;
}

}  // namespace QvnCore::Script::UI

}  // namespace Qvn

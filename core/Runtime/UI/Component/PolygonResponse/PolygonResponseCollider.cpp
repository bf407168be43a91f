/*
 * Projects outlines onto the ground plane and finds the one under a ground position. Enabling a
 * collider registers it and marks its outline for projection, which the next Update carries out
 * through ApplyWorldPoints. That method also sets the centre and squared radius that
 * GetResponseCollider tests before it asks GetPolygon for the points and runs PosInPolygon3. Until
 * a projection has succeeded the radius is 0 and the collider matches nothing.
 */
#include "core/Runtime/UI/Component/PolygonResponse/PolygonResponseCollider.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"

namespace Qvn::UI {

namespace {

Engine::Vector3 ProjectToGround(const Engine::Camera& camera, Engine::Vector3 world) {
    const Engine::Ray ray = camera.ViewportPointToRay(camera.WorldToViewportPoint(world));
    const Engine::Vector3 up{0, 1, 0};
    const float d = Engine::Vector3::Dot(up, ray.direction);
    // A ray nearly parallel to the ground has no usable hit, and dividing by d would give a huge
    // distance. Such points, like hits behind the ray's origin, become the world origin.
    if (std::fabs(d) < 8 * Engine::Mathf::Epsilon) return {};
    // Solves for height 0 along the ray: from height 10 with a direction y of -0.5 the distance is
    // 20.
    const float distance = -Engine::Vector3::Dot(up, ray.origin) / d;
    if (!(distance > 0)) return {};
    return ray.origin + ray.direction * distance;
}

}  // namespace

bool PolygonResponseCollider::FastCheckCollision(Engine::Vector2 worldPos) const {
    return (worldPos - Center).SqrMagnitude() < SqrRadius;
}

const std::vector<Engine::Vector2>& PolygonResponseCollider::GetPolygon() {
    if (UVPoints.empty()) return WorldPoints;
    // Compares sizes alone, so points edited without changing their number are picked up by the
    // next ApplyWorldPoints, not here.
    if (WorldPoints.size() != UVPoints.size()) {
        WorldPoints.assign(UVPoints.size(), Engine::Vector2{});
        ApplyWorldPoints();
    }
    return WorldPoints;
}

void PolygonResponseCollider::ApplyWorldPoints() {
    if (UVPoints.empty()) {
        WorldPoints.clear();
        SqrRadius = 0;
        return;
    }
    if (WorldPoints.size() != UVPoints.size()) WorldPoints.assign(UVPoints.size(), Engine::Vector2{});
    Engine::Camera* camera = Engine::Camera::Main();
    if (!camera) {
        Engine::Log::Error("[PolygonResponseCollider] no main camera to project " + Name() +
                           " onto the ground");
        return;
    }
    Engine::SceneObject* o = GetSceneObject();
    Engine::Vector2 sum{};
    for (std::size_t i = 0; i < UVPoints.size(); ++i) {
        const Engine::Vector3 w = o->TransformPoint({UVPoints[i].x, UVPoints[i].y, 0});
        const Engine::Vector3 g = ProjectToGround(*camera, w);
        WorldPoints[i] = {g.x, g.z};
        sum = sum + WorldPoints[i];
    }
    // The centre is the mean of the vertices and the radius reaches the farthest one, so the
    // circle encloses the outline and the quick test can rule points out without losing a hit. A 4
    // by 2 rectangle with a corner at the origin gives centre (2, 1) and squared radius 5.
    Center = sum / static_cast<float>(WorldPoints.size());
    SqrRadius = 0;
    for (const auto& p : WorldPoints) SqrRadius = std::max(SqrRadius, (p - Center).SqrMagnitude());
}

void PolygonResponseCollider::OnEnable() {
    mIsApplyWorldPoints = true;
    PolygonResponseMgr::GetInstance().RegisterResponseCollider(this);
}

void PolygonResponseCollider::OnDisable() {
    PolygonResponseMgr::GetInstance().UnregisterResponseCollider(this);
}

void PolygonResponseCollider::Update() {
    Engine::SceneObject* o = GetSceneObject();
    // Watches the object's changed flag, not the camera; after a camera move alone the old
    // projection stays in use.
    if (AutoApply && o->HasChanged()) {
        o->SetHasChanged(false);
        mIsApplyWorldPoints = true;
    }
    if (mIsApplyWorldPoints) {
        mIsApplyWorldPoints = false;
        ApplyWorldPoints();
    }
}

// ---- registry -------------------------------------------------------------------------------

PolygonResponseMgr& PolygonResponseMgr::GetInstance() {
    static PolygonResponseMgr instance;
    return instance;
}

void PolygonResponseMgr::RegisterResponseCollider(PolygonResponseCollider* collider) {
    if (!collider) return;
    // Dead references are dropped first, and a collider already present is not added twice. New
    // ones go to the back, so where areas overlap GetResponseCollider returns the one registered
    // earliest.
    std::erase_if(mPolygonResponseCollider, [](const auto& r) { return !r.Get(); });
    for (const auto& r : mPolygonResponseCollider)
        if (r.Get() == collider) return;
    mPolygonResponseCollider.emplace_back(collider);
}

void PolygonResponseMgr::UnregisterResponseCollider(PolygonResponseCollider* collider) {
    std::erase_if(mPolygonResponseCollider,
                  [collider](const auto& r) { return !r.Get() || r.Get() == collider; });
}

PolygonResponseCollider* PolygonResponseMgr::GetResponseCollider(Engine::Vector2 worldPos) {
    for (std::size_t i = 0; i < mPolygonResponseCollider.size(); ++i) {
        PolygonResponseCollider* c = mPolygonResponseCollider[i].Get();
        if (!c || !c->FastCheckCollision(worldPos)) continue;
        const auto& polygon = c->GetPolygon();
        if (!polygon.empty() && PosInPolygon3(worldPos, polygon)) return c;
    }
    return nullptr;
}

bool PolygonResponseMgr::PosInPolygon(Engine::Vector2 p, const std::vector<Engine::Vector2>& polygon) {
    if (polygon.empty()) return false;
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Engine::Vector2 a = polygon[j], b = polygon[i];
        // Counts the edges to the right of p. The two height tests differ just when the edge spans
        // p.y, which counts a shared vertex once and leaves out level edges, so the divisor is not
        // 0.
        if ((p.y < a.y) != (p.y < b.y) && p.x < b.x + (p.y - b.y) * (a.x - b.x) / (a.y - b.y))
            inside = !inside;
    }
    return inside;
}

bool PolygonResponseMgr::PosInPolygon2(Engine::Vector2 p, const std::vector<Engine::Vector2>& polygon) {
    if (polygon.empty()) return false;
    const std::size_t n = polygon.size();
    bool inside = false;
    for (std::size_t k = 1; k <= n; ++k) {
        const Engine::Vector2 a = polygon[k - 1], b = polygon[k % n];
        // Here an edge includes its upper end and leaves out its lower one, and points on the
        // crossing count as left of it, so answers on the border can differ from the other two
        // tests.
        if (p.y > std::min(a.y, b.y) && p.y <= std::max(a.y, b.y) && a.y != b.y &&
            p.x <= std::max(a.x, b.x) &&
            (std::fabs(a.x - b.x) < 0.001f || p.x <= a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)))
            inside = !inside;
    }
    return inside;
}

bool PolygonResponseMgr::PosInPolygon3(Engine::Vector2 p, const std::vector<Engine::Vector2>& polygon) {
    if (polygon.empty()) return false;
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Engine::Vector2 a = polygon[j], b = polygon[i];
        if (b.y <= p.y && p.y < a.y) {
            // The crossing test multiplied through by a.y - b.y. That factor is positive here and
            // negative in the branch below, which is why the comparison turns round there.
            if ((p.y - b.y) * (a.x - b.x) > (p.x - b.x) * (a.y - b.y)) inside = !inside;
        } else if (a.y <= p.y && p.y < b.y) {
            if ((p.y - b.y) * (a.x - b.x) < (p.x - b.x) * (a.y - b.y)) inside = !inside;
        }
    }
    return inside;
}

}  // namespace Qvn::UI

/*
 * Tests a mesh renderer's bounds, or its object's position without a mesh, against the clip planes
 * of each enabled camera that draws its layer. IsSeen only computes the answer; Refresh also
 * stores it on the renderer. The test is conservative: a box that misses the view volume near an
 * edge or corner may still count as seen.
 */
#include "core/Runtime/Scene/RendererVisibility.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Renderer.hpp"

namespace Qvn {

namespace {

using Engine::Vector3;
using Engine::Vector4;

// Bits of the clip planes a point lies outside of (left, right, bottom, top, near, far).
unsigned Outside(const Vector4& c) {
    // Comparing with w needs no division, so a w of zero is harmless. The clip point (3, 0, 0, 2)
    // gives 2: right of the volume only.
    unsigned bits = 0;
    if (c.x < -c.w) bits |= 1;
    if (c.x > c.w) bits |= 2;
    if (c.y < -c.w) bits |= 4;
    if (c.y > c.w) bits |= 8;
    if (c.z < -c.w) bits |= 16;
    if (c.z > c.w) bits |= 32;
    return bits;
}

}  // namespace

bool RendererVisibility::IsSeen(const Engine::MeshRenderer& renderer) {
    if (!renderer.IsActiveAndEnabled()) return false;
    const Engine::SceneObject* o = renderer.GetSceneObject();
    if (!o) return false;
    std::array<Vector3, 8> corners{};
    size_t count = 1;
    const auto* filter = o->GetComponent<Engine::MeshFilter>();
    if (filter && filter->SharedMesh()) {
        const Engine::Bounds b = filter->SharedMesh()->GetBounds();
        const Vector3 mn = b.Min(), mx = b.Max();
        const auto& toWorld = o->LocalToWorldMatrix();
        // The low three bits of i choose the maximum or minimum per axis: i = 5 takes max x, min
        // y, max z.
        for (size_t i = 0; i < 8; ++i) {
            corners[i] = toWorld.MultiplyPoint3x4(
                {(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z});
        }
        count = 8;
    } else {
        corners[0] = o->Position();
    }
    const auto layerBit = static_cast<std::uint32_t>(1) << (static_cast<unsigned>(o->Layer()) & 31u);
    for (const Engine::Camera* camera : Engine::Camera::AllCameras()) {
        if (!camera->IsActiveAndEnabled()) continue;
        if ((static_cast<std::uint32_t>(camera->CullingMask()) & layerBit) == 0) continue;
        const auto toClip = camera->ProjectionMatrix() * camera->WorldToCameraMatrix();
        // Culled only when every corner lies outside one and the same plane.
        unsigned common = ~0u;
        // Corner masks 2 and 6 leave 2, so this camera culls; masks 1 and 2 leave 0, so the box
        // counts as seen.
        for (size_t i = 0; i < count && common != 0; ++i) {
            const Vector3& p = corners[i];
            common &= Outside(toClip.Multiply({p.x, p.y, p.z, 1}));
        }
        if (common == 0) return true;
    }
    return false;
}

bool RendererVisibility::Refresh(Engine::MeshRenderer& renderer) {
    const bool seen = IsSeen(renderer);
    renderer.SetVisible(seen);
    return seen;
}

}  // namespace Qvn

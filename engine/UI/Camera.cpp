/*
 * Tracks the enabled cameras and converts points between world, viewport and screen space.
 * OnEnable and OnDisable maintain one shared list, which Main searches and AllCameras copies. The
 * conversions rest on PixelRect for the viewport in pixels and on the projection and
 * world-to-camera matrices; none of these is cached, so a call follows the current settings and
 * target size. World to screen goes through the viewport, and the way back unprojects two depths
 * and picks a point on the line through them.
 */
#include "engine/UI/Camera.hpp"

#include <algorithm>

#include "engine/SceneObject.hpp"
#include "engine/UI/Screen.hpp"

namespace Engine {
namespace {
std::vector<Camera*>& EnabledCameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}
}  // namespace

void Camera::OnEnable() { EnabledCameras().push_back(this); }
void Camera::OnDisable() { std::erase(EnabledCameras(), this); }

Camera* Camera::Main() {
    for (Camera* c : EnabledCameras())
        if (c->GetSceneObject() && c->GetSceneObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::AllCameras() { return EnabledCameras(); }

int Camera::TargetWidth() const {
    const RenderTexture* t = TargetTexture();
    return t ? t->Width() : Screen::Width();
}

int Camera::TargetHeight() const {
    const RenderTexture* t = TargetTexture();
    return t ? t->Height() : Screen::Height();
}

// Clamps the edges, not the size, so a rect partly off the target is cut: x from -0.5 to 0.5 on a
// target 800 pixels wide gives 0 to 400.
Rect Camera::PixelRect() const {
    const float w = static_cast<float>(TargetWidth()), h = static_cast<float>(TargetHeight());
    const float x0 = Mathf::Clamp01(m_rect.XMin()), x1 = Mathf::Clamp01(m_rect.XMax());
    const float y0 = Mathf::Clamp01(m_rect.YMin()), y1 = Mathf::Clamp01(m_rect.YMax());
    return Rect::MinMax(x0 * w, y0 * h, x1 * w, y1 * h);
}

int Camera::PixelWidth() const { return static_cast<int>(std::lround(PixelRect().width)); }
int Camera::PixelHeight() const { return static_cast<int>(std::lround(PixelRect().height)); }

float Camera::Aspect() const {
    const Rect r = PixelRect();
    return r.width > 0 && r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::ProjectionMatrix() const {
    const float aspect = Aspect();
    if (m_orthographic) {
        // The size is half the visible height: size 5 with aspect 1.6 shows 16 by 10 units.
        const float h = m_orthographicSize, w = h * aspect;
        return Matrix4x4::Ortho(-w, w, -h, h, m_nearClipPlane, m_farClipPlane);
    }
    return Matrix4x4::Perspective(m_fieldOfView, aspect, m_nearClipPlane, m_farClipPlane);
}

Matrix4x4 Camera::WorldToCameraMatrix() const {
    const SceneObject* o = GetSceneObject();
    if (!o) return Matrix4x4::Identity();
    // Unit scale keeps the object's own scale out of the view.
    const Matrix4x4 camToWorld = Matrix4x4::TRS(o->Position(), o->Rotation(), Vector3::One());
    // The flip is applied after the inverse, so points ahead get a negative z;
    // WorldToViewportPoint negates it again to return a distance.
    return Matrix4x4::Scale({1, 1, -1}) * camToWorld.Inverse();
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    const Vector3 view = WorldToCameraMatrix().MultiplyPoint3x4(world);
    const Vector4 clip = ProjectionMatrix().Multiply({view.x, view.y, view.z, 1});
    // With w at zero the divide is impossible, so the point reads as the view's centre.
    if (clip.w == 0) return {0.5f, 0.5f, -view.z};
    return {(clip.x / clip.w + 1) * 0.5f, (clip.y / clip.w + 1) * 0.5f, -view.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    const Rect r = PixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    const Rect r = PixelRect();
    return {r.width != 0 ? (s.x - r.x) / r.width : 0.0f, r.height != 0 ? (s.y - r.y) / r.height : 0.0f, s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
    const SceneObject* o = GetSceneObject();
    if (!o) return {};
    const Matrix4x4 inv = (ProjectionMatrix() * WorldToCameraMatrix()).Inverse();
    const float nx = v.x * 2 - 1, ny = v.y * 2 - 1;
    const Vector3 nearPoint = inv.MultiplyPoint({nx, ny, -1});
    const Vector3 farPoint = inv.MultiplyPoint({nx, ny, 1});
    const Vector3 dir = farPoint - nearPoint;
    const Vector3 fwd = o->Forward(), eye = o->Position();
    const float along = Vector3::Dot(dir, fwd);
    if (along == 0) return nearPoint;
    // Forward distance is linear in t, so this serves both projections: with planes at 0.3 and
    // 1000, a z of 10 gives t = 9.7 / 999.7.
    const float t = (v.z - Vector3::Dot(nearPoint - eye, fwd)) / along;
    return nearPoint + dir * t;
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Ray Camera::ViewportPointToRay(Vector3 v) const {
    const Vector3 a = ViewportToWorldPoint({v.x, v.y, m_nearClipPlane});
    const Vector3 b = ViewportToWorldPoint({v.x, v.y, m_farClipPlane});
    Vector3 d = (b - a).Normalized();
    // Without a usable direction, as when both points coincide, the ray follows the camera's
    // forward.
    if (d.SqrMagnitude() == 0 && GetSceneObject()) d = GetSceneObject()->Forward();
    return {a, d};
}

Ray Camera::ScreenPointToRay(Vector3 s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

}  // namespace Engine

/*
 * Places root canvases on the screen or in front of a camera, scales them, combines group settings
 * up the hierarchy, tests screen points against rects and lists each canvas's graphics in
 * hierarchy order. UpdateRootCanvases walks the enabled canvases and has each recompute its rect;
 * the setters that affect placement do the same at once. CanvasScaler feeds its result in through
 * SetScaleFactor. Canvases and groups announce changes to the objects below them with NotifyTree.
 * The enabled list and the graphic registry are shared static state without locks.
 */
#include "engine/UI/Canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/CanvasUpdateRegistry.hpp"
#include "engine/UI/Graphic.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

namespace Engine {
namespace {
std::vector<Canvas*>& EnabledCanvases() {
    static std::vector<Canvas*> canvases;
    return canvases;
}

// Writes only what differs, compared exactly, so a canvas already in place causes no transform
// changes when its rect is recomputed.
void SetIfChanged(SceneObject& o, Vector3 worldPosition, Quaternion rotation, Vector3 localScale) {
    if (!o.Position().ExactlyEquals(worldPosition)) o.SetPosition(worldPosition);
    const Quaternion r = o.Rotation();
    if (r.x != rotation.x || r.y != rotation.y || r.z != rotation.z || r.w != rotation.w)
        o.SetRotation(rotation);
    if (!o.LocalScale().ExactlyEquals(localScale)) o.SetLocalScale(localScale);
}
}  // namespace

// ---- canvas --------------------------------------------------------------------------------

void Canvas::OnEnable() {
    // Listed and placed before the notification, so hooks that react to it already find this
    // canvas in AllCanvases with its rect set.
    EnabledCanvases().push_back(this);
    UpdateRootRect();
    if (auto* o = GetSceneObject()) o->NotifyTree(SceneHook::CanvasHierarchyChanged);
}

void Canvas::OnDisable() {
    std::erase(EnabledCanvases(), this);
    if (auto* o = GetSceneObject()) o->NotifyTree(SceneHook::CanvasHierarchyChanged);
}

void Canvas::OnTransformParentChanged() { UpdateRootRect(); }

std::vector<Canvas*> Canvas::AllCanvases() { return EnabledCanvases(); }

void Canvas::SetRenderMode(RenderMode mode) {
    m_renderMode = mode;
    UpdateRootRect();
}

float Canvas::ScaleFactor() const {
    const Canvas* root = RootCanvas();
    return root && root != this ? root->m_scaleFactor : m_scaleFactor;
}

void Canvas::SetScaleFactor(float factor) {
    // Zero or negative factors would make the canvas rect infinite.
    if (!(factor > 0) || !std::isfinite(factor)) return;
    // CanvasScaler::Handle may pass the same factor again and again; stopping here spares the rect
    // update.
    if (factor == m_scaleFactor) return;
    m_scaleFactor = factor;
    UpdateRootRect();
}

Camera* Canvas::WorldCamera() const { return m_worldCamera.Get(); }

void Canvas::SetWorldCamera(Camera* camera) {
    m_worldCamera = camera;
    UpdateRootRect();
}

void Canvas::SetPlaneDistance(float d) {
    m_planeDistance = d;
    UpdateRootRect();
}

// Disabled canvases among the ancestors do not count, so a nested canvas becomes a root when those
// above it are disabled.
bool Canvas::IsRootCanvas() const {
    const SceneObject* o = GetSceneObject();
    if (!o) return true;
    for (const SceneObject* p = o->Parent(); p; p = p->Parent())
        for (auto* c : p->GetComponents<Canvas>())
            if (c->Enabled()) return false;
    return true;
}

// The walk goes on to the top of the hierarchy, so the last enabled canvas found, the outermost,
// wins. The result is never null: without one above, it is this canvas.
Canvas* Canvas::RootCanvas() const {
    const Canvas* root = this;
    const SceneObject* o = GetSceneObject();
    for (const SceneObject* p = o ? o->Parent() : nullptr; p; p = p->Parent())
        for (auto* c : p->GetComponents<Canvas>())
            if (c->Enabled()) {
                root = c;
                // Leaves only the component loop; the walk over the parents continues.
                break;
            }
    return const_cast<Canvas*>(root);
}

// A nested canvas follows its root's order unless it overrides sorting; a root uses its own either
// way.
int Canvas::EffectiveSortingOrder() const {
    if (m_overrideSorting || IsRootCanvas()) return m_sortingOrder;
    return RootCanvas()->m_sortingOrder;
}

Canvas::RenderMode Canvas::EffectiveRenderMode() const { return RootCanvas()->m_renderMode; }

// Null for an overlay is a meaningful answer: RectTransformUtility takes a null camera to mean
// that world x and y are screen pixels. In world space the main camera steps in when none is set,
// and that too can be null.
Camera* Canvas::EventCamera() const {
    const Canvas* root = RootCanvas();
    switch (root->m_renderMode) {
        case RenderMode::ScreenSpaceOverlay:
            return nullptr;
        case RenderMode::ScreenSpaceCamera:
            return root->WorldCamera();
        case RenderMode::WorldSpace:
            return root->WorldCamera() ? root->WorldCamera() : Camera::Main();
    }
    return nullptr;
}

void Canvas::UpdateRootRect() {
    SceneObject* o = GetSceneObject();
    RectTransform* rt = GetRectTransform();
    // Nested and world-space canvases keep the placement they were given; only screen-space roots
    // are driven.
    if (!o || !rt || !IsRootCanvas() || m_renderMode == RenderMode::WorldSpace) return;
    Camera* camera = m_renderMode == RenderMode::ScreenSpaceCamera ? WorldCamera() : nullptr;
    const float w = camera ? camera->PixelRect().width : static_cast<float>(Screen::Width());
    const float h = camera ? camera->PixelRect().height : static_cast<float>(Screen::Height());
    const float s = m_scaleFactor;
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0.5f, 0.5f});
    // Size is divided by the factor and the object scaled by it, so the canvas still fills the
    // target: 1920 x 1080 at factor 2 gives a 960 x 540 rect at scale 2, centred on (960, 540).
    rt->SetSizeDelta({w / s, h / s});
    rt->SetDriven(this, DrivenTransformProperties::AnchoredPositionX |
                            DrivenTransformProperties::AnchoredPositionY |
                            DrivenTransformProperties::SizeDeltaX | DrivenTransformProperties::SizeDeltaY);
    if (!camera) {
        SetIfChanged(*o, {w / 2, h / 2, 0}, Quaternion::Identity(), {s, s, s});
        return;
    }
    const SceneObject* co = camera->GetSceneObject();
    // The height is a divisor below, so an empty viewport leaves the position and scale as they
    // were; the rect's size is already written by then.
    if (!co || h <= 0) return;
    const float d = m_planeDistance;
    // World height visible at the plane distance; for an orthographic camera the distance does not
    // matter.
    const float worldHeight = camera->Orthographic()
                                  ? 2 * camera->OrthographicSize()
                                  : 2 * d * std::tan(camera->FieldOfView() * Mathf::Deg2Rad / 2);
    // World units per canvas unit. With orthographic size 5, 1080 pixels and factor 2, k is 10 * 2
    // / 1080, and the 540 unit high rect spans 10 world units, the full view.
    const float k = worldHeight * s / h;
    SetIfChanged(*o, co->Position() + co->Forward() * d, co->Rotation(), {k, k, k});
}

void Canvas::UpdateRootCanvases() {
    // The walk is over a snapshot (a rect change may enable or disable canvases), taken into
    // a kept buffer so that steady frames allocate nothing. A nested call (from a hook the
    // walk sets off) takes its own.
    static std::vector<Canvas*> kept;
    static bool keptInUse = false;
    std::vector<Canvas*> own;
    const bool outermost = !keptInUse;
    std::vector<Canvas*>& canvases = outermost ? kept : own;
    canvases.assign(EnabledCanvases().begin(), EnabledCanvases().end());
    // Runs on every way out, an exception included. Only the outermost call lowers the flag: a
    // nested one doing so would let a further call overwrite the buffer still being walked.
    struct Release {
        std::vector<Canvas*>& list;
        bool outermost;
        ~Release() {
            list.clear();
            if (outermost) keptInUse = false;
        }
    } release{canvases, outermost};
    keptInUse = true;
    // An earlier step may have disabled a canvas in the snapshot, so each pointer is looked up in
    // the live list before it is used.
    for (Canvas* c : canvases)
        if (std::find(EnabledCanvases().begin(), EnabledCanvases().end(), c) != EnabledCanvases().end())
            c->UpdateRootRect();
}

void Canvas::ForceUpdateCanvases() { CanvasUpdateRegistry::PerformUpdate(); }

// ---- scaler --------------------------------------------------------------------------------

float CanvasScaler::ComputeScaleFactor(Vector2 screen) const {
    if (m_scaleMode == ScaleMode::ConstantPixelSize) return m_scaleFactor;
    const float rx = screen.x / m_referenceResolution.x, ry = screen.y / m_referenceResolution.y;
    // Also catches NaN; the logarithms below need positive ratios.
    if (!(rx > 0) || !(ry > 0)) return 1;
    switch (m_screenMatchMode) {
        case ScreenMatchMode::MatchWidthOrHeight:
            // Blends in log space so that doubling and halving cancel out: ratios 2 and 0.5 at
            // match 0.5 give 1, where a plain average would give 1.25.
            return std::pow(2.0f, Mathf::LerpUnclamped(std::log2(rx), std::log2(ry), m_matchWidthOrHeight));
        case ScreenMatchMode::Expand:
            // The smaller ratio keeps the whole reference area in view: 1600 x 600 against 800 x
            // 600 gives factor 1 and a 1600 x 600 canvas. Shrink would take 2, giving 800 x 300,
            // never larger than the reference on either axis.
            return std::min(rx, ry);
        case ScreenMatchMode::Shrink:
            return std::max(rx, ry);
    }
    return 1;
}

void CanvasScaler::Handle() {
    Canvas* canvas = GetComponent<Canvas>();
    if (!canvas || !canvas->IsRootCanvas() || canvas->GetRenderMode() == Canvas::RenderMode::WorldSpace)
        return;
    Vector2 screen{static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
    // A camera canvas fills the camera's viewport, which may be smaller than the screen or lie in
    // a texture, so the scale is computed from that.
    if (canvas->GetRenderMode() == Canvas::RenderMode::ScreenSpaceCamera && canvas->WorldCamera())
        screen = canvas->WorldCamera()->PixelRect().Size();
    canvas->SetScaleFactor(ComputeScaleFactor(screen));
    canvas->SetReferencePixelsPerUnit(m_referencePixelsPerUnit);
}

// Puts fixed values back, since the canvas would otherwise keep the last computed factor with no
// scaler to update it.
void CanvasScaler::OnDisable() {
    if (Canvas* canvas = GetComponent<Canvas>()) {
        canvas->SetScaleFactor(1);
        canvas->SetReferencePixelsPerUnit(100);
    }
}

// ---- groups --------------------------------------------------------------------------------

void CanvasGroup::Changed() {
    if (auto* o = GetSceneObject()) o->NotifyTree(SceneHook::CanvasGroupChanged);
}

void CanvasGroup::SetAlpha(float a) {
    // Clamped before the comparison, so setting 1.5 on a group already at 1 notifies nobody.
    a = Mathf::Clamp01(a);
    if (a == m_alpha) return;
    m_alpha = a;
    Changed();
}

void CanvasGroup::SetInteractable(bool v) {
    if (v == m_interactable) return;
    m_interactable = v;
    Changed();
}

void CanvasGroup::SetBlocksRaycasts(bool v) {
    if (v == m_blocksRaycasts) return;
    m_blocksRaycasts = v;
    Changed();
}

void CanvasGroup::SetIgnoreParentGroups(bool v) {
    if (v == m_ignoreParentGroups) return;
    m_ignoreParentGroups = v;
    Changed();
}

namespace {
// Visits the active groups from the object itself upwards. An inactive group is skipped together
// with its ignore flag.
template <class Fn>
void ForEachGroup(const SceneObject& object, Fn&& fn) {
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        bool stop = false;
        for (auto* g : o->GetComponents<CanvasGroup>()) {
            if (!g->IsActiveAndEnabled()) continue;
            fn(*g);
            // A group that ignores its parents still counts itself, as do the others on the same
            // object; the walk ends only after all of them.
            stop = stop || g->IgnoreParentGroups();
        }
        if (stop) return;
    }
}
}  // namespace

// Alphas multiply: 0.5 inside 0.5 gives 0.25, and an object under no group gets 1.
float CanvasGroup::GroupAlpha(const SceneObject& object) {
    float a = 1;
    ForEachGroup(object, [&](const CanvasGroup& g) { a *= g.Alpha(); });
    return a;
}

// One group that is not interactable is enough to switch off everything below it, up to a group
// that ignores its parents.
bool CanvasGroup::GroupInteractable(const SceneObject& object) {
    bool v = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { v = v && g.Interactable(); });
    return v;
}

bool CanvasGroup::GroupBlocksRaycasts(const SceneObject& object) {
    bool v = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { v = v && g.BlocksRaycasts(); });
    return v;
}

// ---- screen points -------------------------------------------------------------------------

Ray RectTransformUtility::ScreenPointToRay(const Camera* camera, Vector2 p) {
    if (camera) return camera->ScreenPointToRay({p.x, p.y, 0});
    // Overlay canvases are placed at z = 0 with one world unit per pixel, so the ray starts 100
    // units before them and runs straight along +Z.
    return {{p.x, p.y, -100}, {0, 0, 1}};
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, Vector3 world) {
    if (!camera) return {world.x, world.y};
    const Vector3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y};
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                              const Camera* camera, Vector3& world) {
    world = {};
    const SceneObject* o = rect.GetSceneObject();
    if (!o) return false;
    const Ray ray = ScreenPointToRay(camera, screenPoint);
    // The plane has no bounds: a point outside the rect also succeeds, so use
    // RectangleContainsScreenPoint to test for a hit.
    const Plane plane = Plane::FromNormalAndPoint(o->Rotation() * Vector3::Back(), o->Position());
    float enter = 0;
    if (!plane.Raycast(ray, enter)) return false;
    world = ray.GetPoint(enter);
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                              const Camera* camera, Vector2& local) {
    local = {};
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
    // The object cannot be null here, as the call above fails without one.
    const Vector3 l = rect.GetSceneObject()->InverseTransformPoint(world);
    local = {l.x, l.y};
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint,
                                                        const Camera* camera) {
    return RectangleContainsRay(rect, ScreenPointToRay(camera, screenPoint));
}

bool RectTransformUtility::RectangleContainsRay(const RectTransform& rect, const Ray& ray) {
    const SceneObject* o = rect.GetSceneObject();
    if (!o) return false;
    // In local space the rect lies on z = 0; an affine map keeps the ray's parameter, so the
    // hit is in front of the origin exactly when it is in world space.
    const Matrix4x4& inv = o->WorldToLocalMatrix();
    const Vector3 origin = inv.MultiplyPoint3x4(ray.origin);
    const Vector3 dir = inv.MultiplyVector(ray.direction);
    // A ray parallel to the rect never meets it, and the negated test rejects NaN as well.
    if (!(std::fabs(dir.z) > 1e-12f)) return false;
    // Solves origin.z + t * dir.z = 0: from z = -100 with a direction of 1, t is 100.
    const float t = -origin.z / dir.z;
    if (!(t > 0) || !std::isfinite(t)) return false;
    return rect.GetRect().Contains({origin.x + dir.x * t, origin.y + dir.y * t});
}

// ---- graphic registry ----------------------------------------------------------------------

namespace {
// The members are the truth and the ordered list a cache made from them, valid while dirty is
// false and the sibling version matches. It can be shorter than the members, since graphics on
// inactive objects are left out. Keys are component pointers so that Reorder can look up
// components without a cast.
struct CanvasGraphics {
    std::vector<Graphic*> ordered;
    std::unordered_map<const Component*, Graphic*> members;
    bool dirty = false;
    std::uint64_t siblingVersion = 0;
};

std::unordered_map<const Canvas*, CanvasGraphics>& Registry() {
    static std::unordered_map<const Canvas*, CanvasGraphics> r;
    return r;
}

// Rebuilds the order by one walk below the canvas: graphics in hierarchy order, several on
// one object in component order.
void Reorder(const Canvas& canvas, CanvasGraphics& entry) {
    entry.ordered.clear();
    entry.dirty = false;
    entry.siblingVersion = SceneObject::SiblingOrderVersion();
    SceneObject* top = canvas.GetSceneObject();
    if (!top || entry.members.empty()) return;
    std::vector<const SceneObject*> stack{top};
    // Stops as soon as every member is found, which spares the rest of the hierarchy.
    while (!stack.empty() && entry.ordered.size() < entry.members.size()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        // Skips the whole subtree; its graphics stay members and return to the list at a later
        // rebuild.
        if (!o->ActiveInHierarchy()) continue;
        for (const auto& c : o->Components())
            if (auto it = entry.members.find(c.get()); it != entry.members.end())
                entry.ordered.push_back(it->second);
        const auto& children = o->Children();
        // Pushed in reverse so the first child is popped first: for children A and B, A and
        // everything below it come before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
    }
}
}  // namespace

void GraphicRegistry::RegisterGraphicForCanvas(Canvas* canvas, Graphic* graphic) {
    if (!canvas || !graphic) return;
    auto& entry = Registry()[canvas];
    // Registering the same graphic twice changes nothing and forces no rebuild.
    if (entry.members.emplace(graphic, graphic).second) entry.dirty = true;
}

void GraphicRegistry::UnregisterGraphicForCanvas(Canvas* canvas, Graphic* graphic) {
    auto& all = Registry();
    auto it = all.find(canvas);
    if (it == all.end()) return;
    if (it->second.members.erase(graphic) == 0) return;
    // Removal keeps the others in order, so the list need not be marked dirty.
    std::erase(it->second.ordered, graphic);
    // Drops the entry with its last graphic, so the registry holds no empty canvases.
    if (it->second.members.empty()) all.erase(it);
}

// The reference points into the registry: a later registration, removal or rebuild can change the
// list or end its life, so copy it before doing anything that may cause one.
const std::vector<Graphic*>& GraphicRegistry::GetGraphicsForCanvas(const Canvas* canvas) {
    static const std::vector<Graphic*> none;
    auto& all = Registry();
    auto it = all.find(canvas);
    if (it == all.end()) return none;
    // Reordering siblings registers nothing, so the version check is what notices it.
    if (it->second.dirty || it->second.siblingVersion != SceneObject::SiblingOrderVersion())
        Reorder(*canvas, it->second);
    return it->second.ordered;
}

}  // namespace Engine

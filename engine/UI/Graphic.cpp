/*
 * Turns dirty marks on UI graphics into meshes, materials and textures held by a canvas renderer,
 * and decides whether a screen point may hit a graphic. Setters, layout changes and hierarchy
 * changes set marks and queue the graphic; Rebuild later consumes the marks in the PreRender step.
 * Each graphic also keeps one registered canvas, which doubles as the quick answer to canvas
 * lookups, so it must be refreshed whenever activity, parents or canvases change. Geometry passes
 * through a single vertex helper shared by all graphics before it is copied out. Masks take part
 * here only as raycast filters.
 */
#include "engine/UI/Graphic.hpp"

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Engine {

// ---- canvas renderer -----------------------------------------------------------------------

CanvasRenderer::CanvasRenderer(const CanvasRenderer& other)
    : Component(other), m_material(other.m_material), m_texture(other.m_texture), m_color(other.m_color) {}

// Material, colour and cull flag survive; only the mesh and the texture reference go.
void CanvasRenderer::Clear() {
    m_mesh.Clear();
    m_texture.reset();
}

// Alphas multiply: a renderer alpha of 0.5 under a group alpha of 0.5 gives 0.25. Without a scene
// object the group factor is 1.
float CanvasRenderer::GetInheritedAlpha() const {
    const SceneObject* o = GetSceneObject();
    return m_color.a * (o ? CanvasGroup::GroupAlpha(*o) : 1.0f);
}

// ---- graphic -------------------------------------------------------------------------------

Graphic::Graphic(const Graphic& other)
    : Component(other),
      m_color(other.m_color),
      m_raycastTarget(other.m_raycastTarget),
      m_material(other.m_material) {}

// Both registries were handed a raw pointer to this graphic, so they must drop it before the
// memory goes away.
Graphic::~Graphic() {
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    if (m_registeredCanvas) GraphicRegistry::UnregisterGraphicForCanvas(m_registeredCanvas, this);
}

void Graphic::CacheCanvas() {
    Canvas* canvas = nullptr;
    if (IsActiveAndEnabled()) {
        // GetCanvas returns the registered canvas when there is one, so the member is emptied to
        // force a real walk, then restored so the comparison below still sees the old
        // registration. An inactive graphic skips the walk and ends up with no canvas.
        Canvas* registered = m_registeredCanvas;
        m_registeredCanvas = nullptr;  // GetCanvas walks the parents again
        canvas = GetCanvas();
        m_registeredCanvas = registered;
    }
    if (canvas == m_registeredCanvas) return;
    if (m_registeredCanvas) GraphicRegistry::UnregisterGraphicForCanvas(m_registeredCanvas, this);
    m_registeredCanvas = canvas;
    if (canvas) GraphicRegistry::RegisterGraphicForCanvas(canvas, this);
}

void Graphic::OnTransformParentChanged() {
    CacheCanvas();
    SetAllDirty();
}

void Graphic::OnCanvasHierarchyChanged() {
    CacheCanvas();
    SetAllDirty();
}

// The colour is baked into the vertices by OnPopulateMesh, so the mesh must be rebuilt but the
// material need not be.
void Graphic::SetColor(Color c) {
    if (c == m_color) return;
    m_color = c;
    SetVerticesDirty();
}

std::shared_ptr<Material> Graphic::GetMaterial() const { return m_material ? m_material : DefaultMaterial(); }

void Graphic::SetMaterial(std::shared_ptr<Material> m) {
    if (m == m_material) return;
    m_material = std::move(m);
    SetMaterialDirty();
}

std::shared_ptr<Material> Graphic::MaterialForRendering() const {
    std::shared_ptr<Material> m = GetMaterial();
    const SceneObject* o = GetSceneObject();
    if (!o) return m;
    // Modifiers chain in component order: each one receives the material the previous one
    // returned.
    for (const auto& c : o->Components())
        if (auto* mod = dynamic_cast<IMaterialModifier*>(c.get()); mod && c->IsActiveAndEnabled())
            m = mod->GetModifiedMaterial(m);
    return m;
}

const std::shared_ptr<Object>& Graphic::WhiteTexture() {
    // Built once on first use and then shared; the 16 colours fill the 4 by 4 texels.
    static const std::shared_ptr<Object> white = [] {
        auto t = std::make_shared<Texture2D>("UnityWhite", 4, 4);
        t->SetPixels32(std::vector<Color32>(16, Color32{255, 255, 255, 255}));
        return std::static_pointer_cast<Object>(t);
    }();
    return white;
}

std::shared_ptr<Object> Graphic::MainTexture() const {
    const auto m = GetMaterial();
    if (m)
        if (auto t = m->MainTexture()) return t;
    return WhiteTexture();
}

CanvasRenderer* Graphic::GetCanvasRenderer() {
    // The cached renderer counts only while it sits on the same object as this graphic. Otherwise
    // one is looked up, and added if the object has none, so this call can change the component
    // list.
    if (CanvasRenderer* cached = m_canvasRenderer.Get();
        cached && cached->GetSceneObject() == GetSceneObject())
        return cached;
    SceneObject* o = GetSceneObject();
    if (!o) return nullptr;
    CanvasRenderer* cr = o->GetComponent<CanvasRenderer>();
    if (!cr) cr = o->AddComponent<CanvasRenderer>();
    m_canvasRenderer = cr;
    return cr;
}

Canvas* Graphic::GetCanvas() const {
    // While registered, the registry's canvas is the nearest active one (kept on every
    // enable, parent and canvas change).
    if (m_registeredCanvas && IsActiveAndEnabled()) return m_registeredCanvas;
    const SceneObject* o = GetSceneObject();
    if (!o) return nullptr;
    // The walk starts at the graphic's own object, so a canvas there wins over those of its
    // parents; inactive canvases are passed over.
    for (const SceneObject* p = o; p; p = p->Parent())
        for (auto* c : p->GetComponents<Canvas>())
            if (c->IsActiveAndEnabled()) return c;
    return nullptr;
}

Rect Graphic::GetPixelAdjustedRect() const {
    const RectTransform* rt = GetRectTransform();
    return rt ? rt->GetRect() : Rect{};
}

// The weak pointer goes along with the raw one so that queueing does not keep the graphic alive.
// Inactive graphics are not queued; OnEnable marks everything again.
void Graphic::Queue() {
    if (!IsActiveAndEnabled()) return;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this, std::weak_ptr<void>(weak_from_this()));
}

void Graphic::SetAllDirty() {
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}

void Graphic::SetLayoutDirty() {
    if (!IsActiveAndEnabled()) return;
    LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
    m_onLayoutDirty.RaiseGuarded();
}

// The mark is set before the activity check, so it is remembered even when nothing is queued.
// Callbacks run after queueing.
void Graphic::SetVerticesDirty() {
    m_vertsDirty = true;
    if (!IsActiveAndEnabled()) return;
    Queue();
    m_onVerticesDirty.RaiseGuarded();
}

void Graphic::SetMaterialDirty() {
    m_materialDirty = true;
    if (!IsActiveAndEnabled()) return;
    Queue();
    m_onMaterialDirty.RaiseGuarded();
}

void Graphic::Rebuild(CanvasUpdate executing) {
    if (executing != CanvasUpdate::PreRender || IsDestroyed()) return;
    // Each mark is cleared before its update runs, so a mark set again during the update is kept
    // instead of being wiped afterwards.
    if (m_vertsDirty) {
        m_vertsDirty = false;
        UpdateGeometry();
    }
    if (m_materialDirty) {
        m_materialDirty = false;
        UpdateMaterial();
    }
}

// Sets both marks first, so geometry and material are redone even when clean, without waiting for
// the queue.
void Graphic::ForceRebuild() {
    m_vertsDirty = true;
    m_materialDirty = true;
    Rebuild(CanvasUpdate::PreRender);
}

// The contents last only until the next geometry update clears them, so results must be copied out
// before another graphic is rebuilt.
VertexHelper& Graphic::SharedVertexHelper() {
    static VertexHelper vh;
    return vh;
}

void Graphic::UpdateGeometry() {
    CanvasRenderer* cr = GetCanvasRenderer();
    SceneObject* o = GetSceneObject();
    if (!cr || !o) return;
    VertexHelper& vh = SharedVertexHelper();
    vh.Clear();
    const Rect r = GetPixelAdjustedRect();
    // A negative side skips the graphic's own vertices, yet the modifiers still run, starting from
    // an empty helper. A zero side is let through.
    if (r.width >= 0 && r.height >= 0) OnPopulateMesh(vh);
    ApplyMeshModifiers(vh);
    // When FillMesh returns false, the renderer keeps the mesh it already had.
    if (vh.FillMesh(m_workerMesh)) cr->SetMesh(m_workerMesh);
}

void Graphic::ApplyMeshModifiers(VertexHelper& vh) {
    SceneObject* o = GetSceneObject();
    if (!o) return;
    // This is a copy of the list, so a modifier that adds or removes components does not disturb
    // the loop.
    auto comps = o->Components();
    for (const auto& c : comps)
        if (auto* mod = dynamic_cast<IMeshModifier*>(c.get()); mod && c->IsActiveAndEnabled())
            mod->ModifyMesh(vh);
}

void Graphic::UpdateMaterial() {
    CanvasRenderer* cr = GetCanvasRenderer();
    if (!cr) return;
    cr->SetMaterial(MaterialForRendering());
    cr->SetTexture(MainTexture());
}

// Corners run bottom left, top left, top right, bottom right. A rect at (-50, -25) sized 100 by 50
// gives (-50, -25), (-50, 25), (50, 25), (50, -25). The clear makes the fixed indices 0 to 3
// valid.
void Graphic::OnPopulateMesh(VertexHelper& vh) {
    const Rect r = GetPixelAdjustedRect();
    const Color32 c = Color32::From(m_color);
    vh.Clear();
    vh.AddVert({r.x, r.y, 0}, c, {0, 0, 0, 0});
    vh.AddVert({r.x, r.y + r.height, 0}, c, {0, 1, 0, 0});
    vh.AddVert({r.x + r.width, r.y + r.height, 0}, c, {1, 1, 0, 0});
    vh.AddVert({r.x + r.width, r.y, 0}, c, {1, 0, 0, 0});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

void Graphic::OnEnable() {
    GetCanvasRenderer();
    CacheCanvas();
    SetAllDirty();
}

// The renderer is looked up directly, because GetCanvasRenderer could add one during disabling.
// Layout is marked through LayoutRebuilder since SetLayoutDirty ignores inactive graphics. Both
// marks are set because the cleared renderer needs refilling later.
void Graphic::OnDisable() {
    if (auto* o = GetSceneObject())
        if (auto* cr = o->GetComponent<CanvasRenderer>()) cr->Clear();
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    CacheCanvas();
    LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
    m_vertsDirty = m_materialDirty = true;
}

void Graphic::OnRectTransformDimensionsChange() {
    if (!IsActiveAndEnabled()) return;
    // During a layout pass the size change is the result of layout, so marking layout again would
    // request the work just being done.
    if (CanvasUpdateRegistry::IsRebuildingLayout()) {
        SetVerticesDirty();
    } else {
        SetVerticesDirty();
        SetLayoutDirty();
    }
}

// Walks from the graphic to the root and returns true unless a canvas group or filter refuses on
// the way.
bool Graphic::Raycast(Vector2 screenPoint, const Camera* eventCamera) {
    if (!IsActiveAndEnabled()) return false;
    bool groupsDone = false;
    for (SceneObject* o = GetSceneObject(); o; o = o->Parent()) {
        bool stop = false;
        const auto& comps = o->Components();
        for (std::size_t k = 0; k < comps.size(); ++k) {
            Component* c = comps[k].get();
            if (c->Destroyed()) continue;
            // The stop takes effect after the inner loop, so the remaining components on the
            // canvas's own object are still asked.
            if (auto* canvas = dynamic_cast<Canvas*>(c);
                canvas && canvas->IsActiveAndEnabled() && canvas->OverrideSorting())
                stop = true;
            if (auto* group = dynamic_cast<CanvasGroup*>(c); group && !groupsDone) {
                if (!group->IsActiveAndEnabled()) continue;
                if (!group->BlocksRaycasts()) return false;
                // From here on, groups no longer count, but filters still do. If a group that
                // ignores its parents sits under one that does not block raycasts, the outer group
                // is never consulted and the graphic can still be hit.
                if (group->IgnoreParentGroups()) groupsDone = true;
                continue;
            }
            auto* filter = dynamic_cast<ICanvasRaycastFilter*>(c);
            if (!filter || !c->IsActiveAndEnabled()) continue;
            if (!filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
        }
        if (stop) break;
    }
    return true;
}

// ---- masks ---------------------------------------------------------------------------------

bool RectMask2D::IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) {
    // No enabled check is needed for Graphic::Raycast, which skips inactive filters before asking;
    // without a rect transform the point passes.
    const RectTransform* rt = GetRectTransform();
    return !rt || RectTransformUtility::RectangleContainsScreenPoint(*rt, screenPoint, eventCamera);
}

Graphic* Mask::GetGraphic() const { return GetComponent<Graphic>(); }

bool Mask::MaskEnabled() const { return IsActiveAndEnabled() && GetGraphic() != nullptr; }

bool Mask::IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) {
    // A mask that is inactive or has no graphic masks nothing, so it must not refuse hits either.
    if (!MaskEnabled()) return true;
    const RectTransform* rt = GetRectTransform();
    return !rt || RectTransformUtility::RectangleContainsScreenPoint(*rt, screenPoint, eventCamera);
}

}  // namespace Engine

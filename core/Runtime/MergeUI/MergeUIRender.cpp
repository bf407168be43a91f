/*
 * Draws many graphics as one combined mesh, rebuilt only when flagged. A graphic queues itself in
 * a render's pending lists when it starts, and marks the render dirty when its geometry, pose or
 * enabled state changes. The render's LateUpdate first sorts pending entries into the ordered
 * lists, then combines the meshes through copies of those lists. Graphics and their mesh sides sit
 * in parallel vectors, so an insertion or removal has to touch both at the same index. The mesh
 * sides are raw pointers, which is why destroyed graphics are dropped before those pointers are
 * followed.
 */
#include "core/Runtime/MergeUI/MergeUIRender.hpp"

#include <algorithm>

#include "engine/Log.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn::MergeUI {

namespace {

// Removes the first match only; a value that is not in the list is no error.
template <class T>
void EraseFirst(std::vector<T>& list, const T& value) {
    if (auto it = std::find(list.begin(), list.end(), value); it != list.end()) list.erase(it);
}

bool Listed(const std::vector<Engine::Ref<Engine::Graphic>>& list, const Engine::Graphic* g) {
    return std::any_of(list.begin(), list.end(), [g](const auto& r) { return r.Get() == g; });
}

// Finds the merging side of a graphic by scanning the components of its scene object. The first
// one that implements IMergeMesh and is not destroyed wins; a null graphic, or one without an
// object, gives null.
IMergeMesh* MergeMeshOf(const Engine::Graphic* g) {
    const Engine::SceneObject* o = g ? g->GetSceneObject() : nullptr;
    if (!o) return nullptr;
    for (const auto& c : o->Components())
        if (auto* m = dynamic_cast<IMergeMesh*>(c.get()); m && !c->Destroyed()) return m;
    return nullptr;
}

}  // namespace

// ---- render --------------------------------------------------------------------------------

// A copy is a new render for the copied branch: its graphics register when they start.
MergeUIRender::MergeUIRender(const MergeUIRender& other)
    : Component(other), m_material(other.m_material), CustomSortingOrder(other.CustomSortingOrder) {}

int MergeUIRender::SortByPath(const IMergeMesh* left, const IMergeMesh* right) {
    return left->Path().compare(right->Path());
}

void MergeUIRender::RegisterGraphic(Engine::Graphic* graphic, IMergeMesh* mergeMesh) {
    if (!graphic || !mergeMesh) return;
    // A graphic already ordered or pending is not queued again, as it would be drawn twice; it
    // only marks the render dirty. New ones wait in the pending lists until LateUpdate, so their
    // key need not be set yet.
    if (!Listed(Graphics, graphic) && !Listed(tempGraphics, graphic)) {
        tempGraphics.emplace_back(graphic);
        tempMergeMeshes.push_back(mergeMesh);
        m_orderDirty = true;
    }
    MarkDirty();
}

void MergeUIRender::UnRegisterGraphic(Engine::Graphic* graphic, IMergeMesh* mergeMesh) {
    EraseFirst(Graphics, Engine::Ref<Engine::Graphic>(graphic));
    EraseFirst(m_MergeMeshesList, mergeMesh);
    // Also from the pending lists and the merge's copies, so that the graphic is not drawn
    // here any more (it may have moved to another render).
    for (std::size_t i = 0; i < tempGraphics.size(); ++i)
        if (tempGraphics[i].Get() == graphic) {
            tempGraphics.erase(tempGraphics.begin() + static_cast<std::ptrdiff_t>(i));
            tempMergeMeshes.erase(tempMergeMeshes.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    CopyLists();
    MarkDirty();
}

void MergeUIRender::CopyLists() {
    m_Graphics = Graphics;
    m_MergeMeshes = m_MergeMeshesList;
}

void MergeUIRender::DropDestroyed() {
    bool dropped = false;
    // Entries are matched by index, which only works while both lists have the same length.
    // Walking backwards keeps an erase from shifting the indices still to be visited. The mesh
    // pointer of a destroyed graphic dangles, so it is erased without being followed.
    if (Graphics.size() == m_MergeMeshesList.size())
        for (std::size_t i = Graphics.size(); i-- > 0;)
            if (!Graphics[i].Get()) {
                Graphics.erase(Graphics.begin() + static_cast<std::ptrdiff_t>(i));
                m_MergeMeshesList.erase(m_MergeMeshesList.begin() + static_cast<std::ptrdiff_t>(i));
                dropped = true;
            }
    if (tempGraphics.size() == tempMergeMeshes.size())
        for (std::size_t i = tempGraphics.size(); i-- > 0;)
            if (!tempGraphics[i].Get()) {
                tempGraphics.erase(tempGraphics.begin() + static_cast<std::ptrdiff_t>(i));
                tempMergeMeshes.erase(tempMergeMeshes.begin() + static_cast<std::ptrdiff_t>(i));
            }
    // The copies may still hold a dead entry when the ordered lists lost none in this call, so
    // they are checked on their own.
    bool stale = m_Graphics.size() != Graphics.size();
    for (std::size_t i = 0; !stale && i < m_Graphics.size(); ++i) stale = !m_Graphics[i].Get();
    if (dropped || stale) CopyLists();
}

void MergeUIRender::OnEnable() {
    MarkDirty();
    m_transform = GetSceneObject();
}

void MergeUIRender::Start() {
    // The listed graphics' mesh sides; a listed entry without one cannot merge.
    m_MergeMeshesList.clear();
    // Filling this list and the mesh list in one loop makes them parallel from the start. Entries
    // that graphics have already queued stay pending for LateUpdate.
    std::vector<Engine::Ref<Engine::Graphic>> kept;
    for (const auto& g : Graphics)
        if (IMergeMesh* m = MergeMeshOf(g.Get())) {
            kept.push_back(g);
            m_MergeMeshesList.push_back(m);
        }
    Graphics = std::move(kept);
    CopyLists();
    // The renderer, filter and mesh are set up once and kept while the renderer lives.
    if (!m_meshRender.Get()) {
        Engine::SceneObject* o = GetSceneObject();
        auto* renderer = ExtentionMethods::GetOrAddComponent<Engine::MeshRenderer>(o);
        renderer->SetSharedMaterial(m_material);
        m_meshRender = renderer;
        m_meshFilter = ExtentionMethods::GetOrAddComponent<Engine::MeshFilter>(o);
        m_mesh = std::make_shared<Engine::Mesh>("MergeUIRender");
        m_mesh->SetIndexFormat(Engine::IndexFormat::UInt16);
        m_mesh->MarkDynamic();
    }
    if (!emptyMesh) emptyMesh = std::make_shared<Engine::Mesh>("MergeUIEmpty");
}

void MergeUIRender::LateUpdate() {
    // Sorting comes first because it refreshes the copies that the combine reads. However often
    // the render was marked dirty before this point, the frame costs one combine.
    if (m_orderDirty) {
        ReSortingOrder();
        m_orderDirty = false;
    }
    if (m_dirty) {
        OnCombineMesh();
        m_dirty = false;
    }
}

void MergeUIRender::ReSortingOrder() {
    if (Graphics.size() != m_MergeMeshesList.size() || tempGraphics.size() != tempMergeMeshes.size()) {
        Engine::Log::Error("[MergeUIRender] components count is not correct");
        return;
    }
    // Has to run before the search below, which reads keys through the mesh pointers.
    DropDestroyed();
    if (tempGraphics.empty()) return;
    for (std::size_t p = 0; p < tempGraphics.size(); ++p) {
        IMergeMesh* mesh = tempMergeMeshes[p];
        // Just after the last key that is less than or equal: equal keys keep registration order.
        const auto at =
            std::upper_bound(m_MergeMeshesList.begin(), m_MergeMeshesList.end(), mesh,
                             [](const IMergeMesh* a, const IMergeMesh* b) { return SortByPath(a, b) < 0; });
        // The index is taken before the insert, which invalidates the iterator, and then puts the
        // graphic at the same position as its mesh. With keys 0001, 0002, 0002 and 0005 listed, a
        // new 0002 gets index 3.
        const auto index = at - m_MergeMeshesList.begin();
        m_MergeMeshesList.insert(at, mesh);
        Graphics.insert(Graphics.begin() + index, tempGraphics[p]);
    }
    tempGraphics.clear();
    tempMergeMeshes.clear();
    CopyLists();
}

void MergeUIRender::OnCombineMesh() {
    Engine::MeshRenderer* renderer = m_meshRender.Get();
    if (m_Graphics.empty()) {
        if (m_mesh) m_mesh->Clear();
        if (renderer) renderer->SetEnabled(false);
        return;
    }
    if (!m_transform) m_transform = GetSceneObject();
    if (!m_transform || !m_mesh || !emptyMesh) return;
    // Multiplied with a graphic's local-to-world matrix, this brings its vertices into the space
    // of the render's object, whose own transform the renderer applies when drawing.
    const Engine::Matrix4x4& toLocal = m_transform->WorldToLocalMatrix();
    int given = 0;
    // At most two rounds: the first may meet a destroyed graphic and have the lists cleaned, the
    // second works on what is left.
    for (bool retried = false;;) {
        if (m_CommbineMesh.size() != m_Graphics.size()) m_CommbineMesh.assign(m_Graphics.size(), {});
        given = 0;
        bool gone = false;
        for (std::size_t j = 0; j < m_Graphics.size() && !gone; ++j) {
            const Engine::Graphic* g = m_Graphics[j].Get();
            gone = g == nullptr;
            const Engine::Mesh* mesh = g ? m_MergeMeshes[j]->Mesh() : nullptr;
            if (mesh) ++given;
            // A disabled graphic has no mesh but keeps its slot, filled with the empty mesh, so
            // slots and graphics stay at matching indices.
            m_CommbineMesh[j].mesh = mesh ? mesh : emptyMesh.get();
            if (g) m_CommbineMesh[j].transform = toLocal * g->GetSceneObject()->LocalToWorldMatrix();
        }
        if (!gone || retried) break;
        // A listed graphic was destroyed: drop it and go again.
        DropDestroyed();
        retried = true;
        if (m_Graphics.empty()) {
            if (m_mesh) m_mesh->Clear();
            if (renderer) renderer->SetEnabled(false);
            return;
        }
    }
    // No listed graphic is active: hiding the renderer is enough, and the combined mesh keeps its
    // old content undrawn.
    if (given == 0) {
        if (renderer) renderer->SetEnabled(false);
        return;
    }
    // Refused past the 16-bit limit (the mesh logs it): the previous combined mesh stays.
    if (!m_mesh->CombineMeshes(m_CommbineMesh, true)) return;
    if (renderer) {
        renderer->SetEnabled(true);
        renderer->SetSortingOrder(CustomSortingOrder);
    }
    if (auto* filter = m_meshFilter.Get()) filter->SetSharedMesh(m_mesh);
}

// ---- merged graphics -----------------------------------------------------------------------

template <class Base, int Kind>
void MergeGraphic<Base, Kind>::SetMergeUIRender(MergeUIRender* render) {
    MergeUIRender* current = _mergeUIRender.Get();
    if (render != current) {
        // Leaves the old render before joining the new one, so that both do not draw the graphic.
        // A null render only leaves.
        if (current) current->UnRegisterGraphic(this, this);
        if (render) render->RegisterGraphic(this, this);
    }
    _mergeUIRender = render;
}

template <class Base, int Kind>
void MergeGraphic<Base, Kind>::ResetPath() {
    if (!_mergeUIRender.Get()) {
        auto* render = this->template GetComponentInParent<MergeUIRender>();
        if (!render) return;
        _mergeUIRender = render;
    }
    // Indices are gathered from the graphic up to the root and written in reverse, padded to two
    // digits, so that text order follows the hierarchy. Sibling indices 0, 3 and 12 from the root
    // down give 000312, which sorts after 000309 and after its parent's 0003.
    std::vector<int> indices;
    for (const Engine::SceneObject* o = this->GetSceneObject(); o; o = o->Parent())
        indices.push_back(o->SiblingIndex());
    std::string key;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        if (*it < 10) key += '0';
        key += std::to_string(*it);
    }
    _path = std::move(key);
}

template <class Base, int Kind>
void MergeGraphic<Base, Kind>::AdjustMesh(Engine::Mesh& mesh) {
    // Sized by the mesh's vertex count, so this has to run after the mesh is filled.
    uv1s.assign(mesh.VertexCount(), DefaultUv1());
    mesh.SetUVs(1, uv1s);
}

template <class Base, int Kind>
std::shared_ptr<Engine::Object> MergeGraphic<Base, Kind>::MainTexture() const {
    // Names the engine's basic graphic explicitly, bypassing any override in Base.
    return Engine::Graphic::MainTexture();
}

template <class Base, int Kind>
void MergeGraphic<Base, Kind>::UpdateGeometry() {
    if (!m_mesh) {
        m_mesh = std::make_shared<Engine::Mesh>(Kind == 0 ? "MergeImage" : "MergeText");
        m_mesh->MarkDynamic();
    }
    // Shared by the graphics of one kind, so what the previous one left has to be cleared first.
    Engine::VertexHelper& vh = s_VertexHelper;
    vh.Clear();
    if (const Engine::RectTransform* rt = this->GetRectTransform()) {
        const Engine::Rect r = rt->GetRect();
        // With a negative width or height the graphic adds no vertices, but the modifiers still
        // run.
        if (r.width >= 0 && r.height >= 0) this->OnPopulateMesh(vh);
    }
    this->ApplyMeshModifiers(vh);
    vh.FillMesh(*m_mesh);
    AdjustMesh(*m_mesh);
    Engine::CanvasRenderer* cr = this->GetCanvasRenderer();
    if (MergeUIRender* render = _mergeUIRender.Get()) {
        render->MarkDirty();
        // Drawn by the render only: a mesh the canvas renderer held from before would draw twice.
        if (cr && cr->GetMesh().VertexCount() > 0) cr->SetMesh(Engine::Mesh{});
    } else if (cr) {
        cr->SetMesh(*m_mesh);
    }
}

template <class Base, int Kind>
void MergeGraphic<Base, Kind>::Start() {
    Base::Start();
    if (_mergeUIRender.Get()) return;
    auto* render = this->template GetComponentInParent<MergeUIRender>();
    if (!render) return;
    _mergeUIRender = render;
    // The key is computed only afterwards; that works because the render sorts later, in its
    // LateUpdate.
    render->RegisterGraphic(this, this);
    ResetPath();
    render->MarkDirty();
}

template <class Base, int Kind>
void MergeGraphic<Base, Kind>::Record() {
    m_lastPosition = m_tranform->Position();
    m_lastRotation = m_tranform->Rotation();
    m_lastScale = m_tranform->LossyScale();
}

template <class Base, int Kind>
void MergeGraphic<Base, Kind>::LateUpdate() {
    Base::LateUpdate();
    MergeUIRender* render = _mergeUIRender.Get();
    if (!render || !m_tranform || !m_tranform->HasChanged()) return;
    m_tranform->SetHasChanged(false);
    // A combine is already due and will read the new pose, so the pose is only recorded for later
    // comparisons.
    if (render->IsMarkDirty()) {
        Record();
        return;
    }
    const Engine::Vector3 position = m_tranform->Position();
    const Engine::Quaternion rotation = m_tranform->Rotation();
    const Engine::Vector3 scale = m_tranform->LossyScale();
    // Compared with squared lengths, so it stands for a distance of about 0.00001: a move of 0.001
    // squares to 0.000001 and counts as a change.
    constexpr float kSqrEpsilon = 9.9999994e-11f;
    const bool unchanged = (position - m_lastPosition).SqrMagnitude() < kSqrEpsilon &&
                           Engine::Quaternion::Dot(rotation, m_lastRotation) > 0.999999f &&
                           (scale - m_lastScale).SqrMagnitude() < kSqrEpsilon;
    // The pose is not recorded here, so tiny steps add up against the last recorded one until they
    // pass the limit.
    if (unchanged) return;
    Record();
    render->MarkDirty();
}

template <class Base, int Kind>
void MergeGraphic<Base, Kind>::OnEnable() {
    m_tranform = this->GetSceneObject();
    Base::OnEnable();
    MarkRenderDirty();
}

template <class Base, int Kind>
void MergeGraphic<Base, Kind>::OnDisable() {
    Base::OnDisable();
    // Mesh() gives null for a disabled graphic, so a new combine is needed to take it out of the
    // picture.
    MarkRenderDirty();
}

template <class Base, int Kind>
void MergeGraphic<Base, Kind>::OnRectTransformDimensionsChange() {
    Base::OnRectTransformDimensionsChange();
    if (const auto* o = this->GetSceneObject(); o && o->ActiveInHierarchy()) MarkRenderDirty();
}

// The template bodies live in this file, so another base or kind has to be instantiated here too,
// or code using it fails to link.
template class MergeGraphic<Engine::Image, 0>;
template class MergeGraphic<Engine::Text, 1>;

}  // namespace Qvn::MergeUI

#pragma once
// UI mesh merging: a MergeUIRender on a branch's root draws the meshes of the MergeImage
// and MergeText graphics below it as one 16-bit mesh with one material, through a mesh
// renderer on its own object. The graphics build their own meshes (with a flag vector in
// the second uv channel telling images (0, 1, 0, 0) from texts (1, 0, 0, 0)) and hand them
// to the render instead of their canvas renderer; once per frame, late, the render combines
// them in the order of their hierarchy keys, only when something changed.
//
// Safe choices where the rules are open: a merged graphic destroyed while its render lives
// is dropped from the render's lists at the next combine; a combine past the 16-bit vertex
// limit is refused with an error line and the previous combined mesh stays. Keys sort
// correctly while every object on the way has fewer than 100 siblings. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/Mesh.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Text.hpp"

namespace Qvn::MergeUI {

class MergeUIRender;

class IMergeMesh {
public:
    virtual ~IMergeMesh() = default;
    // The graphic's own mesh; none while the graphic is not active and enabled.
    virtual const Engine::Mesh* Mesh() const = 0;
    // The graphic's hierarchy key.
    virtual const std::string& Path() const = 0;
};

class ExtentionMethods {
public:
    template <class T>
    static T* GetOrAddComponent(Engine::SceneObject* o) {
        if (!o) return nullptr;
        if (auto* c = o->GetComponent<T>()) return c;
        return o->AddComponent<T>();
    }
};

class MergeUIRender : public Engine::Component {
public:
    MergeUIRender() = default;
    MergeUIRender(const MergeUIRender& other);

    std::shared_ptr<Engine::Material> m_material;
    int CustomSortingOrder = 0;
    // The merged graphics in merge order; a branch may come with it filled (then each
    // graphic only marks the render dirty when it starts).
    std::vector<Engine::Ref<Engine::Graphic>> Graphics;

    void RegisterGraphic(Engine::Graphic* graphic, IMergeMesh* mergeMesh);
    void UnRegisterGraphic(Engine::Graphic* graphic, IMergeMesh* mergeMesh);
    void MarkDirty() { m_dirty = true; }
    bool IsMarkDirty() const { return m_dirty; }
    void ReSortingOrder();
    void OnCombineMesh();
    // Ordinal comparison of the keys (<0, 0, >0).
    static int SortByPath(const IMergeMesh* left, const IMergeMesh* right);

    const std::shared_ptr<Engine::Mesh>& CombinedMesh() const { return m_mesh; }
    Engine::MeshRenderer* MeshRender() const { return m_meshRender.Get(); }
    const std::vector<IMergeMesh*>& MergeMeshes() const { return m_MergeMeshesList; }
    std::size_t PendingCount() const { return tempGraphics.size(); }

protected:
    void OnEnable() override;
    void Start() override;
    void LateUpdate() override;

private:
    // Drops the entries whose graphic is gone, from the ordered lists and the pending ones.
    void DropDestroyed();
    void CopyLists();

    Engine::Ref<Engine::MeshRenderer> m_meshRender;
    Engine::Ref<Engine::MeshFilter> m_meshFilter;
    std::shared_ptr<Engine::Mesh> m_mesh;
    bool m_dirty = false;
    bool m_orderDirty = false;
    std::vector<IMergeMesh*> m_MergeMeshesList;  // parallel to Graphics
    std::vector<Engine::Ref<Engine::Graphic>> tempGraphics;
    std::vector<IMergeMesh*> tempMergeMeshes;
    std::vector<Engine::Ref<Engine::Graphic>> m_Graphics;
    std::vector<IMergeMesh*> m_MergeMeshes;
    std::vector<Engine::Mesh::CombineInstance> m_CommbineMesh;
    static inline std::shared_ptr<Engine::Mesh> emptyMesh;
    Engine::SceneObject* m_transform = nullptr;
};

// The state and steps MergeImage and MergeText share, over the engine graphic they extend.
// Kind 0 is an image, 1 a text; each class has its own shared vertex buffer.
template <class Base, int Kind>
class MergeGraphic : public Base, public IMergeMesh {
public:
    static Engine::Vector4 DefaultUv1() {
        return Kind == 0 ? Engine::Vector4{0, 1, 0, 0} : Engine::Vector4{1, 0, 0, 0};
    }

    MergeGraphic() = default;
    // A copy is a new graphic: it finds its render and key when it starts.
    MergeGraphic(const MergeGraphic& other) : Base(other) {}

    const Engine::Mesh* Mesh() const override {
        return m_mesh && this->IsActiveAndEnabled() ? m_mesh.get() : nullptr;
    }
    const std::string& Path() const override { return _path; }
    void SetPath(std::string path) { _path = std::move(path); }
    MergeUIRender* GetMergeUIRender() const { return _mergeUIRender.Get(); }
    void SetMergeUIRender(MergeUIRender* render);
    void ResetPath();
    // Sets the second uv channel of every vertex to the flag vector.
    void AdjustMesh(Engine::Mesh& mesh);

    // The material's main texture (not the sprite's or the font's).
    std::shared_ptr<Engine::Object> MainTexture() const override;

protected:
    void UpdateGeometry() override;
    void Start() override;
    void LateUpdate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;

private:
    void MarkRenderDirty() {
        if (auto* r = _mergeUIRender.Get()) r->MarkDirty();
    }
    void Record();

    std::shared_ptr<Engine::Mesh> m_mesh;
    Engine::Ref<MergeUIRender> _mergeUIRender;
    std::string _path;
    std::vector<Engine::Vector4> uv1s;
    Engine::SceneObject* m_tranform = nullptr;
    Engine::Vector3 m_lastPosition{};
    Engine::Quaternion m_lastRotation = Engine::Quaternion::Identity();
    Engine::Vector3 m_lastScale{};
    static inline Engine::VertexHelper s_VertexHelper;
};

class MergeImage : public MergeGraphic<Engine::Image, 0> {
public:
    MergeImage() = default;
    MergeImage(const MergeImage& other) = default;
};

class MergeText : public MergeGraphic<Engine::Text, 1> {
public:
    MergeText() = default;
    MergeText(const MergeText& other) = default;
};

extern template class MergeGraphic<Engine::Image, 0>;
extern template class MergeGraphic<Engine::Text, 1>;

}  // namespace Qvn::MergeUI

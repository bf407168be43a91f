#pragma once
// UI graphics: components that build a mesh for their rect and hand it to their canvas
// renderer, rebuilt in the UI stage's graphic pass when marked dirty.
//
// A rebuild (PreRender) runs, when their marks are set: the geometry update (OnPopulateMesh
// into the shared vertex helper, then every enabled mesh modifier on the object in component
// order, then the worker mesh to the canvas renderer) and the material update (the material
// for rendering, after every material modifier, and the main texture to the canvas
// renderer). Dirty marks raise the callbacks others registered, then queue the rebuild.
//
// Maskable graphics are clipped by the rect masks above them and stencilled by the masks
// above them (the renderer applies both at draw time).

#include <functional>
#include <memory>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "engine/Math.hpp"
#include "engine/UI/CanvasUpdateRegistry.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Mesh.hpp"

namespace Engine {

class Camera;
class Canvas;
class Graphic;
class RectTransform;

// Holds what a graphic draws: a mesh, material, texture, colour and alpha.
class CanvasRenderer : public Component {
public:
    CanvasRenderer() = default;
    CanvasRenderer(const CanvasRenderer& other);

    void SetMesh(const Mesh& mesh) { m_mesh.CopyFrom(mesh); }
    const Mesh& GetMesh() const { return m_mesh; }
    void Clear();
    void SetMaterial(std::shared_ptr<Material> m) { m_material = std::move(m); }
    const std::shared_ptr<Material>& GetMaterial() const { return m_material; }
    void SetTexture(std::shared_ptr<Object> t) { m_texture = std::move(t); }
    const std::shared_ptr<Object>& GetTexture() const { return m_texture; }
    Color GetColor() const { return m_color; }
    void SetColor(Color c) { m_color = c; }
    float GetAlpha() const { return m_color.a; }
    void SetAlpha(float a) { m_color.a = a; }
    bool Cull() const { return m_cull; }
    void SetCull(bool c) { m_cull = c; }
    // The alpha of the canvas groups above, times this renderer's alpha.
    float GetInheritedAlpha() const;

private:
    Mesh m_mesh{"CanvasRenderer"};
    std::shared_ptr<Material> m_material;
    std::shared_ptr<Object> m_texture;
    Color m_color = Color::White();
    bool m_cull = false;
};

class IMeshModifier {
public:
    virtual ~IMeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
};

class IMaterialModifier {
public:
    virtual ~IMaterialModifier() = default;
    virtual std::shared_ptr<Material> GetModifiedMaterial(std::shared_ptr<Material> baseMaterial) = 0;
};

// Answers whether a screen point may hit its object (raycast filters).
class ICanvasRaycastFilter {
public:
    virtual ~ICanvasRaycastFilter() = default;
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) = 0;
};

class Graphic : public Component, public ICanvasElement {
public:
    Graphic() = default;
    Graphic(const Graphic& other);
    ~Graphic() override;

    Color GetColor() const { return m_color; }
    virtual void SetColor(Color c);
    bool RaycastTarget() const { return m_raycastTarget; }
    void SetRaycastTarget(bool v) { m_raycastTarget = v; }

    // The override material, else the default one.
    virtual std::shared_ptr<Material> GetMaterial() const;
    virtual void SetMaterial(std::shared_ptr<Material> m);
    virtual std::shared_ptr<Material> DefaultMaterial() const { return Material::DefaultUI(); }
    // The material after every material modifier on the object.
    virtual std::shared_ptr<Material> MaterialForRendering() const;
    // The texture the graphic draws with: the material's main texture, else a white texel.
    virtual std::shared_ptr<Object> MainTexture() const;
    static const std::shared_ptr<Object>& WhiteTexture();

    // Draw order among the graphics of its canvas (-1 until drawn).
    int Depth() const { return m_depth; }
    CanvasRenderer* GetCanvasRenderer();
    Canvas* GetCanvas() const;
    Rect GetPixelAdjustedRect() const;

    virtual void SetAllDirty();
    virtual void SetLayoutDirty();
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();
    EventHandle RegisterDirtyLayoutCallback(std::function<void()> fn) {
        return m_onLayoutDirty.Add(std::move(fn));
    }
    void UnregisterDirtyLayoutCallback(EventHandle h) { m_onLayoutDirty.Remove(h); }
    EventHandle RegisterDirtyVerticesCallback(std::function<void()> fn) {
        return m_onVerticesDirty.Add(std::move(fn));
    }
    void UnregisterDirtyVerticesCallback(EventHandle h) { m_onVerticesDirty.Remove(h); }
    EventHandle RegisterDirtyMaterialCallback(std::function<void()> fn) {
        return m_onMaterialDirty.Add(std::move(fn));
    }
    void UnregisterDirtyMaterialCallback(EventHandle h) { m_onMaterialDirty.Remove(h); }
    bool VerticesDirty() const { return m_vertsDirty; }
    bool MaterialDirty() const { return m_materialDirty; }

    // Whether the screen point falls on this graphic for raycasts: inside its rect (through
    // the camera), and passed by every raycast filter on the object and its parents up to a
    // canvas that overrides sorting.
    virtual bool Raycast(Vector2 screenPoint, const Camera* eventCamera);

    void Rebuild(CanvasUpdate executing) override;
    SceneObject* ElementObject() const override { return GetSceneObject(); }
    bool IsDestroyed() const override { return Destroyed() || !GetSceneObject(); }
    // Rebuilds now whatever is dirty (tests and captures).
    void ForceRebuild();

    // The renderer's draw counter.
    void SetDepth(int d) { m_depth = d; }

protected:
    virtual void UpdateGeometry();
    virtual void UpdateMaterial();
    virtual void OnPopulateMesh(VertexHelper& vh);
    Mesh& WorkerMesh() { return m_workerMesh; }
    // Every enabled mesh modifier on the object, in component order.
    void ApplyMeshModifiers(VertexHelper& vh);
    static VertexHelper& SharedVertexHelper();

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;

private:
    void Queue();
    // Registers with the nearest active canvas while active and enabled, else with none.
    void CacheCanvas();

    Color m_color = Color::White();
    bool m_raycastTarget = true;
    std::shared_ptr<Material> m_material;
    int m_depth = -1;
    bool m_vertsDirty = true;
    bool m_materialDirty = true;
    Mesh m_workerMesh{"Graphic"};
    Event<> m_onLayoutDirty, m_onVerticesDirty, m_onMaterialDirty;
    Canvas* m_registeredCanvas = nullptr;
    Ref<CanvasRenderer> m_canvasRenderer;
};

class MaskableGraphic : public Graphic {
public:
    MaskableGraphic() = default;
    MaskableGraphic(const MaskableGraphic& other) = default;
    bool Maskable() const { return m_maskable; }
    void SetMaskable(bool v) {
        m_maskable = v;
        SetMaterialDirty();
    }

private:
    bool m_maskable = true;
};

// Clips the maskable graphics below it to its rect.
class RectMask2D : public Component, public ICanvasRaycastFilter {
public:
    RectMask2D() = default;
    RectMask2D(const RectMask2D& other) = default;
    bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) override;
};

// Shows the maskable graphics below it only where its own graphic draws.
class Mask : public Component, public ICanvasRaycastFilter {
public:
    Mask() = default;
    Mask(const Mask& other) = default;
    bool ShowMaskGraphic() const { return m_showMaskGraphic; }
    void SetShowMaskGraphic(bool v) { m_showMaskGraphic = v; }
    Graphic* GetGraphic() const;
    bool MaskEnabled() const;
    bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) override;

private:
    bool m_showMaskGraphic = true;
};

}  // namespace Engine

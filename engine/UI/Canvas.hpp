#pragma once
// Canvases: the roots under which UI is laid out and drawn.
//
// A root canvas (no enabled canvas above it) drives its own rect transform: in overlay
// mode (and camera mode without a camera) it covers the screen, centred at half the screen
// size, scaled by the scale factor (its rect is the screen size over the scale factor); in
// camera mode it faces its camera at the plane distance, scaled to fill the view; in world
// mode it is left as it is. Nested canvases take their root's scale factor; with
// override sorting their own sorting order counts, else their root's.
//
// A canvas scaler on the canvas's object sets the scale factor each frame (and when
// enabled): constant pixel size (the scaler's factor), or scale with screen size against a
// reference resolution: match width or height (log2 blend of the two ratios by the match
// weight), expand (the smaller ratio) or shrink (the larger).
//
// Canvas groups multiply alpha down the tree and and-combine interactable and blocks
// raycasts, up to and including a group that ignores its parents.

#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"

namespace Engine {

class Camera;
class Graphic;
class RectTransform;
class SceneObject;

class Canvas : public Component {
public:
    enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

    Canvas() = default;
    Canvas(const Canvas& other) = default;

    RenderMode GetRenderMode() const { return m_renderMode; }
    void SetRenderMode(RenderMode mode);
    // The root's for a nested canvas.
    float ScaleFactor() const;
    void SetScaleFactor(float factor);
    float ReferencePixelsPerUnit() const { return m_referencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float v) { m_referencePixelsPerUnit = v; }
    bool OverrideSorting() const { return m_overrideSorting; }
    void SetOverrideSorting(bool v) { m_overrideSorting = v; }
    int SortingOrder() const { return m_sortingOrder; }
    void SetSortingOrder(int v) { m_sortingOrder = v; }
    // The order the canvas draws and raycasts in: its own with override sorting or as a
    // root, else its root's.
    int EffectiveSortingOrder() const;
    Camera* WorldCamera() const;
    void SetWorldCamera(Camera* camera);
    float PlaneDistance() const { return m_planeDistance; }
    void SetPlaneDistance(float d);
    bool PixelPerfect() const { return m_pixelPerfect; }
    void SetPixelPerfect(bool v) { m_pixelPerfect = v; }

    bool IsRootCanvas() const;
    Canvas* RootCanvas() const;
    // The render mode that applies (the root's).
    RenderMode EffectiveRenderMode() const;
    // The camera events and drawing go through: nullptr for overlay (and camera mode
    // without a camera); the world camera, else the main camera, in world mode.
    Camera* EventCamera() const;

    // Enabled canvases in enabling order.
    static std::vector<Canvas*> AllCanvases();
    // Runs the UI stage now: root canvas placement, layout, then graphics.
    static void ForceUpdateCanvases();
    // Places every root canvas for the current screen (the UI stage does it each frame).
    static void UpdateRootCanvases();
    // Places this canvas when it is a root.
    void UpdateRootRect();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;

private:
    RenderMode m_renderMode = RenderMode::ScreenSpaceOverlay;
    float m_scaleFactor = 1;
    float m_referencePixelsPerUnit = 100;
    bool m_overrideSorting = false;
    int m_sortingOrder = 0;
    Ref<Camera> m_worldCamera;
    float m_planeDistance = 100;
    bool m_pixelPerfect = false;
};

class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    CanvasScaler() = default;
    CanvasScaler(const CanvasScaler& other) = default;

    ScaleMode UiScaleMode() const { return m_scaleMode; }
    void SetUiScaleMode(ScaleMode m) { m_scaleMode = m; }
    float ScaleFactor() const { return m_scaleFactor; }
    // Kept above 0.01.
    void SetScaleFactor(float f) { m_scaleFactor = std::max(0.01f, f); }
    Vector2 ReferenceResolution() const { return m_referenceResolution; }
    // Each side kept at 1e-5 or more.
    void SetReferenceResolution(Vector2 r) {
        m_referenceResolution = {std::max(1e-5f, r.x), std::max(1e-5f, r.y)};
    }
    ScreenMatchMode GetScreenMatchMode() const { return m_screenMatchMode; }
    void SetScreenMatchMode(ScreenMatchMode m) { m_screenMatchMode = m; }
    float MatchWidthOrHeight() const { return m_matchWidthOrHeight; }
    void SetMatchWidthOrHeight(float v) { m_matchWidthOrHeight = Mathf::Clamp01(v); }
    float ReferencePixelsPerUnit() const { return m_referencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float v) { m_referencePixelsPerUnit = v; }

    // The factor for a screen of that size.
    float ComputeScaleFactor(Vector2 screenSize) const;
    // Applies the factor to the canvas now (each frame in Update).
    void Handle();

protected:
    void OnEnable() override { Handle(); }
    void Update() override { Handle(); }
    void OnDisable() override;

private:
    ScaleMode m_scaleMode = ScaleMode::ConstantPixelSize;
    float m_scaleFactor = 1;
    Vector2 m_referenceResolution{800, 600};
    ScreenMatchMode m_screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float m_matchWidthOrHeight = 0;
    float m_referencePixelsPerUnit = 100;
};

class CanvasGroup : public Component {
public:
    CanvasGroup() = default;
    CanvasGroup(const CanvasGroup& other) = default;

    float Alpha() const { return m_alpha; }
    void SetAlpha(float a);
    bool Interactable() const { return m_interactable; }
    void SetInteractable(bool v);
    bool BlocksRaycasts() const { return m_blocksRaycasts; }
    void SetBlocksRaycasts(bool v);
    bool IgnoreParentGroups() const { return m_ignoreParentGroups; }
    void SetIgnoreParentGroups(bool v);

    // Over the enabled groups on `object` and above (up to one that ignores its parents):
    // the product of alphas, and whether all are interactable / all block raycasts.
    static float GroupAlpha(const SceneObject& object);
    static bool GroupInteractable(const SceneObject& object);
    static bool GroupBlocksRaycasts(const SceneObject& object);

protected:
    void OnEnable() override { Changed(); }
    void OnDisable() override { Changed(); }

private:
    void Changed();

    float m_alpha = 1;
    bool m_interactable = true;
    bool m_blocksRaycasts = true;
    bool m_ignoreParentGroups = false;
};

// Screen points and UI rects. A null camera means overlay: screen pixels are world units
// on the z = 0 plane.
class RectTransformUtility {
public:
    static Ray ScreenPointToRay(const Camera* camera, Vector2 screenPoint);
    static Vector2 WorldToScreenPoint(const Camera* camera, Vector3 world);
    // The point where the ray through screenPoint meets the rect's plane, in world space;
    // false when the ray misses the plane.
    static bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                   const Camera* camera, Vector3& world);
    // The same point in the rect's local space (x and y).
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                   const Camera* camera, Vector2& local);
    // Whether that local point lies in the rect (minimum edges in, maximum edges out).
    static bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint,
                                             const Camera* camera);
    // The same test for a ray made once (ScreenPointToRay) and tried on many rects: the ray
    // is taken into the rect's local space through its cached inverse matrix.
    static bool RectangleContainsRay(const RectTransform& rect, const Ray& ray);
};

// The enabled, active graphics of each canvas (the graphics whose nearest active canvas it
// is), kept in hierarchy order, so that raycasts need not walk the tree. Graphics register
// when enabled and again when their parent or a canvas above changes; the order is rebuilt
// on the next query after a registration or a sibling reorder anywhere. Main thread only.
class GraphicRegistry {
public:
    static void RegisterGraphicForCanvas(Canvas* canvas, Graphic* graphic);
    static void UnregisterGraphicForCanvas(Canvas* canvas, Graphic* graphic);
    // Hierarchy order; empty for a canvas with none. Valid until the next registry change.
    static const std::vector<Graphic*>& GetGraphicsForCanvas(const Canvas* canvas);
};

}  // namespace Engine

#pragma once
// Cameras: a perspective or orthographic view from their object's placement (looking along
// its +Z, up along its +Y), onto the screen or a target texture, through a viewport rect
// (fractions of the target). Conversions:
//   viewport  (0, 0) bottom-left to (1, 1) top-right of the camera's view; z is the
//             distance in front of the camera, along its forward direction
//   screen    pixels of the target, origin bottom-left; z as above
// Rays start on the near plane. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"
#include "engine/UI/ImageCodec.hpp"

namespace Engine {

// A render target with its pixels (transparent black when made). Sizes are capped as
// PixelImage caps them: a texture over the caps has no pixels and reads 0 x 0.
class RenderTexture : public Object {
public:
    RenderTexture(int width, int height, std::string name = "RenderTexture");
    int Width() const { return m_pixels.width; }
    int Height() const { return m_pixels.height; }
    const std::string& Name() const override { return m_name; }
    PixelImage& Pixels() { return m_pixels; }
    const PixelImage& Pixels() const { return m_pixels; }

    // A texture from the pool of that size (made when none is free); give it back with
    // ReleaseTemporary. Textures still out at a frame's end are reported once (debug builds).
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height);
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
    static int TemporaryInUse();
    // Debug builds: one warning for each temporary held across a frame's end (the UI stage
    // calls it once a frame).
    static void ReportHeldTemporaries();
    // The target ReadPixels reads from; nullptr is the screen.
    static const std::shared_ptr<RenderTexture>& Active();
    static void SetActive(std::shared_ptr<RenderTexture> texture);

private:
    PixelImage m_pixels;
    std::string m_name;
};

class Camera : public Component {
public:
    enum class ClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

    Camera() = default;
    Camera(const Camera& other) = default;

    // The first enabled camera (in enabling order) whose object is tagged "MainCamera".
    static Camera* Main();
    // Enabled cameras, in enabling order.
    static std::vector<Camera*> AllCameras();

    bool Orthographic() const { return m_orthographic; }
    void SetOrthographic(bool v) { m_orthographic = v; }
    float OrthographicSize() const { return m_orthographicSize; }
    void SetOrthographicSize(float v) { m_orthographicSize = v; }
    float FieldOfView() const { return m_fieldOfView; }
    void SetFieldOfView(float v) { m_fieldOfView = Mathf::Clamp(v, 1e-5f, 179.0f); }
    float NearClipPlane() const { return m_nearClipPlane; }
    void SetNearClipPlane(float v) { m_nearClipPlane = v; }
    float FarClipPlane() const { return m_farClipPlane; }
    void SetFarClipPlane(float v) { m_farClipPlane = v; }
    // Viewport rect in fractions of the target.
    Rect ViewportRect() const { return m_rect; }
    void SetViewportRect(Rect r) { m_rect = r; }
    float Depth() const { return m_depth; }
    void SetDepth(float v) { m_depth = v; }
    std::int32_t CullingMask() const { return m_cullingMask; }
    void SetCullingMask(std::int32_t v) { m_cullingMask = v; }
    ClearFlags GetClearFlags() const { return m_clearFlags; }
    void SetClearFlags(ClearFlags v) { m_clearFlags = v; }
    Color BackgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(Color c) { m_backgroundColor = c; }
    RenderTexture* TargetTexture() const { return m_targetTexture.Get(); }
    void SetTargetTexture(RenderTexture* t) { m_targetTexture = t; }
    // Renders through an intermediate texture even without effects (a cost on devices).
    bool ForceIntoRenderTexture() const { return m_forceIntoRenderTexture; }
    void SetForceIntoRenderTexture(bool v) { m_forceIntoRenderTexture = v; }

    // Pixel size of the target (the texture, else the screen) and of the viewport in it.
    int TargetWidth() const;
    int TargetHeight() const;
    Rect PixelRect() const;
    int PixelWidth() const;
    int PixelHeight() const;
    // Width over height of the viewport in pixels; 1 for an empty viewport.
    float Aspect() const;

    Matrix4x4 ProjectionMatrix() const;
    // World to view space (the view looks along -Z, as projections expect).
    Matrix4x4 WorldToCameraMatrix() const;

    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    Ray ViewportPointToRay(Vector3 viewport) const;
    Ray ScreenPointToRay(Vector3 screen) const;
    // Draws what this camera sees (its canvases and mesh renderers) into its target texture,
    // or into the screen image when it has none.
    void Render();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool m_orthographic = false;
    float m_orthographicSize = 5;
    float m_fieldOfView = 60;
    float m_nearClipPlane = 0.3f;
    float m_farClipPlane = 1000;
    Rect m_rect{0, 0, 1, 1};
    float m_depth = 0;
    std::int32_t m_cullingMask = -1;
    ClearFlags m_clearFlags = ClearFlags::Skybox;
    Color m_backgroundColor{0.192157f, 0.301961f, 0.474510f, 0};
    Ref<RenderTexture> m_targetTexture;
    bool m_forceIntoRenderTexture = false;
};

}  // namespace Engine

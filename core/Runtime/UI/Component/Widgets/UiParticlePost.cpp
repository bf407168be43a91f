/*
 * Runs a small private render pass: enabling builds a camera, a canvas and the clones, and a
 * routine then draws them into a pooled texture once a frame. The methods meet in m_camera,
 * m_canvas and m_texture, which OnEnable fills, the routine reads through the camera, and
 * OnDisable empties. LateUpdate stands apart from that and touches only the image's material.
 */
#include "core/Runtime/UI/Component/Widgets/UiParticlePost.hpp"

#include "engine/SceneObject.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Screen.hpp"

namespace Qvn::UI {

void UiParticlePost::OnEnable() {
    m_ownCanvas = GetComponent<Engine::Canvas>();
    Engine::Canvas* own = m_ownCanvas.Get();
    const int uiLayer = Engine::LayerMask::NameToLayer("UI");

    auto cameraObject = Engine::SceneObject::Create("cacheCamera");
    if (own) cameraObject->SetPosition(own->GetSceneObject()->Position());
    auto* camera = cameraObject->AddComponent<Engine::Camera>();
    // The mask holds one bit per layer, so layer 5 gives 32. An unknown layer is negative and
    // cannot be shifted by, so the mask becomes 0 and the camera draws no layer.
    camera->SetCullingMask(uiLayer >= 0 ? (1 << uiLayer) : 0);
    camera->SetOrthographic(true);
    camera->SetClearFlags(Engine::Camera::ClearFlags::SolidColor);
    camera->SetBackgroundColor({1, 1, 1, 0});
    m_camera = camera;

    auto canvasObject = Engine::SceneObject::Create("cacheCanvas");
    // The canvas must sit on the layer in the camera's mask, or the camera would skip it.
    if (uiLayer >= 0) canvasObject->SetLayer(uiLayer);
    canvasObject->AddComponent<Engine::RectTransform>();
    auto* canvas = canvasObject->AddComponent<Engine::Canvas>();
    canvas->SetSortingOrder(own ? own->SortingOrder() : 0);
    canvas->SetRenderMode(Engine::Canvas::RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(camera);
    auto* scaler = canvasObject->AddComponent<Engine::CanvasScaler>();
    scaler->SetUiScaleMode(Engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetScreenMatchMode(Engine::CanvasScaler::ScreenMatchMode::MatchWidthOrHeight);
    // Match 0 scales by width alone, so a screen 960 wide gives 0.5 whatever its height.
    scaler->SetMatchWidthOrHeight(0);
    scaler->SetReferenceResolution({1920, 1080});
    m_canvas = canvas;

    for (const auto& target : DrawTargets) {
        Engine::RectTransform* rt = target.Get();
        if (!rt) continue;
        // Clones are children of the private canvas, so destroying the canvas object in OnDisable
        // removes them too, and the originals are left as they are.
        auto clone = Engine::Instantiate(*rt->GetSceneObject(), canvasObject.get());
        if (auto* cloneRect = clone->GetRectTransform())
            cloneRect->SetAnchoredPosition(rt->AnchoredPosition());
    }

    m_texture = Engine::RenderTexture::GetTemporary(1920, 1080);
    camera->SetTargetTexture(m_texture.get());
    if (Engine::RawImage* img = Img.Get()) {
        img->SetTexture(m_texture);
        img->GetSceneObject()->SetActive(true);
    }
    StartRoutine(RenderEachFrame());
}

Engine::Routine UiParticlePost::RenderEachFrame() {
    for (;;) {
        co_yield Engine::WaitForEndOfFrame{};
        // The loop has no end of its own; once OnDisable has cleared m_camera, a late pass does
        // nothing.
        if (Engine::Camera* camera = m_camera.Get()) camera->Render();
    }
}

void UiParticlePost::LateUpdate() {
    Engine::RawImage* img = Img.Get();
    // One strength above 0 is enough to write all three, zeros included: the defaults 0, 0.89 and
    // 0 pass because of StrengthY.
    if (!img || !(StrengthX > 0 || StrengthY > 0 || Alpha > 0)) return;
    const std::shared_ptr<Engine::Material> material = img->MaterialForRendering();
    if (!material) return;
    material->SetFloat("_IndensityX", StrengthX);
    material->SetFloat("_IndensityY", StrengthY);
    material->SetFloat("_Alpha", Alpha);
}

void UiParticlePost::OnDisable() {
    // The camera goes before the texture is released, so it no longer targets a texture that is
    // back in the pool.
    if (Engine::Camera* camera = m_camera.Get()) Engine::DestroyImmediate(camera->GetSceneObject());
    if (Engine::Canvas* canvas = m_canvas.Get()) Engine::DestroyImmediate(canvas->GetSceneObject());
    m_camera = nullptr;
    m_canvas = nullptr;
    if (m_texture) Engine::RenderTexture::ReleaseTemporary(m_texture);
    m_texture.reset();
    if (Engine::RawImage* img = Img.Get()) {
        // The pool may hand the released texture to another user, so the image must let go of it.
        img->SetTexture(nullptr);
        img->GetSceneObject()->SetActive(false);
    }
}

}  // namespace Qvn::UI

/*
 * Puts a blurred picture of the screen behind windows in two ways. The shared background renders
 * the main camera into a reduced texture within the call and shows it in a raw image, while the
 * per-template component copies the screen at the end of the frame into its image's own material.
 * Both blur through one shared material, and both borrow temporary render textures that they must
 * give back. A click on either closes the top window, unless IsInNewbieFTE is set.
 */
#include "core/Runtime/UI/Window/UIBlur.hpp"

#include <algorithm>
#include <cmath>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Window/AppShellSeam.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"

namespace Qvn::UI {

namespace {
constexpr const char* kBlurShader = "Qvn/post_process_stack/ScreenBlur";
}  // namespace

std::shared_ptr<Engine::Material> ScreenBlurMaterial() {
    static std::shared_ptr<Engine::Material> material;
    // A shader that was not found leaves the pointer null, so the next call looks again, and
    // callers must cope with null.
    if (!material)
        if (auto shader = Engine::Shader::Find(kBlurShader))
            material = std::make_shared<Engine::Material>(std::move(shader), "MatUIBlur");
    return material;
}

void BlurInPlace(const std::shared_ptr<Engine::RenderTexture>& texture, float spread) {
    auto material = ScreenBlurMaterial();
    if (!texture || !material) return;
    // The material is shared and callers use different spreads, so the value is set on each call.
    material->SetVector("_Parameter", Engine::Vector4{spread, 0, 0, 0});
    auto temp = Engine::RenderTexture::GetTemporary(texture->Width(), texture->Height());
    // Pass 0 writes to the temporary and pass 1 writes back, so each round ends with the result in
    // the caller's texture.
    for (int i = 0; i < 2; ++i) {
        Engine::Graphics::Blit(texture.get(), temp.get(), *material, 0);
        Engine::Graphics::Blit(temp.get(), texture.get(), *material, 1);
    }
    Engine::RenderTexture::ReleaseTemporary(temp);
}

// ---- shared background ----------------------------------------------------------------------

Engine::Event<>& UICommonBluredBackground::OnShowUIBluredBackground() {
    static Engine::Event<> e;
    return e;
}
Engine::Event<>& UICommonBluredBackground::OnHideUIBluredBackground() {
    static Engine::Event<> e;
    return e;
}

UICommonBluredBackground::~UICommonBluredBackground() {
    if (m_RenderTexture) Engine::RenderTexture::ReleaseTemporary(m_RenderTexture);
}

void UICommonBluredBackground::Awake() {
    // A second Awake would otherwise add the click handler twice.
    if (m_Listener) return;
    auto* hub = GetComponent<EventTriggerListener>();
    if (!hub) {
        // Falls back to the first listener among the children when this object has none.
        auto found = GetComponentsInChildren<EventTriggerListener>(true);
        hub = found.empty() ? nullptr : found.front();
    }
    m_Listener = hub;
    if (hub)
        hub->AddListener(EventTriggerType::Click,
                         [this](Engine::SceneObject*, Engine::PointerEventData&) { OnClick(); });
}

void UICommonBluredBackground::OnDestroy() {
    if (m_RenderTexture) {
        Engine::RenderTexture::ReleaseTemporary(m_RenderTexture);
        // Cleared after the release so that the destructor does not release it a second time.
        m_RenderTexture.reset();
    }
}

void UICommonBluredBackground::SetImagesEnabled(bool enabled) {
    if (auto* raw = m_ImageBluredBackground.Get()) raw->SetEnabled(enabled);
    if (auto* mask = m_ImageMask.Get()) mask->SetEnabled(enabled);
}

void UICommonBluredBackground::Show(bool reblur, std::function<void()> onShown) {
    // Already shown: the images are switched back on, which undoes HideBgWithoutCallBack, but
    // nothing is captured again and no event is raised.
    if (m_IsShow) {
        SetImagesEnabled(true);
        if (onShown) onShown();
        return;
    }
    m_IsShow = true;
    if (!reblur) {
        ShowStep();
        if (onShown) onShown();
        return;
    }
    SetImagesEnabled(false);
    // The blur routine runs to its end within the call; its end-of-frame wait is stepped over.
    Blur();
    // Hide may have been called while the camera rendered; the background then stays hidden and
    // onShown is not called.
    if (!m_IsShow) return;
    ShowStep();
    if (onShown) onShown();
}

void UICommonBluredBackground::Blur() {
    if (!m_RenderTexture) {
        // The width is cut down and the height rounded up: with a DownSample of 4, a 1334 by 750
        // screen gives 333 by 188.
        const int w = Engine::Screen::Width() / static_cast<int>(DownSample);
        const int h = static_cast<int>(std::ceil(static_cast<float>(Engine::Screen::Height()) / DownSample));
        // A screen too small for a capture skips the blur.
        if (w <= 0 || h <= 0) return;
        m_RenderTexture = Engine::RenderTexture::GetTemporary(w, h);
    }
    Engine::Camera* camera = Engine::Camera::Main();
    if (m_RenderTexture && camera) {
        // The camera's earlier target is put back after the capture, or it would go on drawing
        // into the blur texture.
        Engine::RenderTexture* previous = camera->TargetTexture();
        camera->SetTargetTexture(m_RenderTexture.get());
        camera->Render();
        camera->SetTargetTexture(previous);
    }
    BlurInPlace(m_RenderTexture, 2.5f);
}

void UICommonBluredBackground::ShowStep() {
    // Without a texture, after a skipped blur for example, the raw image keeps what it had.
    if (m_RenderTexture)
        if (auto* raw = m_ImageBluredBackground.Get()) raw->SetTexture(m_RenderTexture);
    SetImagesEnabled(true);
    SwitchMapCamera(false);
    OnShowUIBluredBackground().RaiseGuarded();
}

void UICommonBluredBackground::Hide() {
    if (!m_IsShow) return;
    m_IsShow = false;
    SetImagesEnabled(false);
    if (m_RenderTexture) {
        // Taken off the image before the release, since a temporary texture can be handed to
        // another user afterwards.
        if (auto* raw = m_ImageBluredBackground.Get()) raw->SetTexture(nullptr);
        Engine::RenderTexture::ReleaseTemporary(m_RenderTexture);
        m_RenderTexture.reset();
    }
    SwitchMapCamera(true);
    OnHideUIBluredBackground().RaiseGuarded();
}

// m_IsShow, the texture and the map camera stay as they are, so the next Show takes the short path
// and a later Hide still cleans up.
void UICommonBluredBackground::HideBgWithoutCallBack() { SetImagesEnabled(false); }

void UICommonBluredBackground::OnClick() {
    if (AppShellSeam::IsInNewbieFTE) return;
    auto top = WndMgr::GetTop();
    // The top window may refuse; by default it does so until it is loaded.
    if (top && top->CanCloseByBluredBackground()) WndMgr::Pop();
}

// Off while the background is shown, on again after Hide. The core module is tried only when the
// first call reports failure.
void UICommonBluredBackground::SwitchMapCamera(bool enable) {
    // A missing map type or operation does nothing.
    if (!AppShellSeam::InvokeStatic("GameBasicScript", "Qvn.Map.MapMgr", "SetCameraEnable", enable))
        AppShellSeam::InvokeStatic(AppShellSeam::kCoreModule, "Qvn.Map.MapMgr", "SetCameraEnable", enable);
}

// ---- per-template blur ----------------------------------------------------------------------

int UIBlur::UIBlurTexID() {
    static const int id = Engine::Shader::PropertyToID("_UIBlurTex");
    return id;
}

void UIBlur::Awake() {
    if (!m_Listener) m_Listener = GetSceneObject()->AddComponent<EventTriggerListener>();
    if (auto* hub = m_Listener.Get())
        hub->AddListener(EventTriggerType::Click, [](Engine::SceneObject*, Engine::PointerEventData&) {
            // Pops without asking the window, unlike the shared background.
            if (!AppShellSeam::IsInNewbieFTE) WndMgr::Pop();
        });
}

void UIBlur::OnEnable() {
    m_TargetTex = GetComponent<Engine::Image>();
    const float sw = static_cast<float>(Engine::Screen::Width());
    const float sh = static_cast<float>(Engine::Screen::Height());
    // With an m_DownSample of 2, a 1920 by 1080 screen is capped to 1280 and gives 640 by 360,
    // which keeps the screen's shape. Sizes that cut down to 0 get no texture.
    const float w = std::min(sw, 1280.0f) / m_DownSample;
    const float h = sw > 0 ? w * sh / sw : 0;
    if (static_cast<int>(w) > 0 && static_cast<int>(h) > 0)
        m_RenderTexture = Engine::RenderTexture::GetTemporary(static_cast<int>(w), static_cast<int>(h));
    // These objects and the image stay off until the screen has been copied, so the blurred
    // picture does not contain them.
    for (const auto& o : m_TopShowObjs)
        if (auto* obj = o.Get()) obj->SetActive(false);
    if (auto* image = m_TargetTex.Get()) image->SetEnabled(false);
    StartRoutine(ApplyAtEndOfFrame());
}

Engine::Routine UIBlur::ApplyAtEndOfFrame() {
    // The copy below reads the current target, which holds the finished picture only once the
    // frame is drawn.
    co_yield Engine::WaitForEndOfFrame{};
    auto material = ScreenBlurMaterial();
    // Null when the screen was too small or OnDisable has already given the texture back.
    if (m_RenderTexture) {
        Engine::CommandBuffer commands;
        // The screen is copied at full size first; pass 2 then draws that copy into the smaller
        // texture.
        commands.GetTemporaryRT(UIBlurTexID(), Engine::Screen::Width(), Engine::Screen::Height());
        commands.Blit(Engine::BuiltinRenderTextureType::CurrentActive, UIBlurTexID());
        commands.Blit(UIBlurTexID(), m_RenderTexture, material, 2);
        commands.ReleaseTemporaryRT(UIBlurTexID());
        commands.Execute();
        BlurInPlace(m_RenderTexture, 1);
    }
    if (auto* image = m_TargetTex.Get()) {
        image->SetEnabled(true);
        // The image's own material, made on first use: the shared default UI material is
        // drawn by every other image.
        auto own = image->GetMaterial();
        if (!own || own == Engine::Material::DefaultUI()) {
            own = std::make_shared<Engine::Material>(*Engine::Material::DefaultUI());
            own->SetName("UIBlur");
            image->SetMaterial(own);
        }
        own->SetMainTexture(m_RenderTexture);
        image->SetMaterialDirty();
    }
    // Done with or without a blur, so the objects hidden in OnEnable come back either way.
    for (const auto& o : m_TopShowObjs)
        if (auto* obj = o.Get()) obj->SetActive(true);
}

// Each OnEnable borrows a new texture, so this one is returned here.
void UIBlur::OnDisable() {
    if (m_RenderTexture) {
        Engine::RenderTexture::ReleaseTemporary(m_RenderTexture);
        m_RenderTexture.reset();
    }
}

void UIBlur::CloseMainCamera() {
    if (Engine::Camera* camera = Engine::Camera::Main()) {
        // Remembered so that a camera that was already off stays off after ResetMainCamera. Calls
        // must come in pairs: a second close before the reset would record false.
        m_CameraState = camera->Enabled();
        camera->SetEnabled(false);
    }
}

void UIBlur::ResetMainCamera() {
    if (Engine::Camera* camera = Engine::Camera::Main()) camera->SetEnabled(m_CameraState);
}

}  // namespace Qvn::UI

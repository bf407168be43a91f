#pragma once
// Blurred still pictures of the game behind UI. UICommonBluredBackground is the one shared
// full-screen background the window manager shows behind pop-ups: it blurs a fresh render
// of the main camera, switches the live map camera off while shown and closes the top
// window on a tap when that window allows it. UIBlur sits on a template: it captures the
// finished screen at the end of the frame it is enabled in and shows it blurred in the
// image on its own object. Both blur with "Qvn/post_process_stack/ScreenBlur" (passes 0
// then 1, twice); a missing shader copies without blurring.

#include <functional>
#include <memory>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Image.hpp"

namespace Qvn {
class EventTriggerListener;
}

namespace Qvn::UI {

class UICommonBluredBackground : public Engine::Component {
public:
    static constexpr float DownSample = 4;

    UICommonBluredBackground() = default;
    UICommonBluredBackground(const UICommonBluredBackground& other)
        : Component(other),
          m_ImageBluredBackground(other.m_ImageBluredBackground),
          m_ImageMask(other.m_ImageMask) {}
    ~UICommonBluredBackground() override;

    bool m_IsShow = false;
    Engine::Ref<Engine::RawImage> m_ImageBluredBackground;
    Engine::Ref<Engine::Image> m_ImageMask;
    std::shared_ptr<Engine::RenderTexture> m_RenderTexture;
    Engine::Ref<EventTriggerListener> m_Listener;

    static Engine::Event<>& OnShowUIBluredBackground();
    static Engine::Event<>& OnHideUIBluredBackground();

    // onShown (may be empty) runs once, when the background is up, within this call.
    void Show(bool reblur, std::function<void()> onShown);
    void Hide();
    // The two images off; the state stays shown, the texture is kept, no event.
    void HideBgWithoutCallBack();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void SetImagesEnabled(bool enabled);
    void ShowStep();
    void Blur();
    void OnClick();
    static void SwitchMapCamera(bool enable);
};

class UIBlur : public Engine::Component {
public:
    UIBlur() = default;
    UIBlur(const UIBlur& other)
        : Component(other), m_DownSample(other.m_DownSample), m_TopShowObjs(other.m_TopShowObjs) {}

    float m_DownSample = 4;
    std::vector<Engine::Ref<Engine::SceneObject>> m_TopShowObjs;
    Engine::Ref<Engine::Image> m_TargetTex;
    std::shared_ptr<Engine::RenderTexture> m_RenderTexture;
    bool m_CameraState = false;
    Engine::Ref<EventTriggerListener> m_Listener;

    static void ResizeRT(int from, int to) {}
    static int UIBlurTexID();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Engine::Routine ApplyAtEndOfFrame();
    void CloseMainCamera();
    void ResetMainCamera();
};

// The blur material both components share ("Qvn/post_process_stack/ScreenBlur"), or none.
std::shared_ptr<Engine::Material> ScreenBlurMaterial();
// Two rounds of passes 0 and 1 on `texture` through a temporary of its size.
void BlurInPlace(const std::shared_ptr<Engine::RenderTexture>& texture, float spread);

}  // namespace Qvn::UI

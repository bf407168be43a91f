#pragma once
// The framework's pressable control: shrinks while pressed, springs back with a bounce when
// released, plays a click sound on press, and has a grey look for the disabled state with
// events for changes of interactivity and look. UIAudio only plays a click sound on press
// and can hand the press on to its parent as a click.

#include <string>

#include "engine/Event.hpp"
#include "engine/Math.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Selectable.hpp"

namespace Qvn::UI {

void RegisterWindowComponentFields();

enum class ButtonState { NORMAL = 0, PRESSED = 1, RELEASE = 2, CANCEL = 3 };

class ButtonScale : public Engine::Selectable {
public:
    ButtonScale() = default;
    ButtonScale(const ButtonScale& other);

    Engine::Vector3 normal{1, 1, 1};
    Engine::Vector3 pressed{0.85f, 0.85f, 0.85f};
    float durationPress = 0.1f;
    bool unscaleTime = false;
    float boundValue = 0.15f;
    float durationBound = 0.15f;
    bool enableBound = true;
    std::string clickAudioEvent = "Play_ui_general_click";
    Engine::Ref<Engine::RectTransform> controlTarget;
    ButtonState mCurState = ButtonState::NORMAL;

    Engine::Event<bool> buttonInteractiveChanged;
    Engine::Event<bool> buttonFacadedChanged;

    bool interactable() const { return Interactable(); }
    void interactable(bool v);
    bool IsGrey() const { return m_IsGrey; }
    void IsGrey(bool v);
    void SetGrey(bool grey);
    void ForceUpdateEvent();
    void StopClickAnim();

    void OnPointerDown(Engine::PointerEventData& e) override;
    void OnPointerUp(Engine::PointerEventData& e) override;
    void OnPointerExit(Engine::PointerEventData& e) override;

protected:
    void Awake() override;
    void OnEnable() override;

private:
    void TweenStep();
    friend void RegisterWindowComponentFields();  // the template field of the look

    bool m_IsGrey = false;
};

class UIAudio : public Engine::Component, public Engine::IPointerDownHandler {
public:
    UIAudio() = default;
    UIAudio(const UIAudio& other)
        : Component(other),
          IPointerDownHandler(),
          clickAudioEvent(other.clickAudioEvent),
          DisHandler(other.DisHandler) {}

    std::string clickAudioEvent;
    bool DisHandler = true;

    void OnPointerDown(Engine::PointerEventData& e) override;
};

// The click sound of the framework's controls (the audio manager's play entry).
void PlayClickSound(const std::string& eventName);

}  // namespace Qvn::UI

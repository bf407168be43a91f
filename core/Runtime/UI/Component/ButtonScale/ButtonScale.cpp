/*
 * Runs the press states of a button and turns them into scale tweens. Pointer handlers set
 * mCurState first and then call TweenStep, which picks the animation from it; pointer up puts the
 * state back to NORMAL. The grey look and interactivity are a separate path that raises events on
 * change.
 */
#include "core/Runtime/UI/Component/ButtonScale/ButtonScale.hpp"

#include <cmath>

#include "core/Runtime/Device/Wwise/SDKWwiseMgr.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListenerWithoutDrag.hpp"
#include "core/Runtime/UI/Component/Image/QvnImage.hpp"
#include "engine/UI/Tween.hpp"

namespace Qvn::UI {

void PlayClickSound(const std::string& eventName) {
    if (!eventName.empty()) SDKWwiseMgr::PlayEvent(eventName, nullptr, {}, 1, false);
}

// The two events are not copied, so a clone starts without the original's listeners.
ButtonScale::ButtonScale(const ButtonScale& other)
    : Selectable(other),
      normal(other.normal),
      pressed(other.pressed),
      durationPress(other.durationPress),
      unscaleTime(other.unscaleTime),
      boundValue(other.boundValue),
      durationBound(other.durationBound),
      enableBound(other.enableBound),
      clickAudioEvent(other.clickAudioEvent),
      controlTarget(other.controlTarget),
      mCurState(other.mCurState),
      m_IsGrey(other.m_IsGrey) {}

void ButtonScale::Awake() {
    // In place of the selectable's own waking: the object gets a pointer hub.
    if (!GetComponent<EventTriggerListener>() && !GetComponent<EventTriggerListenerWithoutDrag>())
        GetSceneObject()->AddComponent<EventTriggerListener>();
}

void ButtonScale::OnEnable() {
    Selectable::OnEnable();
    // Puts back the resting scale, which a press cut short by disabling may have left shrunken.
    GetSceneObject()->SetLocalScale(normal);
}

void ButtonScale::interactable(bool v) {
    // Raised before the value is stored: a listener that reads interactable() still sees the old
    // state and should use the argument.
    if (v != Interactable()) buttonInteractiveChanged.RaiseGuarded(v);
    SetInteractable(v);
    IsGrey(!v);
}

void ButtonScale::IsGrey(bool v) {
    if (v != m_IsGrey) {
        SetGrey(v);
        // The sprite has already changed here, but m_IsGrey has not, so IsGrey() still gives the
        // old look inside a listener.
        buttonFacadedChanged.RaiseGuarded(v);
    }
    m_IsGrey = v;
}

void ButtonScale::SetGrey(bool grey) {
    auto* image = GetComponent<QvnImage>();
    if (!image) return;
    if (grey)
        QvnImage::SetSpriteGrey(image);
    else
        QvnImage::SetSpriteNormal(image);
}

// Sends the present values again although nothing changed, for listeners that were added late.
void ButtonScale::ForceUpdateEvent() {
    if (!buttonInteractiveChanged.Empty()) buttonInteractiveChanged.RaiseGuarded(interactable());
    if (!buttonFacadedChanged.Empty()) buttonFacadedChanged.RaiseGuarded(IsGrey());
}

void ButtonScale::StopClickAnim() { Engine::Tween::CancelAll(GetSceneObject()); }

void ButtonScale::OnPointerDown(Engine::PointerEventData& e) {
    Selectable::OnPointerDown(e);
    // A refused press leaves the state as it was, so the matching pointer up finds no PRESSED and
    // plays no release.
    if (!Enabled() || !IsInteractable()) return;
    mCurState = ButtonState::PRESSED;
    TweenStep();
    PlayClickSound(clickAudioEvent);
}

void ButtonScale::OnPointerExit(Engine::PointerEventData& e) {
    Selectable::OnPointerExit(e);
    // Leaving only marks the press as cancelled; the scale stays shrunken until pointer up runs
    // the way back without a bounce.
    if (Enabled() && mCurState == ButtonState::PRESSED) mCurState = ButtonState::CANCEL;
}

void ButtonScale::OnPointerUp(Engine::PointerEventData& e) {
    Selectable::OnPointerUp(e);
    if (!Enabled()) return;
    if (mCurState == ButtonState::CANCEL) {
        TweenStep();
    } else if (mCurState == ButtonState::PRESSED) {
        mCurState = ButtonState::RELEASE;
        TweenStep();
    }
    // Must follow TweenStep, which reads the state to choose the tween.
    mCurState = ButtonState::NORMAL;
}

void ButtonScale::TweenStep() {
    Engine::SceneObject* own = GetSceneObject();
    // The button's own object, even when another object is scaled.
    if (Engine::Tween::IsTweening(own)) Engine::Tween::CancelAll(own);
    Engine::SceneObject* target = own;
    if (Engine::RectTransform* rt = controlTarget.Get()) target = rt->GetSceneObject();
    switch (mCurState) {
        case ButtonState::PRESSED:
            Engine::Tween::ScaleLocal(target, pressed, durationPress, {}, unscaleTime);
            break;
        case ButtonState::RELEASE:
            if (enableBound) {
                // The bounce starts from the scale reached so far, so a quick release does not
                // jump. With boundValue 0.15 and durationBound 0.15 it grows to 1.15 in 0.075 s
                // and settles to normal in another 0.075 s. The sign of boundValue does not
                // matter.
                const Engine::Vector3 start = target->LocalScale();
                const float peak = 1 + std::fabs(boundValue);
                const Engine::Vector3 top{peak, peak, peak};
                const Engine::Vector3 end = normal;
                Engine::Ref<Engine::SceneObject> ref(target);
                Engine::Tween::Step up{0, 1, durationBound / 2, [ref, start, top](float t) {
                                           if (auto* o = ref.Get())
                                               o->SetLocalScale(Engine::Vector3::Lerp(start, top, t));
                                       }};
                Engine::Tween::Step down{0, 1, durationBound / 2, [ref, top, end](float t) {
                                             if (auto* o = ref.Get())
                                                 o->SetLocalScale(Engine::Vector3::Lerp(top, end, t));
                                         }};
                Engine::Tween::Sequence(target, std::move(up), std::move(down), {}, unscaleTime);
                break;
            }
            // Without the bounce, a release returns to normal just as a cancel does.
            [[fallthrough]];
        case ButtonState::CANCEL:
            Engine::Tween::ScaleLocal(target, normal, durationPress, {}, unscaleTime);
            break;
        case ButtonState::NORMAL:
            break;
    }
}

void UIAudio::OnPointerDown(Engine::PointerEventData& e) {
    PlayClickSound(clickAudioEvent);
    // With DisHandler set the press ends at the sound; otherwise it goes up from the parent as a
    // click, skipping this object.
    if (DisHandler) return;
    Engine::SceneObject* parent = GetSceneObject() ? GetSceneObject()->Parent() : nullptr;
    if (parent)
        Engine::ExecuteEvents::ExecuteHierarchy<Engine::IPointerClickHandler>(
            parent, e, &Engine::IPointerClickHandler::OnPointerClick);
}

}  // namespace Qvn::UI

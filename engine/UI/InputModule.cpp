/*
 * BaseInput answers from the scripted pointer's state, and an override may add presses of its own.
 * ReadOverride forwards only what the override adds. Update leaves those reports for the event
 * system to apply, while Process also runs it at once.
 */
#include "engine/UI/InputModule.hpp"

#include "engine/SceneObject.hpp"
#include "engine/UI/EventSystem.hpp"

namespace Engine {

bool BaseInput::GetMouseButtonDown(int button) {
    const auto& state = PointerDriver::Current();
    return state.pressedThisFrame && static_cast<int>(state.button) == button;
}

bool BaseInput::GetMouseButtonUp(int button) {
    const auto& state = PointerDriver::Current();
    return state.releasedThisFrame && static_cast<int>(state.button) == button;
}

// The headless device has a mouse and no touch screen.
int BaseInput::touchCount() { return 0; }

bool BaseInput::mousePresent() { return true; }

Vector2 BaseInput::mousePosition() const { return PointerDriver::Current().position; }

InputModule* InputModule::Current() {
    EventSystem* system = EventSystem::Current();
    if (!system || !system->GetSceneObject()) return nullptr;
    return system->GetSceneObject()->GetComponent<InputModule>();
}

// Creates the default source on first use, so a call can add a component; null when there is
// neither an override nor a scene object.
BaseInput* InputModule::input() {
    if (BaseInput* source = m_override.Get()) return source;
    if (!m_default && GetSceneObject()) {
        BaseInput* own = GetSceneObject()->GetComponent<BaseInput>();
        m_default = own ? own : GetSceneObject()->AddComponent<BaseInput>();
    }
    return m_default.Get();
}

bool InputModule::ReadOverride() {
    BaseInput* source = m_override.Get();
    if (!source) return false;
    // What the scripted pointer did itself reaches the event system anyway.
    const bool down = source->GetMouseButtonDown(0) && !source->BaseInput::GetMouseButtonDown(0);
    // The qualified call bypasses the virtual override: if both answer true, true && !true gives
    // false and nothing is sent twice.
    const bool up = source->GetMouseButtonUp(0) && !source->BaseInput::GetMouseButtonUp(0);
    const Vector2 at = PointerDriver::Current().position;
    // Tested first, since the press branch alone would drop the release.
    if (down && up)
        PointerDriver::Tap(at);
    else if (down)
        PointerDriver::Press(at);
    else if (up)
        PointerDriver::Release();
    return down || up;
}

void InputModule::Update() { ReadOverride(); }

void InputModule::Process() {
    if (ReadOverride()) EventSystem::ProcessCurrent();
}

}  // namespace Engine

/*
 * Feeds clicks made in code to the UI through two queues, one of presses and one of releases,
 * which the button queries drain one entry per call. The utility functions fill the queues and
 * then call the module's Process themselves, so the click is handled within that call. They need
 * the attached component to have installed its input first; until then they find no CustomInput
 * and return.
 */
#include "infrastructure/Input/CustomInput.hpp"

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "engine/SceneObject.hpp"

namespace Qvn {

namespace {

// Null when the module has no input or one of another type. A non-null result also proves that
// Current() is not null, which the callers rely on when they call Process unchecked.
CustomInput* InstalledCustomInput() {
    auto* module = Engine::InputModule::Current();
    return module ? dynamic_cast<CustomInput*>(module->input()) : nullptr;
}

}  // namespace

void CustomInput::SimulateOnce(Engine::Vector2 pos) {
    downEvent.push_back(pos);
    upEvent.push_back(pos);
}

void CustomInput::SimulateLong(Engine::Vector2 pos) { downEvent.push_back(pos); }

bool CustomInput::GetMouseButtonDown(int button) {
    if (downEvent.empty()) return BaseInput::GetMouseButtonDown(button);
    downEvent.pop_front();
    return true;
}

bool CustomInput::GetMouseButtonUp(int button) {
    if (upEvent.empty()) return BaseInput::GetMouseButtonUp(button);
    upEvent.pop_front();
    return true;
}

int CustomInput::touchCount() { return Queued() ? 0 : BaseInput::touchCount(); }

bool CustomInput::mousePresent() { return Queued() || BaseInput::mousePresent(); }

void AttachCustomInput::Start() { StartRoutine(Attach()); }

Engine::Routine AttachCustomInput::Attach() {
    co_yield nullptr;
    auto* input = GetSceneObject()->AddComponent<CustomInput>();
    if (auto* module = Engine::InputModule::Current()) module->SetInputOverride(input);
}

void CustomInputUtility::SimulateOnceClick() {
    auto* input = InstalledCustomInput();
    if (!input) return;
    input->SimulateOnce({0, 0});
    Engine::InputModule::Current()->Process();
}

void CustomInputUtility::SimulateOnceClickDown() {
    auto* input = InstalledCustomInput();
    if (!input) return;
    input->SimulateLong({0, 0});
    Engine::InputModule::Current()->Process();
}

void CustomInputUtility::SimulateOnceDelayClick(float delay) {
    RoutineMgr::DelayCall(delay, [] { SimulateOnceClick(); });
}

GameActionRunnerOwner* GameActionRunnerOwner::I = nullptr;

void GameActionRunnerOwner::Awake() { I = this; }

void GameActionRunnerOwner::OnDestroy() {
    if (I == this) I = nullptr;
}

}  // namespace Qvn

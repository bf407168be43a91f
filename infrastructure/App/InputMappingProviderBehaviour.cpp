/*
 * Describes the mouse controls in two groups, zooming by scroll up and down and tapping by left
 * click, and hands them over when the platform's client asks the registered provider. The
 * registration lasts from Start to OnDestroy.
 */
#include "infrastructure/App/InputMappingProviderBehaviour.hpp"

namespace Qvn {

namespace {

using namespace Engine::InputMapping;

// The label is display text, while the id is widened to the int64 the platform's action takes. The
// control list is replaced by the one given control.
InputAction MouseBound(const char* label, InputMappingProviderBehaviour::ActionIds id, MouseAction control) {
    InputAction action;
    action.actionLabel = label;
    action.uniqueId = static_cast<int64_t>(id);
    action.inputControls.mouseActions = {control};
    return action;
}

}  // namespace

InputMap InputMappingProviderBehaviour::MyInputMappingProvider::OnProvideInputMap() {
    InputGroup zoom{"Zoom",
                    {MouseBound("Zoom In", ActionIds::ZoomIn, MouseAction::ScrollUp),
                     MouseBound("Zoom Out", ActionIds::ZoomOut, MouseAction::ScrollDown)}};
    InputGroup tap{"Tap", {MouseBound("Tap", ActionIds::Tab, MouseAction::LeftClick)}};
    InputMap map;
    map.inputGroups = {std::move(zoom), std::move(tap)};
    map.mouseSettings = MouseSettings{false, false};
    return map;
}

void InputMappingProviderBehaviour::Start() {
    GetInputMappingClient().SetInputMappingProvider(std::make_shared<MyInputMappingProvider>());
}

void InputMappingProviderBehaviour::OnDestroy() { GetInputMappingClient().ClearInputMappingProvider(); }

}  // namespace Qvn

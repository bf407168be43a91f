#pragma once
// The PC platform's input-mapping service, as far as a game declares its controls to it:
// the game hands one provider to the client; the platform asks that provider for the map
// when it shows the controls overlay. Headless there is no overlay, so the client only keeps
// the provider and a test (or a host) asks it with RequestInputMap. Main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine::InputMapping {

enum class MouseAction : int {
    LeftClick,
    RightClick,
    MiddleClick,
    ScrollUp,
    ScrollDown,
    MouseMovement,
    LeftDrag,
    RightDrag,
};

struct InputControls {
    std::vector<int32_t> keycodes;
    std::vector<MouseAction> mouseActions;
};

struct InputAction {
    std::string actionLabel;
    int64_t uniqueId = 0;
    InputControls inputControls;
};

struct InputGroup {
    std::string groupLabel;
    std::vector<InputAction> inputActions;
};

struct MouseSettings {
    bool allowMouseSensitivityAdjustment = false;
    bool invertMouseMovement = false;
};

struct InputMap {
    std::vector<InputGroup> inputGroups;
    MouseSettings mouseSettings;
};

class InputMappingProvider {
public:
    virtual ~InputMappingProvider() = default;
    virtual InputMap OnProvideInputMap() = 0;
};

class InputMappingClient {
public:
    // Replaces any earlier provider.
    void SetInputMappingProvider(std::shared_ptr<InputMappingProvider> provider);
    void ClearInputMappingProvider();
    std::shared_ptr<InputMappingProvider> Provider() const;
    // The platform's request: the provider's map, or none when no provider is set.
    std::shared_ptr<InputMap> RequestInputMap() const;

private:
    std::shared_ptr<InputMappingProvider> m_Provider;
};

// The process's one client.
InputMappingClient& GetInputMappingClient();

}  // namespace Engine::InputMapping

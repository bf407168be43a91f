#pragma once
// Tells the PC platform which mouse controls the game uses: registers its provider with the
// platform's input-mapping client when it starts and clears it when destroyed.

#include "engine/Component.hpp"
#include "engine/InputMapping.hpp"

namespace Qvn {

class InputMappingProviderBehaviour : public Engine::Component {
public:
    // Spelled as the platform's overlay names the tap action.
    enum class ActionIds : int64_t { Tab = 0, ZoomIn = 1, ZoomOut = 2 };

    class MyInputMappingProvider : public Engine::InputMapping::InputMappingProvider {
    public:
        Engine::InputMapping::InputMap OnProvideInputMap() override;
    };

protected:
    void Start() override;
    void OnDestroy() override;
};

}  // namespace Qvn

#pragma once
// A background template's component: adapts the background to the edition when its object
// starts, and puts the edition's own background picture behind everything else on it.
// Main thread only.

#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/SceneObject.hpp"

namespace Qvn::UI {

class LogoBackground : public Engine::Component {
public:
    LogoBackground() = default;
    LogoBackground(const LogoBackground& other)
        : Engine::Component(other),
          m_DomesticActiveObjects(other.m_DomesticActiveObjects),
          m_DomesticDeActiveObjects(other.m_DomesticDeActiveObjects) {}

    std::vector<Engine::Ref<Engine::SceneObject>> m_DomesticActiveObjects;
    std::vector<Engine::Ref<Engine::SceneObject>> m_DomesticDeActiveObjects;

    // The editions "j4" and "j9".
    static bool IsChannelOfQF();
    static std::string GetBackgroundTemplatePath();

protected:
    void Start() override;
};

}  // namespace Qvn::UI

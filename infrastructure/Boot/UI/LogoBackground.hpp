#pragma once
// A background template's component: adapts the background to the edition when its object
// starts, and puts the edition's own background picture behind everything else on it.
// The domestic-edition lists are set on the template as child paths, separated by ";",
// relative to this object. Main thread only.

#include <string>
#include <vector>

#include "engine/Component.hpp"

namespace Qvn::UI {

class LogoBackground : public Engine::Component {
public:
    LogoBackground() = default;
    LogoBackground(const LogoBackground& other)
        : Engine::Component(other),
          m_DomesticActiveObjects(other.m_DomesticActiveObjects),
          m_DomesticDeActiveObjects(other.m_DomesticDeActiveObjects) {}

    std::string m_DomesticActiveObjects;
    std::string m_DomesticDeActiveObjects;

    // The editions "j4" and "j9".
    static bool IsChannelOfQF();
    static std::string GetBackgroundTemplatePath();

protected:
    void Start() override;
};

}  // namespace Qvn::UI

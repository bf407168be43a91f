#pragma once
// The UI image that the facade's LoadImage fills: a component showing one sprite. The UI
// library's image derives from it.

#include <memory>

#include "engine/Component.hpp"

namespace Engine {
class Sprite;
}

namespace Qvn::ResourceManagement {

class UIImage : public Engine::Component {
public:
    const std::shared_ptr<Engine::Sprite>& sprite() const { return m_Sprite; }
    virtual void setSprite(std::shared_ptr<Engine::Sprite> value) { m_Sprite = std::move(value); }

private:
    std::shared_ptr<Engine::Sprite> m_Sprite;
};

}  // namespace Qvn::ResourceManagement

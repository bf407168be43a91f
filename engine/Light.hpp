#pragma once
// A scene light, as far as the client sets one: its shadow type. It draws nothing here.

#include "engine/Component.hpp"

namespace Engine {

enum class LightShadows : int { None = 0, Hard = 1, Soft = 2 };

class Light : public Component {
public:
    LightShadows shadows = LightShadows::None;
};

}  // namespace Engine

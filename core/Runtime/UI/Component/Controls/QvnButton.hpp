#pragma once
// The engine's button under the framework's name, so templates use the framework's type.

#include "engine/UI/Selectable.hpp"

namespace Qvn::UI {

class QvnButton : public Engine::Button {
public:
    QvnButton() = default;
    QvnButton(const QvnButton& other) = default;
};

}  // namespace Qvn::UI

#pragma once
// Anything that shows a progress value that moves to a target (bars drive images through it).

namespace Engine {
class Component;
class RectTransform;
}  // namespace Engine

namespace Qvn::UI {

class IProgressable {
public:
    virtual ~IProgressable() = default;
    virtual float Progress() const = 0;
    virtual Engine::RectTransform* FillRect() const = 0;
    virtual bool InProgress() const = 0;
    virtual Engine::Component* RoutineContainer() = 0;
    virtual void SetTargetProgress(float progress) = 0;
};

}  // namespace Qvn::UI

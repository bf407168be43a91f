#pragma once
// Pressing and clicking the UI from code: CustomInput is an input source that answers queued
// simulated presses and releases before the pointer's own state; AttachCustomInput installs
// one as the input module's override; CustomInputUtility performs clicks through it.
// Main thread only.

#include <deque>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/UI/InputModule.hpp"

namespace Qvn {

class CustomInput : public Engine::BaseInput {
public:
    // One press and one release (a click).
    void SimulateOnce(Engine::Vector2 pos);
    // One press only.
    void SimulateLong(Engine::Vector2 pos);

    // A queued press (or release) is taken and answers true, for any button; otherwise the
    // pointer's own answer. The queued points are not positions: presses happen where the
    // pointer is.
    bool GetMouseButtonDown(int button) override;
    bool GetMouseButtonUp(int button) override;
    // While anything is queued the module takes the mouse path, even on a touch device.
    int touchCount() override;
    bool mousePresent() override;

    std::deque<Engine::Vector2> downEvent;
    std::deque<Engine::Vector2> upEvent;

private:
    bool Queued() const { return !downEvent.empty() || !upEvent.empty(); }
};

// Waits one frame after it starts, then puts a CustomInput on its own object and makes it
// the current input module's input source.
class AttachCustomInput : public Engine::Component {
protected:
    void Start() override;

private:
    Engine::Routine Attach();
};

class CustomInputUtility {
public:
    // With a CustomInput installed: queues a click at (0, 0) and lets the module process
    // input at once; otherwise nothing.
    static void SimulateOnceClick();
    // The same with a press only.
    static void SimulateOnceClickDown();
    // SimulateOnceClick after `delay` seconds of game time.
    static void SimulateOnceDelayClick(float delay);
};

// The owner object of the gameplay's action runners (routines that run across frames).
class GameActionRunnerOwner : public Engine::Component {
public:
    // The last one created; null again once that one is destroyed.
    static GameActionRunnerOwner* I;

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace Qvn

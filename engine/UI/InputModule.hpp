#pragma once
// The input source of the UI event system and the module that reads it. The event system
// reads the scripted pointer itself every frame; an input source set as the module's
// override (a game's own source that simulates presses) is read by the module, and what it
// reports is handed to the scripted pointer at the pointer's current position:
// a press and a release in one read become a tap, either alone a press or a release. The
// event system applies them on the frames that follow, or at once through Process().
// Main thread only.

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"

namespace Engine {

class BaseInput : public Component {
public:
    // The scripted pointer's answers for this frame.
    virtual bool GetMouseButtonDown(int button);
    virtual bool GetMouseButtonUp(int button);
    virtual int touchCount();
    virtual bool mousePresent();
    Vector2 mousePosition() const;
};

class InputModule : public Component {
public:
    // The module on the current event system's object; nullptr when there is none.
    static InputModule* Current();
    // The override while it is alive, else the module's own source.
    BaseInput* input();
    BaseInput* inputOverride() const { return m_override.Get(); }
    void SetInputOverride(BaseInput* source) { m_override = source; }
    // Reads the override and lets the event system apply what it reported now.
    void Process();

protected:
    void Update() override;

private:
    // Hands the override's report to the scripted pointer; true when it reported anything.
    bool ReadOverride();
    Ref<BaseInput> m_override;
    Ref<BaseInput> m_default;
};

}  // namespace Engine

#pragma once
// The engine's key input, as far as the headless client has one: key presses that a host
// or a test injects. A press is seen by GetKeyDown during exactly one frame: the next
// frame begun after the press (Time::FrameCount). Any thread may press; read on the main
// thread.

namespace Engine {

// Key codes of the original engine that are used here.
enum class KeyCode : int { Escape = 27 };

class Input {
public:
    static bool GetKeyDown(KeyCode key);
    static void PressKey(KeyCode key);
    // Forgets every press not yet seen.
    static void Reset();
};

}  // namespace Engine

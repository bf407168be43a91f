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

    // Pointer state: a button is held while the scripted pointer (PointerDriver) holds it or
    // a test set it held; 0 left, 1 right, 2 middle.
    static bool GetMouseButton(int button);
    static void SetMouseButton(int button, bool held);
    // Fingers on the screen, as a test or host sets them.
    static int TouchCount();
    static void SetTouchCount(int count);
    // Forgets every press not yet seen, held buttons and touches.
    static void Reset();
};

}  // namespace Engine

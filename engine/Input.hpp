#pragma once
// The engine's key input, as far as the headless client has one: key presses that a host
// or a test injects. A press is seen by GetKeyDown during exactly one frame: the next
// frame begun after the press (Time::FrameCount). Any thread may press; read on the main
// thread.

#include "engine/Math.hpp"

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
    // The pointer's position in screen pixels (origin bottom-left), as a host or test sets it.
    static Vector3 MousePosition();
    static void SetMousePosition(Vector3 position);
    // A finger: where it is, how far it moved since the last frame, and its phase.
    enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };
    struct Touch {
        Vector2 position;
        Vector2 deltaPosition;
        TouchPhase phase = TouchPhase::Began;
    };
    // Touch `index` (0 = the first finger); a default touch when it is not set.
    static Touch GetTouch(int index);
    static void SetTouch(int index, Touch touch);
    // Forgets every press not yet seen, held buttons, the pointer position and touches.
    static void Reset();
};

}  // namespace Engine

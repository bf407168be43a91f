/*
 * Keeps input state that hosts and tests inject, and answers the engine's queries from it. All of
 * it sits in one process-wide object behind one mutex, so setters and getters may run on different
 * threads. Key presses are stored as future frame numbers and compared with the frame clock on
 * reading; the other values are plain last-written state.
 */
#include "engine/Input.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "engine/Time.hpp"
#include "engine/UI/EventSystem.hpp"

namespace Engine {
namespace {

struct Presses {
    std::mutex mutex;
    std::map<KeyCode, std::multiset<std::int64_t>> frames;  // frame in which each press is seen
    bool held[3] = {false, false, false};
    int touches = 0;
    Vector3 mouse;
    std::map<int, Input::Touch> touchStates;
};

// Never deleted, so the state stays valid for calls made while static objects are destroyed at
// exit.
Presses& State() {
    static Presses* presses = new Presses();
    return *presses;
}

}  // namespace

bool Input::GetKeyDown(KeyCode key) {
    const std::int64_t frame = Time::FrameCount();
    std::lock_guard lock(State().mutex);
    auto it = State().frames.find(key);
    if (it == State().frames.end()) return false;
    auto& frames = it->second;
    // The current frame's entry stays, so repeated queries within one frame give the same answer.
    frames.erase(frames.begin(), frames.lower_bound(frame));  // presses of frames gone by
    return frames.count(frame) > 0;
}

void Input::PressKey(KeyCode key) {
    std::lock_guard lock(State().mutex);
    auto& frames = State().frames[key];
    // Each press gets its own frame after the last one pending, so two presses are two downs.
    std::int64_t frame = Time::FrameCount() + 1;
    // Two presses during frame 10 are stored as 11 and 12.
    if (!frames.empty() && *frames.rbegin() >= frame) frame = *frames.rbegin() + 1;
    frames.insert(frame);
}

bool Input::GetMouseButton(int button) {
    if (button < 0 || button > 2) return false;
    {
        // The lock covers only the injected state and is released before the pointer driver is
        // asked.
        std::lock_guard lock(State().mutex);
        if (State().held[button]) return true;
    }
    const auto& pointer = PointerDriver::Current();
    return pointer.held && static_cast<int>(pointer.button) == button;
}

void Input::SetMouseButton(int button, bool held) {
    if (button < 0 || button > 2) return;
    std::lock_guard lock(State().mutex);
    State().held[button] = held;
}

int Input::TouchCount() {
    std::lock_guard lock(State().mutex);
    return State().touches;
}

// Independent of SetTouch: storing a touch does not change the count. A negative count becomes 0.
void Input::SetTouchCount(int count) {
    std::lock_guard lock(State().mutex);
    State().touches = count < 0 ? 0 : count;
}

Vector3 Input::MousePosition() {
    std::lock_guard lock(State().mutex);
    return State().mouse;
}

void Input::SetMousePosition(Vector3 position) {
    std::lock_guard lock(State().mutex);
    State().mouse = position;
}

Input::Touch Input::GetTouch(int index) {
    std::lock_guard lock(State().mutex);
    auto it = State().touchStates.find(index);
    return it == State().touchStates.end() ? Touch{} : it->second;
}

void Input::SetTouch(int index, Touch touch) {
    std::lock_guard lock(State().mutex);
    State().touchStates[index] = touch;
}

// The scripted pointer is left alone, so GetMouseButton can still report a button that it holds.
void Input::Reset() {
    std::lock_guard lock(State().mutex);
    State().mouse = {};
    State().touchStates.clear();
    State().frames.clear();
    for (bool& h : State().held) h = false;
    State().touches = 0;
}

}  // namespace Engine

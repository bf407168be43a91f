#include "engine/Input.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "engine/Time.hpp"

namespace Engine {
namespace {

struct Presses {
    std::mutex mutex;
    std::map<KeyCode, std::multiset<std::int64_t>> frames;  // frame in which each press is seen
};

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
    frames.erase(frames.begin(), frames.lower_bound(frame));  // presses of frames gone by
    return frames.count(frame) > 0;
}

void Input::PressKey(KeyCode key) {
    std::lock_guard lock(State().mutex);
    auto& frames = State().frames[key];
    // Each press gets its own frame after the last one pending, so two presses are two downs.
    std::int64_t frame = Time::FrameCount() + 1;
    if (!frames.empty() && *frames.rbegin() >= frame) frame = *frames.rbegin() + 1;
    frames.insert(frame);
}

void Input::Reset() {
    std::lock_guard lock(State().mutex);
    State().frames.clear();
}

}  // namespace Engine

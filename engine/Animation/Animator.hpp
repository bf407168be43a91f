#pragma once
// The least animation controller the scene helpers need: it plays a state by name and
// delivers animation events to methods registered by name. States carry no clips here;
// playing one records it so that callers and tests can read what runs.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/Component.hpp"

namespace Engine {

class Animator : public Component {
public:
    Animator() = default;
    Animator(const Animator& other) : Component(other), m_state(other.m_state) {}

    // Starts the state (again, from its beginning, when it already runs).
    void Play(std::string_view stateName) {
        m_state = std::string(stateName);
        ++m_playCount;
    }
    const std::string& CurrentState() const { return m_state; }
    int PlayCount() const { return m_playCount; }

    // Animation events: a method of the object, found by its name when an event fires.
    void RegisterEventMethod(std::string name, std::function<void(std::string_view)> method) {
        m_methods[std::move(name)] = std::move(method);
    }
    // False when no method of that name is registered.
    bool FireEvent(std::string_view method, std::string_view argument = {}) {
        auto it = m_methods.find(std::string(method));
        if (it == m_methods.end() || !it->second) return false;
        it->second(argument);
        return true;
    }

private:
    std::string m_state;
    int m_playCount = 0;
    std::unordered_map<std::string, std::function<void(std::string_view)>> m_methods;
};

}  // namespace Engine

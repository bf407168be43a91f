#pragma once
// The least animation controller the scene helpers and the animator adapter need: it plays
// a state by name and delivers animation events to methods registered by name. States may
// carry a clip (name, length, loop) on layer 0; parameters have the engine's type codes
// (Float 1, Int 3, Bool 4, Trigger 9), defaults and name hashes. Time advances only through
// ManualUpdate(deltaTime). Every call of the adapter's operations is
// journalled, so callers and tests can read what runs.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/AnimatorHash.hpp"
#include "engine/Component.hpp"

namespace Engine {

class Animator : public Component {
public:
    Animator() = default;
    Animator(const Animator& other)
        : Component(other),
          m_state(other.m_state),
          m_parameters(other.m_parameters),
          m_states(other.m_states) {}

    // Starts the state (again, from its beginning, when it already runs).
    void Play(std::string_view stateName) {
        m_state = std::string(stateName);
        m_time = 0;
        ++m_playCount;
    }
    const std::string& CurrentState() const { return m_state; }
    int PlayCount() const { return m_playCount; }

    struct Parameter {
        std::string name;
        int32_t nameHash = 0;
        int32_t type = 1;
        float defaultFloat = 0;
        int32_t defaultInt = 0;
        bool defaultBool = false;
        float floatValue = 0;
        int32_t intValue = 0;
        bool boolValue = false;
    };
    struct State {
        std::string name;
        std::string clip;
        float length = 1;
        bool loop = false;
    };
    void AddParameter(std::string name, int32_t type, float defaultFloat = 0, int32_t defaultInt = 0,
                      bool defaultBool = false) {
        Parameter p{name,         Engine::AnimatorNameHash(name),
                    type,         defaultFloat,
                    defaultInt,   defaultBool,
                    defaultFloat, defaultInt,
                    defaultBool};
        m_parameters.push_back(std::move(p));
    }
    void AddState(std::string name, std::string clip, float length = 1, bool loop = false) {
        m_states.push_back({std::move(name), std::move(clip), length, loop});
    }
    const std::vector<Parameter>& Parameters() const { return m_parameters; }
    const std::vector<State>& States() const { return m_states; }
    // By name or by name hash; an unknown one or another type is ignored (reads 0 or false).
    Parameter* FindParameter(std::string_view name) {
        for (auto& p : m_parameters)
            if (p.name == name) return &p;
        return nullptr;
    }
    Parameter* FindParameter(int32_t id) {
        for (auto& p : m_parameters)
            if (p.nameHash == id) return &p;
        return nullptr;
    }
    const State* FindState(int32_t hash) const {
        for (const auto& st : m_states)
            if (Engine::AnimatorNameHash(st.name) == hash) return &st;
        return nullptr;
    }

    // Starts the state from its beginning in fixed time (no offset).
    void PlayInFixedTime(std::string_view stateName) {
        Play(stateName);
        m_time = 0;
    }
    // Moves to the state over `duration` (normalised): it is the next state until then.
    void CrossFade(std::string_view stateName, float duration) {
        m_next = std::string(stateName);
        m_fadeLeft = duration;
    }
    const std::string& NextState() const { return m_next; }
    // The current state's time over its clip length, not clamped.
    float NormalizedTime() const {
        const State* st = CurrentStateRecord();
        const float length = st && st->length > 0 ? st->length : 1;
        return m_time / length;
    }
    // The manual update: time advances, a cross-fade ends once its (normalised) duration ran.
    void ManualUpdate(float deltaTime) {
        m_time += deltaTime;
        if (!m_next.empty()) {
            const State* st = CurrentStateRecord();
            m_fadeLeft -= deltaTime / (st && st->length > 0 ? st->length : 1);
            if (m_fadeLeft <= 0) {
                Play(m_next);
                m_next.clear();
            }
        }
    }
    void Journal(std::string line) { m_journal.push_back(std::move(line)); }
    const std::vector<std::string>& JournalLines() const { return m_journal; }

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
    const State* CurrentStateRecord() const {
        for (const auto& st : m_states)
            if (st.name == m_state) return &st;
        return nullptr;
    }

    std::string m_state;
    int m_playCount = 0;
    std::vector<Parameter> m_parameters;
    std::vector<State> m_states;
    std::string m_next;
    float m_time = 0, m_fadeLeft = 0;
    std::vector<std::string> m_journal;
    std::unordered_map<std::string, std::function<void(std::string_view)>> m_methods;
};

}  // namespace Engine

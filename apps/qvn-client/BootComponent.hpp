#pragma once
// The first scene's only component until the boot flow replaces it: proves the loop runs.

#include <cstdint>
#include <string>

#include "engine/Component.hpp"
#include "engine/Log.hpp"
#include "engine/Time.hpp"

namespace QvnClient {

class BootComponent : public Engine::Component {
public:
    // Logs a heartbeat every `every` frames (none for 0).
    explicit BootComponent(std::int64_t every = 60) : m_every(every) {}

protected:
    void Awake() override { Engine::Log::Info("BootComponent: Awake"); }
    void Start() override { Engine::Log::Info("BootComponent: Start"); }
    void Update() override {
        const auto frame = Engine::Time::FrameCount();
        if (m_every > 0 && frame % m_every == 0)
            Engine::Log::Info("BootComponent: frame " + std::to_string(frame) + ", time " +
                              std::to_string(Engine::Time::UnscaledTime()));
    }

private:
    std::int64_t m_every;
};

}  // namespace QvnClient

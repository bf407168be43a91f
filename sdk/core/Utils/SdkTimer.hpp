#pragma once
// A one-shot timer on the engine clock (Engine::Timer): fn runs on the main thread, in the
// first frame whose time has reached the delay. Stop() before it fired means it never fires;
// dropping the handle does not stop it. Any thread.

#include <cstdint>
#include <functional>
#include <memory>

namespace Engine {
class Timer;
}

namespace Zel::Utils {

class SdkTimer {
public:
    static std::shared_ptr<SdkTimer> Once(int64_t delayMs, std::function<void()> fn);
    void Stop();
    bool Fired() const;

private:
    std::shared_ptr<Engine::Timer> m_timer;
};

}  // namespace Zel::Utils

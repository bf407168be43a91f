#pragma once
// A one-shot timer on its own thread that reads the SDK clock (SdkClock), so tests can
// drive it; it fires within a few milliseconds after its time has come. Stop() before it
// fired means it never fires.

#include <cstdint>
#include <functional>
#include <memory>

namespace Zel::Utils {

class SdkTimer {
public:
    // Starts the timer; fn runs on the timer's thread.
    static std::shared_ptr<SdkTimer> Once(int64_t delayMs, std::function<void()> fn);
    void Stop();
    bool Fired() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace Zel::Utils

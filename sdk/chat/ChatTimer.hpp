#pragma once
// Repeating timers of the chat supervision, on the engine clock (Engine::Timer): every tick
// runs on the main thread, in the loop's actions phase, one tick at a time; tests drive them
// by stepping the loop.
//
// Start() arms the timer for one interval from now (a running timer keeps its schedule);
// Stop() disarms it; a tick already running finishes. Destroying the timer stops it. Any
// thread, also from a tick.

#include <cstdint>
#include <functional>
#include <memory>

namespace Engine {
class Timer;
}

namespace Zel::Chat {

class ChatTimer {
public:
    static std::shared_ptr<ChatTimer> Create(int64_t intervalMs, std::function<void()> tick);
    ~ChatTimer();
    ChatTimer(const ChatTimer&) = delete;
    ChatTimer& operator=(const ChatTimer&) = delete;

    void Start();
    void Stop();
    bool Enabled() const;
    // A running timer restarts its countdown with the new interval (at least 1 ms).
    void SetInterval(int64_t intervalMs);
    int64_t Interval() const;

private:
    explicit ChatTimer(std::shared_ptr<Engine::Timer> timer) : m_timer(std::move(timer)) {}
    std::shared_ptr<Engine::Timer> m_timer;
};

}  // namespace Zel::Chat

/*
 * Forwards its calls to an Engine::Timer, which Create sets up and the object keeps for its
 * lifetime.
 */
#include "sdk/chat/ChatTimer.hpp"

#include "engine/Timer.hpp"

namespace Zel::Chat {

std::shared_ptr<ChatTimer> ChatTimer::Create(int64_t intervalMs, std::function<void()> tick) {
    return std::shared_ptr<ChatTimer>(
        new ChatTimer(Engine::Timer::Create(intervalMs, std::move(tick), true)));
}

// m_timer is a shared pointer, so dropping it need not end the engine timer; Stop disarms it.
ChatTimer::~ChatTimer() { Stop(); }

void ChatTimer::Start() { m_timer->Start(); }
void ChatTimer::Stop() { m_timer->Stop(); }
bool ChatTimer::Enabled() const { return m_timer->Enabled(); }
void ChatTimer::SetInterval(int64_t intervalMs) { m_timer->SetInterval(intervalMs); }
int64_t ChatTimer::Interval() const { return m_timer->Interval(); }

}  // namespace Zel::Chat

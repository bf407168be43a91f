#include "sdk/core/Utils/SdkTimer.hpp"

#include "engine/Timer.hpp"

namespace Zel::Utils {

std::shared_ptr<SdkTimer> SdkTimer::Once(int64_t delayMs, std::function<void()> fn) {
    auto timer = std::make_shared<SdkTimer>();
    timer->m_timer = Engine::Timer::Create(delayMs, std::move(fn), false);
    timer->m_timer->Start();
    return timer;
}

void SdkTimer::Stop() {
    if (m_timer) m_timer->Stop();
}

bool SdkTimer::Fired() const { return m_timer && m_timer->TickCount() > 0; }

}  // namespace Zel::Utils

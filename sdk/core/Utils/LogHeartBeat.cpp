// The log heartbeat of CommonUtil: the gateway's character heartbeat every 30 s.

#include <memory>
#include <mutex>

#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/SdkTimer.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::Utils {
namespace {

constexpr int64_t kIntervalMs = 30000;

struct HeartBeat {
    std::mutex mutex;
    bool initLogHeart = false;
    bool exists = false;  // a timer was made
    bool running = false;
    uint64_t generation = 0;  // a stop or restart silences the tick in flight
    std::string countryCode;
    std::shared_ptr<SdkTimer> timer;
};
HeartBeat& TheHeartBeat() {
    static HeartBeat* beat = new HeartBeat();
    return *beat;
}

void Schedule(uint64_t generation);

void Tick(uint64_t generation) {
    std::string country;
    {
        std::lock_guard lock(TheHeartBeat().mutex);
        if (!TheHeartBeat().running || TheHeartBeat().generation != generation) return;
        country = TheHeartBeat().countryCode;
    }
    // The request layer and discovery are main-thread state: the send happens there.
    Chat::Utils::ZelThreadMgr::RunInMainThread([country] { SDKGateway::SendHeartBeatLog(country); });
    Schedule(generation);
}

// Caller need not hold the lock.
void Schedule(uint64_t generation) {
    auto timer = SdkTimer::Once(kIntervalMs, [generation] { Tick(generation); });
    std::lock_guard lock(TheHeartBeat().mutex);
    if (TheHeartBeat().generation == generation && TheHeartBeat().running)
        TheHeartBeat().timer = std::move(timer);
    else
        timer->Stop();
}

void Start() {
    uint64_t generation = 0;
    {
        std::lock_guard lock(TheHeartBeat().mutex);
        if (!TheHeartBeat().exists || TheHeartBeat().running) return;
        TheHeartBeat().running = true;
        generation = ++TheHeartBeat().generation;
    }
    Schedule(generation);
}

void Stop() {
    std::shared_ptr<SdkTimer> timer;
    {
        std::lock_guard lock(TheHeartBeat().mutex);
        if (!TheHeartBeat().exists) return;
        TheHeartBeat().running = false;
        ++TheHeartBeat().generation;
        timer = std::move(TheHeartBeat().timer);
    }
    if (timer) timer->Stop();
}

}  // namespace

void CommonUtil::InitLogHeartBeat() {
    {
        std::lock_guard lock(TheHeartBeat().mutex);
        if (TheHeartBeat().initLogHeart) return;
        TheHeartBeat().initLogHeart = true;
        TheHeartBeat().countryCode = Foundation::LocaleCountryCode();
        TheHeartBeat().exists = true;
    }
    Start();
    auto& manager = V3SDKManager::Instance();
    manager.RegisterEvent(
        V3EventType::OnApplicationPause,
        [](const EventArgs& args) {
            const bool paused =
                args.size() == 1 && args[0].type() == typeid(bool) && std::any_cast<bool>(args[0]);
            if (paused)
                Stop();
            else
                Start();
        },
        &TheHeartBeat());
    manager.RegisterEvent(
        V3EventType::OnApplicationQuit, [](const EventArgs&) { Stop(); }, &TheHeartBeat());
}

bool CommonUtil::LogHeartBeatRunning() const {
    std::lock_guard lock(TheHeartBeat().mutex);
    return TheHeartBeat().running;
}

void CommonUtil::ResetLogHeartBeatForTests() {
    Stop();
    std::lock_guard lock(TheHeartBeat().mutex);
    TheHeartBeat().initLogHeart = false;
    TheHeartBeat().exists = false;
}

}  // namespace Zel::Utils

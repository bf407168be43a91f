#include "sdk/login/AntiAddictionManager.hpp"

#include <mutex>

#include "engine/Text/DateTime.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/InternalSDK.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/ZelGameTime.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/SdkTimer.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/AuthAccountInfo.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuth.hpp"

namespace Zel {

using LoginSupport::Log;

namespace {

std::atomic<bool> g_made{false};
std::mutex g_timerMutex;  // the watch timer handle: callers on any thread

Engine::DateTime LocalOf(int64_t unixSeconds) {
    return Engine::DateTime::UnixEpoch().AddSeconds(static_cast<double>(unixSeconds)).ToLocalTime();
}

// Seconds from the clock reading to H:00:00 local of the same day (negative after it).
int64_t SecondsUntil(int hour, int64_t unixSeconds) {
    const Engine::DateTime local = LocalOf(unixSeconds);
    const Engine::DateTime target = local.Date().AddHours(hour);
    return (target.Ticks() - local.Ticks()) / Engine::TimeSpan::TicksPerSecond;
}

void RunOnMain(std::function<void()> action) {
    Chat::Utils::ZelThreadMgr::RunInMainThread(std::move(action), false);
}

}  // namespace

AntiAddictionManager::AntiAddictionManager() { latestGameTime = ZelGameTime::AntiTime(); }

AntiAddictionManager& AntiAddictionManager::Instance() {
    static AntiAddictionManager* instance = [] {
        g_made = true;
        return new AntiAddictionManager();
    }();
    return *instance;
}

bool AntiAddictionManager::HasInstance() { return g_made.load(); }

void AntiAddictionManager::ResetForTests() {
    StopCheckTimer();
    m_playing = false;
    isNotifyDurationTime = false;
    m_check = {};
    ExitCallBack = {};
}

bool AntiAddictionManager::Watching() const {
    std::lock_guard lock(g_timerMutex);
    return antiCheckTimer != nullptr;
}

bool AntiAddictionManager::StopCheckTimer() {
    Log("Stop anti addiction check timer.");
    std::lock_guard lock(g_timerMutex);
    ++m_generation;
    if (!antiCheckTimer) return false;
    antiCheckTimer->Stop();
    antiCheckTimer.reset();
    return true;
}

void AntiAddictionManager::Arm(uint64_t generation) {
    // The tick reads main-thread records: it runs there, the re-arm stays on the timer.
    auto timer = Utils::SdkTimer::Once(timeCheckHeartInterval, [this, generation] {
        if (generation != m_generation.load()) return;
        Arm(generation);
        RunOnMain([this, generation] {
            if (generation == m_generation.load()) CheckGamingDuration();
        });
    });
    std::lock_guard lock(g_timerMutex);
    if (generation != m_generation.load()) {
        timer->Stop();
        return;
    }
    antiCheckTimer = std::move(timer);
}

void AntiAddictionManager::CheckAuthedAntiAddiction(OnZelFinish<std::any> callBack) {
    if (m_check) return m_check(std::move(callBack));
    try {
        Check(std::move(callBack));
    } catch (const std::exception& e) {
        const std::string text = std::string("Exception checkAuthedAntiAddiction.e=") + e.what();
        Log(text);
        if (callBack) callBack(true, Codes::CODE_SUCCEED, text, std::any());
    }
}

void AntiAddictionManager::Check(OnZelFinish<std::any> callBack) {
    m_playing = false;
    isNotifyDurationTime = false;
    StopCheckTimer();
    V3SDKManager& manager = V3SDKManager::Instance();
    if (IsBlank(manager.AccountToken())) {
        Log("Fail check authed anti addiction while addictionInfo null.Check if init and login succeed?");
        if (callBack)
            callBack(true, Codes::CODE_FAIL, "AddictionInfo null.Check if init and login succeed?",
                     std::any());
        return;
    }
    const AntiAddictionInfo info = manager.AuthResultInfo()->GetAntiAddictionInfo();
    if (info.IsAdult) {
        Log("This is adult account,not need anti addiction check.");
        if (callBack) callBack(true, Codes::CODE_SUCCEED, "Adult with none login limit.", std::any());
        return;
    }
    if (!info.IsHoliday) {
        Log("This is NOT adult account,and is NOT in play allow time.");
        InternalSDK::ShowAntiAddictionNotPlayAllowTime(callBack);
        return;
    }
    const uint64_t generation = ++m_generation;
    Arm(generation);
    const int64_t now = ZelGameTime::AntiTime();
    latestGameTime = now;
    if (info.isPlayAllowTime) {
        m_playing = true;
        const int64_t left = SecondsUntil(21, now);
        Log(Engine::Format("This is NOT adult account,but is play allow time.antiTime={0} gameTimeSpan={1}",
                           now, left));
        if (callBack)
            callBack(true, Codes::CODE_SUCCEED, "NOT adult account,but is play allow time.", std::any());
        if (left >= 0 && left < 901) showAntiDurationDialog(left);
        return;
    }
    const Engine::DateTime local = LocalOf(now);
    const int hour = local.Hour();
    if (hour < 19 || hour >= 21) {
        Log(Engine::Format(
            "This is NOT adult account,and is near in play allow time.dateHour={0} gameTime={1} dateTime={2}",
            hour, now, local.ToString()));
        InternalSDK::ShowAntiAddictionNotPlayAllowTime(callBack);
        return;
    }
    const int64_t duration = SecondsUntil(20, now);
    Log(Engine::Format("This is NOT adult account,but is nearing play allow time.duration={0}", duration) +
        Engine::Format(" dateHour={0} {1} endTime={2}  dateTime={3}", hour, now, now + duration,
                       local.ToString()));
    InternalSDK::ShowAntiAddictionCountDown(duration, callBack);
}

void AntiAddictionManager::showAntiDurationDialog(int64_t duration) {
    if (isNotifyDurationTime.exchange(true)) {
        Log(Engine::Format("Not need show anti duration dialog while has been notified duration time.{0} {1}",
                           duration, latestGameTime.load()));
        return;
    }
    InternalSDK::showAntiAddictionDurationDialog(duration, OnZelFinish<std::any>());
}

void AntiAddictionManager::CheckGamingDuration() {
    const int64_t now = ZelGameTime::AntiTime();
    if (now < 1 || !m_playing) return;
    auto record = SDKAuth::AuthResultInfo();
    if (!record || IsBlank(record->jwt)) {
        Log("Not need CheckGaming Anti addiction duration while jwt is null.");
        return;
    }
    const int64_t lastSpan = SecondsUntil(21, latestGameTime.load());
    const int64_t currentSpan = SecondsUntil(21, now);
    latestGameTime = now;
    if (lastSpan < 0) return;
    if (currentSpan <= 0) {
        RunOnMain([this, lastSpan, currentSpan, now] {
            Log(Engine::Format(
                "To show anti addiction time up dialog.lastSpan={0} currentSpan={1} gameTime={2}", lastSpan,
                currentSpan, now));
            InternalSDK::ShowAntiAddictionTimeUp([this](bool, int, const std::string&, std::any) {
                RunOnMain([this] {
                    if (ExitCallBack)
                        ExitCallBack(Login::ResultCode::ExitGame,
                                     "Anti addiction time up and user ui shown.");
                });
            });
        });
        return;
    }
    if (currentSpan <= 900 && lastSpan >= 900 && lastSpan <= 3599) {
        RunOnMain([this, lastSpan, currentSpan, now] {
            Log(Engine::Format(
                "To notify anti addiction time will up dialog.lastSpan={0} currentSpan={1} gameTime={2}",
                lastSpan, currentSpan, now));
            showAntiDurationDialog(currentSpan);
        });
    }
}

}  // namespace Zel

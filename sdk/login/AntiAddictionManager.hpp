#pragma once
// The play-time rules for minors on mainland builds: at login the account's play-time
// record decides whether the player may play (with a warning when little time is left, a
// count-down to the allowed hour, or a refusal), and while a minor plays a 5 s watch ends
// the game when the allowed hour is over. The native library of the domestic channel
// shows the dialogs; every hour here is a local hour of the play-time clock.

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/login/SDKLogin.hpp"

namespace Zel {

namespace Utils {
class SdkTimer;
}

class AntiAddictionManager {
public:
    static constexpr int64_t timeCheckHeartInterval = 5000;
    using CheckHandler = std::function<void(OnZelFinish<std::any> callBack)>;

    // Made on first use.
    static AntiAddictionManager& Instance();
    static bool HasInstance();

    // Answers (request succeeded, code, message, data): 2000 the player may play, 2001 no
    // play-time record, or the answer of the dialog shown (2003: the player left it).
    void CheckAuthedAntiAddiction(OnZelFinish<std::any> callBack);
    // True when a watch timer ran.
    bool StopCheckTimer();
    // The game's request-to-leave callback (the SDK manager's common callback).
    SDKLogin::ExitCallBack ExitCallBack;

    // One watch tick (the timer's; public for the rules' own tests).
    void CheckGamingDuration();
    bool Watching() const;
    bool isPlayingGame() const { return m_playing.load(); }

    // Replaces the check (tests of its callers); an empty handler restores it.
    void SetCheckHandlerForTests(CheckHandler handler) { m_check = std::move(handler); }
    // A new process (tests).
    void ResetForTests();

private:
    AntiAddictionManager();
    void Check(OnZelFinish<std::any> callBack);
    void showAntiDurationDialog(int64_t duration);
    void Arm(uint64_t generation);

    std::atomic<bool> m_playing{false};
    std::atomic<int64_t> latestGameTime{0};
    std::atomic<bool> isNotifyDurationTime{false};
    // The watch: a one-shot timer re-armed by each tick; a stop drops the chain.
    std::shared_ptr<Utils::SdkTimer> antiCheckTimer;
    std::atomic<uint64_t> m_generation{0};
    CheckHandler m_check;
};

}  // namespace Zel

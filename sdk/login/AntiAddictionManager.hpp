#pragma once
// The seam of the play-time rules for minors that the login facade calls after a login:
// the check of a signed-in account, its exit callback and the stop of its watch. The rules
// themselves install their check here; without one a check lets the player in (2000).

#include <any>
#include <functional>

#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/login/SDKLogin.hpp"

namespace Zel {

class AntiAddictionManager {
public:
    using CheckHandler = std::function<void(OnZelFinish<std::any> callBack)>;

    // Made on first use.
    static AntiAddictionManager& Instance();
    static bool HasInstance();

    // Answers (request succeeded, error code, message, data); 2000 lets the player in,
    // 2003 means the player left the play-time dialog.
    void CheckAuthedAntiAddiction(OnZelFinish<std::any> callBack);
    void StopCheckTimer();
    SDKLogin::ExitCallBack ExitCallBack;

    void SetCheckHandler(CheckHandler handler) { m_check = std::move(handler); }
    void SetStopHandler(std::function<void()> handler) { m_stop = std::move(handler); }

private:
    AntiAddictionManager() = default;
    CheckHandler m_check;
    std::function<void()> m_stop;
};

}  // namespace Zel

#include "sdk/login/AntiAddictionManager.hpp"

#include <atomic>

#include "sdk/core/Results/Codes.hpp"
#include "sdk/login/LoginSupport.hpp"

namespace Zel {
namespace {

std::atomic<bool> g_made{false};

}  // namespace

AntiAddictionManager& AntiAddictionManager::Instance() {
    static AntiAddictionManager* instance = [] {
        g_made = true;
        return new AntiAddictionManager();
    }();
    return *instance;
}

bool AntiAddictionManager::HasInstance() { return g_made.load(); }

void AntiAddictionManager::CheckAuthedAntiAddiction(OnZelFinish<std::any> callBack) {
    if (m_check) return m_check(std::move(callBack));
    LoginSupport::Log("Play-time rules not installed, the check passes.");
    if (callBack) callBack(true, Codes::CODE_SUCCEED, "", std::any());
}

void AntiAddictionManager::StopCheckTimer() {
    if (m_stop) m_stop();
}

}  // namespace Zel

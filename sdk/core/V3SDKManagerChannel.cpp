// The SDK manager's hooks into the channel SDK and the host's settings; the channel SDK is
// reached through the floors above the core (UpperFloors).

#include "engine/Text/Format.hpp"
#include "sdk/core/Manager/UpperFloors.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {
namespace {
void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "V3SDKManager");
}
}  // namespace

bool V3SDKManager::HasChannelExitDialog() { return UpperFloors()->HasChannelExitDialog(); }

void V3SDKManager::ExitGame(ManagerCallback callback) { UpperFloors()->ExitGame(std::move(callback)); }

void V3SDKManager::SetCommonCallback(const std::function<void(int code, const std::string& msg)>& callBack) {
    Log(Engine::Format("Set common callback.{0}", static_cast<bool>(callBack)));
    Login::ExitCallBack exit;
    if (callBack)
        exit = [callBack](Login::ResultCode code, const std::string& msg) {
            callBack(static_cast<int>(code), msg);
        };
    UpperFloors()->SetExitCallback(std::move(exit));
}

void V3SDKManager::SetOnLogoutRequestedCallback(const std::function<void()>& callBack) {
    Log(Engine::Format("Set on logout requested callback.{0}", static_cast<bool>(callBack)));
    UpperFloors()->SetOnLogoutRequestedCallback(callBack);
}

}  // namespace Zel

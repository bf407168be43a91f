// The SDK manager's hooks into the channel SDK and the host's settings (above sdk/core with
// the channel bridges).

#include "engine/Text/Format.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/AntiAddictionManager.hpp"

namespace Zel {
namespace {
void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "V3SDKManager");
}
}  // namespace

bool V3SDKManager::HasChannelExitDialog() { return ZelSdk::HasChannelExitDialog(); }

void V3SDKManager::ExitGame(ManagerCallback callback) { ZelSdk::ExitGame(std::move(callback)); }

void V3SDKManager::SetCommonCallback(const std::function<void(int code, const std::string& msg)>& callBack) {
    Log(Engine::Format("Set common callback.{0}", static_cast<bool>(callBack)));
    SDKLogin::ExitCallBack exit;
    if (callBack)
        exit = [callBack](Login::ResultCode code, const std::string& msg) {
            callBack(static_cast<int>(code), msg);
        };
    ZelSdk::SetAntiAddictionListener(exit);
    ZelSdk::SetMustUpdateListener(exit);
    ZelSdk::SetRejectPrivacyListener(exit);
    AntiAddictionManager::Instance().ExitCallBack = exit;
}

void V3SDKManager::SetOnLogoutRequestedCallback(const std::function<void()>& callBack) {
    Log(Engine::Format("Set on logout requested callback.{0}", static_cast<bool>(callBack)));
    ZelSdk::SetOnLogoutRequestedCallback(callBack);
}

}  // namespace Zel

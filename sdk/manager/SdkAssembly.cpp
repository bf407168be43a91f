#include "sdk/manager/SdkAssembly.hpp"

#include <memory>

#include "sdk/channel/RoleDoors.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/UpperFloors.hpp"
#include "sdk/login/AntiAddictionManager.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthParameterTool.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/services/push/SDKPush.hpp"

namespace Zel::SdkAssembly {
namespace {

class Floors final : public IUpperFloors {
public:
    void StartChannelSdk() override { ZelSdk::Init(); }
    void LoadChannelParameters() override { SDKAuthParameterTool::LoadZelConfig(); }
    void ClearBadgeNumber() override { SDKPush::ClearBadgeNumber(); }
    bool HasChannelExitDialog() override { return ZelSdk::HasChannelExitDialog(); }
    void ExitGame(V3SDKManager::ManagerCallback callback) override { ZelSdk::ExitGame(std::move(callback)); }
    void SetExitCallback(Login::ExitCallBack exit) override {
        ZelSdk::SetAntiAddictionListener(exit);
        ZelSdk::SetMustUpdateListener(exit);
        ZelSdk::SetRejectPrivacyListener(exit);
        AntiAddictionManager::Instance().ExitCallBack = exit;
    }
    void SetOnLogoutRequestedCallback(Login::LogoutRequestedCallback callBack) override {
        ZelSdk::SetOnLogoutRequestedCallback(std::move(callBack));
    }
    void SubmitRoleInfo(int32_t type, const SDKCharacterInfo& characterInfo) override {
        ZelSdk::SubmitRoleInfo(type, characterInfo.CharacterId, characterInfo.NickName,
                               characterInfo.CharacterLevel, characterInfo.CharacterCreateTime,
                               characterInfo.ServerId, characterInfo.ZoneName);
    }
};

}  // namespace

void Install() {
    if (!UpperFloorsInstalled()) InstallUpperFloors(std::make_shared<Floors>());
    RoleDoors::SetCertification(&SDKAuth::makeCertification);
    RoleDoors::SetConfigValue(&SDKAuthParameterTool::GetValueWithKey);
    RoleDoors::SetVerifyOrder([](const std::string& data, const std::string& provider,
                                 OnZelFinish<std::string> callback,
                                 const std::map<std::string, std::string>& headers) {
        SDKPayV3::HandleVerifyOrder(data, provider, std::move(callback), headers);
    });
}

}  // namespace Zel::SdkAssembly

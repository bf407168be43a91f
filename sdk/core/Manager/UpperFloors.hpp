#pragma once
// What V3SDKManager and SDKGateway reach above sdk/core: the channel SDK (its start, exit
// dialog, the host's exit and log-out callbacks, the role report), the login configuration
// and the push badge. The top floor installs the one implementation at start-up
// (SdkAssembly::Install, sdk/manager), before V3SDKManager::Init; a call made before that
// logs an error and does nothing.

#include <cstdint>
#include <memory>

#include "sdk/core/Types/LoginTypes.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {

class SDKCharacterInfo;

class IUpperFloors {
public:
    virtual ~IUpperFloors() = default;
    // ZelSdk::Init.
    virtual void StartChannelSdk() = 0;
    // SDKAuthParameterTool::LoadZelConfig.
    virtual void LoadChannelParameters() = 0;
    // SDKPush::ClearBadgeNumber.
    virtual void ClearBadgeNumber() = 0;
    virtual bool HasChannelExitDialog() = 0;
    virtual void ExitGame(V3SDKManager::ManagerCallback callback) = 0;
    // The channel's anti-addiction, must-update and reject-privacy listener and the play-time
    // manager's exit callback.
    virtual void SetExitCallback(Login::ExitCallBack exit) = 0;
    virtual void SetOnLogoutRequestedCallback(Login::LogoutRequestedCallback callBack) = 0;
    virtual void SubmitRoleInfo(int32_t type, const SDKCharacterInfo& characterInfo) = 0;
};

void InstallUpperFloors(std::shared_ptr<IUpperFloors> floors);
// The installed floors, or a stand-in that logs each call as missing.
std::shared_ptr<IUpperFloors> UpperFloors();
bool UpperFloorsInstalled();

}  // namespace Zel

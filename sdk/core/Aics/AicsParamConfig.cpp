#include "sdk/core/Aics/AicsParamConfig.hpp"

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::SDK::AICS {

AicsParamConfig::AicsParamConfig()
    : GameId(V3SDKManager::Instance().appInfo().GameId),
      NameAddress(V3SDKManager::Instance().appInfo().NameAddress),
      AccountToken(Utils::GlobalUtil::sCharacterJwtToken.Get()) {}

std::shared_ptr<AicsParamConfig> AicsParamConfig::Current() {
    if (!AicsConstant::AicsParamConfig) AicsConstant::AicsParamConfig = std::make_shared<AicsParamConfig>();
    return AicsConstant::AicsParamConfig;
}

std::string AicsParamConfig::ToString() const {
    return "GameId: " + GameId + ", Udid: " + Udid + ", NameAddress: " + NameAddress +
           ", GameLanguage: " + GameLanguage + ", GameVersion: " + GameVersion + ",PlayerId: " + PlayerId +
           ", LogFilePath: " + LogFilePath +
           ", CustomParams: " + Qvn::TMiniJSON::Serialize(Object(CustomParams));
}

}  // namespace Zel::SDK::AICS

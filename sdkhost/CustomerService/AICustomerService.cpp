#include "sdkhost/CustomerService/AICustomerService.hpp"

#include "core/Runtime/Debug/LogDispatcher.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "sdk/core/Aics/AicsParamConfig.hpp"
#include "sdk/core/Aics/SDKAicsManager.hpp"

namespace Qvn {

using Zel::SDK::AICS::AicsParamConfig;
using Zel::SDK::AICS::SDKAicsManager;

bool AICustomerService::Shown() const { return SDKAicsManager::Instance().IsAicsShowing(); }

void AICustomerService::Init(const ISDKInfoProvider& provider) {
    UpdateConfig(provider);
    std::weak_ptr<State> weak = m_State;
    SDKAicsManager::Instance().SetUnreadMessageListener([weak](int32_t count) {
        auto state = weak.lock();
        if (!state) return;
        state->UnreadMsgCount.store(count);
        state->MessageReceived.Raise(count);
    });
}

void AICustomerService::UpdateConfig(const ISDKInfoProvider& provider) {
    auto config = AicsParamConfig::Current();
    config->Udid = provider.UDID();
    config->GameVersion = provider.GameVersion();
    config->GameLanguage = Localization::LocalizationMgr::CurrentLanguage();
    config->LogFilePath = LogDispatcher::LogFilePath();
    SDKAicsManager::Instance().UpdateConfig(config);
}

void AICustomerService::ShowFaqs(float) { SDKAicsManager::Instance().ShowAllFaqSections(std::nullopt); }

void AICustomerService::SetUserInfo(const ISDKInfoProvider&) {}

void AICustomerService::OpenQuestionnaire(const std::string& id, const std::string& sendID) {
    SDKAicsManager::Instance().OpenQuestionnairePage(id, sendID);
}

}  // namespace Qvn

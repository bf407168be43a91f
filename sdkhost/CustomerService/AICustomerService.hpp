#pragma once
// Customer service over the game-service SDK's bridge to the native customer-service
// library (Zel::SDK::AICS::SDKAicsManager). Without the library every call only logs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "sdkhost/CustomerService/ICustomerService.hpp"

namespace Qvn {

class AICustomerService final : public ICustomerService {
public:
    bool Shown() const override;
    int32_t UnreadMsgCount() const override { return m_State->UnreadMsgCount.load(); }
    void SetUnreadMsgCount(int32_t count) { m_State->UnreadMsgCount.store(count); }
    Engine::Event<int32_t>& MessageReceived() override { return m_State->MessageReceived; }
    void Init(const ISDKInfoProvider& provider) override;
    // Udid and game version from the provider, the interface language and the log file
    // of this process, pushed to the library.
    void UpdateConfig(const ISDKInfoProvider& provider) override;
    void ShowFaqs(float payTotal) override;
    void SetUserInfo(const ISDKInfoProvider& provider) override;
    void OpenQuestionnaire(const std::string& id, const std::string& sendID) override;

private:
    // Shared with the library's listener, which outlives nothing it cannot reach: a report
    // after the service is gone is dropped.
    struct State {
        std::atomic<int32_t> UnreadMsgCount{0};
        Engine::Event<int32_t> MessageReceived;
    };
    std::shared_ptr<State> m_State = std::make_shared<State>();
};

}  // namespace Qvn

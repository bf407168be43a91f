#pragma once
// The in-game customer service: FAQ pages, questionnaires and the count of unread replies.
// Main thread, except that MessageReceived handlers may be added and removed from any thread.

#include <cstdint>
#include <string>

#include "engine/Event.hpp"
#include "sdkhost/SDK/SDKProviders.hpp"

namespace Qvn {

class ICustomerService {
public:
    virtual ~ICustomerService() = default;
    // Whether the customer-service screens are showing.
    virtual bool Shown() const = 0;
    virtual int32_t UnreadMsgCount() const = 0;
    // Raised with the unread count after each report of the service.
    virtual Engine::Event<int32_t>& MessageReceived() = 0;
    // Configures the service and starts listening for unread replies (once, at boot).
    virtual void Init(const ISDKInfoProvider& provider) = 0;
    // Hands the device and game facts of this moment to the service again.
    virtual void UpdateConfig(const ISDKInfoProvider& provider) = 0;
    // Opens the home page with all FAQ sections, whatever the player paid.
    virtual void ShowFaqs(float payTotal) = 0;
    virtual void SetUserInfo(const ISDKInfoProvider& provider) = 0;
    virtual void OpenQuestionnaire(const std::string& id, const std::string& sendID) = 0;
};

}  // namespace Qvn

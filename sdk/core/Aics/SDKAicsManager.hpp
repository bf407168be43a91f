#pragma once
// The bridge to the maker's Android customer-service library
// ("com.kvo.aics.AiCustomServiceSDK"): FAQ pages, forms, the help chat, questionnaires,
// redemption codes, a silent network check and the unread-reply count.
//
// Calls run on the caller's (main) thread; each logs "SDKAicsManager " + its name and does
// nothing further without the library. The library's listener answers arrive on its own
// threads and reach the kept callbacks on the SDK's main-thread queue. Only the last
// callback given is held.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Aics/AicsParamConfig.hpp"

namespace Zel::SDK::AICS {

class SDKAicsManager {
public:
    using UnreadMessageCallback = std::function<void(int32_t unreadMessageCount)>;
    using SilentNetDiagnoseCallback = std::function<void(bool isSuccess, const std::string& message)>;

    class UnreadMessageListener : public Engine::JavaProxy {
    public:
        UnreadMessageListener();
    };
    class SilentNetDiagnoseListener : public Engine::JavaProxy {
    public:
        SilentNetDiagnoseListener();
    };

    static SDKAicsManager& Instance();

    bool UpdateConfig(const std::shared_ptr<AicsParamConfig>& config);
    bool IsAicsShowing();
    void SetUnreadMessageListener(UnreadMessageCallback callback);
    void ShowFaqDetail(const std::optional<std::string>& detailId,
                       const std::optional<std::string>& launchDiagnoseConfirm);
    void ShowFormPage(const std::optional<std::string>& formId,
                      const std::optional<std::string>& launchDiagnoseConfirm);
    void ShowAllFaqSections(const std::optional<std::string>& launchDiagnoseConfirm);
    void SilentNetDiagnose(SilentNetDiagnoseCallback callback);
    void OpenRedemptionCode(const std::string& serverId, const std::string& playerId,
                            const std::string& configId);
    void OpenQuestionnairePage(const std::optional<std::string>& questionnaireId,
                               const std::optional<std::string>& distributeId);

    // A new process: forgets the kept library instance and callbacks (for tests).
    void ResetForTests();

private:
    SDKAicsManager() = default;
    Engine::JavaObject* GetAndroidAicsInstance();

    std::mutex m_mutex;
    Engine::JavaObject m_android;
    static inline std::mutex s_callbackMutex;
    static inline UnreadMessageCallback _unreadMessageCallback;
    static inline SilentNetDiagnoseCallback _silentNetDiagnoseCallback;
};

}  // namespace Zel::SDK::AICS

#pragma once
// The player's consent to advertising and analytics storage. EU players see the maker's
// consent dialog ("com.kvo.ad.permissions.ZelADPermissionsManager"); everyone else is
// granted all four consents without a dialog; a choice once stored is answered from the
// preferences on later starts. Requests on the main thread; the dialog answers on a Java
// thread and the callback runs there.

#include <functional>
#include <mutex>
#include <string>

#include "engine/Java/JavaBridge.hpp"

namespace Zel::Utils {

enum class ADPermissionType : int {
    None = 0,
    ADStorage = 1,
    AnalyticsStorage = 2,
    ADUserData = 4,
    ADPersonalization = 8,
};

class ADPermissionsUtil {
public:
    using Callback = std::function<void(ADPermissionType type)>;

    static constexpr const char* ADStorageStr = "ad_storage";
    static constexpr const char* AnalyticsStorageStr = "analytics_storage";
    static constexpr const char* ADUserDataStr = "ad_user_data";
    static constexpr const char* ADPersonalizationStr = "ad_personalization_signals";
    static constexpr const char* _adPermissionKey = "ad_permission_key";
    // Stored when the dialog grants nothing: no consent name, so it reads as None and the
    // dialog is not shown again.
    static constexpr const char* NothingGrantedMarker = "none";

    class ZelADPermissionsInterface : public Engine::JavaProxy {
    public:
        ZelADPermissionsInterface();
    };

    static ADPermissionsUtil& Instance();

    // A failure of the dialog call itself reaches the caller.
    static void RequestPermission(const std::string& countryCode, Callback callback);
    static ADPermissionType GetPermissionTypes(const std::string& permissions);
    static bool IsEU(const std::string& countryCode);
    void RequestAndroidPermission();

    // A new process: forgets the kept activity and callback (for tests).
    void ResetForTests();

private:
    ADPermissionsUtil() = default;
    void Answer(ADPermissionType type);
    void OnDialogAnswer(const std::string& permissions);

    std::mutex m_mutex;
    Callback _callback;
    Engine::JavaObject m_activity;
};

}  // namespace Zel::Utils

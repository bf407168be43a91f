#pragma once
// Events, purchases, the ad-consent state and the instance id for the mobile analytics SDK.
// The wrapper counts as initialised once the shared dependency check reported the SDK
// available; until then events only leave a note. The consent is handed to the SDK once
// per install (preference "AdsPermissionsFlag"); later changes are only remembered.
// Main thread.

#include <optional>
#include <string>

#include "engine/Cancellation.hpp"
#include "engine/Task.hpp"
#include "sdk/core/Consent/ADPermissionsUtil.hpp"
#include "sdkhost/Statistics/IPurchaseInfo.hpp"

namespace Qvn {

class FirebaseAnalytics {
public:
    using ADPermissionType = Zel::Utils::ADPermissionType;
    static constexpr const char* AdsPermissionsFlag = "AdsPermissionsFlag";
    // The SDK's predefined purchase event and parameters.
    static constexpr const char* EventPurchase = "purchase";
    static constexpr const char* ParameterAffiliation = "affiliation";
    static constexpr const char* ParameterCurrency = "currency";
    static constexpr const char* ParameterValue = "value";
    static constexpr const char* ParameterPrice = "price";

    static bool IsInitialized();
    static bool DebugModeFirebase();
    static const std::optional<ADPermissionType>& Permissions();

    static void Init(bool debugMode);
    static void SetConsent(ADPermissionType permissions);
    static void SetConsentInternal(ADPermissionType permissions);
    static void TraceEvent(const std::string& name);
    static void TraceEvent(const std::string& name, const std::string& parameterName, double value);
    static void TraceEvent(const std::string& name, const IPurchaseInfo& info);
    static void TracePurchase(const std::string& eventName, const std::string& currency, double price,
                              int count);
    static void Log(const std::string& msg);
    static Engine::Task<std::string> GetFirebaseInstanceID(Engine::CancellationToken cancellationToken = {});
    static int32_t AdPermissionToInt(ADPermissionType permissions, ADPermissionType permission);
    static std::string FormatPermissionsBIText(ADPermissionType permissions);
    static void InitiateOnDeviceConversionMeasurementWithEmailAddress(const std::string&) {}

    static void ResetForTests();
};

}  // namespace Qvn

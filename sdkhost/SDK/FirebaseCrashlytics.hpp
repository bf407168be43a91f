#pragma once
// The crash-report module: once the analytics family's dependency check succeeds it tags
// crash reports with the player's identity and state, and forwards log lines, caught
// exceptions and custom keys. Calls before that are logged and dropped, except the identity,
// which every context change writes at once. Main thread only.

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "sdkhost/SDK/SDKBase.hpp"

namespace Qvn {

class ISDKInfoProvider;

class FirebaseCrashlytics : public SDK::SDKBase, public SDK::ISDKContextChanged {
public:
    std::string Name() const override { return "FirebaseCrashlytics"; }
    void Init(SDK::ISDKContext* context) override;
    void OnContextChanged(SDK::ISDKContext* context) override;

    void OnFirebaseInitialized();
    void SetCrashlytics();
    void Log(const std::string& message);
    void LogException(const std::exception& e);
    // Throws std::invalid_argument for an empty key ("Custom key can not be empty") and for
    // a missing value (naming "value"), also before the start.
    void SetCustomKey(const std::string& key, const std::optional<std::string>& value);

    bool Initialized() const { return m_Initialized; }
    void Initialized(bool initialized) { m_Initialized = initialized; }

private:
    bool m_Initialized = false;
    ISDKInfoProvider* m_Provider = nullptr;
    // Results of a check that finishes after this module is gone are dropped.
    std::shared_ptr<FirebaseCrashlytics*> m_self = std::make_shared<FirebaseCrashlytics*>(this);
};

}  // namespace Qvn

/*
 * Forwards log lines, exceptions and custom keys to the crash-report SDK, and tags its reports
 * with the player's identity. Two things arrive independently: the dependency check started by
 * Init, which sets the initialized flag, and the context, which supplies the provider. The tags
 * are written when the context changes and again when the check succeeds. In the editor, the check
 * and the forwarding calls are skipped.
 */
#include "sdkhost/SDK/FirebaseCrashlytics.hpp"

#include <stdexcept>

#include "core/Runtime/Device/GameQuality.hpp"
#include "engine/Analytics/CrashReportSdk.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"
#include "sdkhost/Analytics/FirebaseGlobal.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"
#include "sdkhost/SDK/SDKManager.hpp"
#include "sdkhost/SDK/SDKProviders.hpp"

namespace Qvn {

namespace {

using Crash = Engine::Vendor::CrashReportSdk;
constexpr const char* kNotInitialized = "Firebase crashlytics has not been initialized yet";

}  // namespace

void FirebaseCrashlytics::Init(SDK::ISDKContext*) {
    if (VendorPlatform::IsEditor()) return;
    FirebaseGlobal::CheckDependenciesAsync(
        [weak = std::weak_ptr<FirebaseCrashlytics*>(m_self)](Engine::Vendor::DependencyStatus status) {
            // The check's result is queued for SDKManager's next drain, so the flag and the tags
            // are touched on the main thread. The weak handle is locked there, not earlier,
            // because the module may be destroyed while the action waits.
            SDK::SDKManager::RunOnMainThread(SDK::SDKAction(
                [weak, status](const std::any&) {
                    auto alive = weak.lock();
                    if (!alive) return;
                    if (status != Engine::Vendor::DependencyStatus::Available) {
                        Engine::Log::Error(Engine::Format("Could not resolve all Firebase dependencies: {0}",
                                                          Engine::Vendor::ToString(status)));
                        return;
                    }
                    (*alive)->OnFirebaseInitialized();
                    Engine::Log::Info("Firebase Crashlytics initialized");
                },
                {}));
        });
}

void FirebaseCrashlytics::OnContextChanged(SDK::ISDKContext* context) {
    auto* provider = dynamic_cast<ISDKInfoProvider*>(context);
    if (!provider) return;
    // Borrowed, not owned: the context has to stay alive as long as this module may read from it.
    m_Provider = provider;
    SetCrashlytics();
}

void FirebaseCrashlytics::OnFirebaseInitialized() {
    m_Initialized = true;
    if (m_Provider) SetCrashlytics();
}

// Writes a snapshot. A later change of player or server reaches the reports when this runs again,
// and SDKManager::SetContext does not announce a context pointer it already holds.
void FirebaseCrashlytics::SetCrashlytics() {
    if (!m_Provider) return;
    const std::string udid = m_Provider->UDID();
    Engine::Log::Info("Set crashlytics: " + udid);
    Crash::SetUserId(udid);
    Crash::SetCustomKey("quality", GameQuality::QualityName(GameQuality::Quality()));
    Crash::SetCustomKey("player_id", std::to_string(m_Provider->PlayerID()));
    Crash::SetCustomKey("server_id", std::to_string(m_Provider->ServerID()));
}

void FirebaseCrashlytics::Log(const std::string& message) {
    if (VendorPlatform::IsEditor()) return;
    if (m_Initialized)
        Crash::Log(message);
    else
        Engine::Log::Error(kNotInitialized);
}

void FirebaseCrashlytics::LogException(const std::exception& e) {
    if (VendorPlatform::IsEditor()) return;
    if (m_Initialized)
        Crash::LogException(e.what());
    else
        Engine::Log::Error(kNotInitialized);
}

// The editor return comes before the checks, so a bad key or value does not throw there. An empty
// string is an accepted value; a missing one throws.
void FirebaseCrashlytics::SetCustomKey(const std::string& key, const std::optional<std::string>& value) {
    if (VendorPlatform::IsEditor()) return;
    if (key.empty()) throw std::invalid_argument("Custom key can not be empty");
    if (!value) throw std::invalid_argument("Value cannot be null. (Parameter 'value')");
    if (m_Initialized)
        Crash::SetCustomKey(key, *value);
    else
        Engine::Log::Error(kNotInitialized);
}

}  // namespace Qvn

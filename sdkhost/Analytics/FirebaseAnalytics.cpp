/*
 * Gates analytics events behind an asynchronous dependency check and manages the user's consent.
 * Init starts the check, and its answer is handled on the main thread, where it marks the SDK as
 * usable and applies any consent given meanwhile. Events sent before that are dropped, not queued.
 * The instance id is fetched by a coroutine that polls each frame under a time-out and appends the
 * consent flags.
 */
#include "sdkhost/Analytics/FirebaseAnalytics.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "sdkhost/Analytics/FirebaseGlobal.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"
#include "sdkhost/SDK/SDKManager.hpp"

namespace Qvn {

namespace {

using Engine::Vendor::AnalyticsSdk;

struct State {
    bool app = false;  // the SDK's default application object is at hand
    bool debug = true;
    // Empty until SetConsent is called, which differs from a consent that refuses everything.
    std::optional<FirebaseAnalytics::ADPermissionType> permissions;
    // Answers of a check started before a reset are not this process's.
    uint64_t generation = 1;
};
State& S() {
    static State state;
    return state;
}

// The permissions are a bit set, so one value can carry several flags.
bool Has(FirebaseAnalytics::ADPermissionType permissions, FirebaseAnalytics::ADPermissionType flag) {
    return (static_cast<int>(permissions) & static_cast<int>(flag)) != 0;
}

// The refusal goes through Log, so with debug mode off an early event disappears without a trace.
bool Ready() {
    if (S().app) return true;
    FirebaseAnalytics::Log("Firebase is not ready for use.");
    return false;
}

}  // namespace

bool FirebaseAnalytics::IsInitialized() { return S().app; }
bool FirebaseAnalytics::DebugModeFirebase() { return S().debug; }
const std::optional<FirebaseAnalytics::ADPermissionType>& FirebaseAnalytics::Permissions() {
    return S().permissions;
}

void FirebaseAnalytics::Init(bool debugMode) {
    // Stored before the check for a repeated start, so a second Init still switches the logging
    // mode.
    S().debug = debugMode;
    if (S().app) {
        Engine::Log::Error("Firebase has been initialized");
        return;
    }
    if (VendorPlatform::IsEditor()) return;
    // Captured by value, so the answer can be compared with the generation current when it
    // arrives.
    const uint64_t generation = S().generation;
    FirebaseGlobal::CheckDependenciesAsync([generation](Engine::Vendor::DependencyStatus status) {
        // Moves the answer to the main thread, where the rest of this state is used without a
        // lock.
        SDK::SDKManager::RunOnMainThread(SDK::SDKAction(
            [generation, status](const std::any&) {
                if (S().generation != generation) return;
                if (status != Engine::Vendor::DependencyStatus::Available) {
                    Engine::Log::Error(Engine::Format("Could not resolve all Firebase dependencies: {0}",
                                                      Engine::Vendor::ToString(status)));
                    return;
                }
                S().app = true;
                // Delivers a consent that SetConsent could only store because the SDK was not yet
                // usable.
                if (S().permissions) SetConsentInternal(*S().permissions);
            },
            {}));
    });
}

void FirebaseAnalytics::SetConsent(ADPermissionType permissions) {
    // Kept in either case: before readiness for the answer to Init's check, and afterwards for the
    // suffix of the instance id.
    S().permissions = permissions;
    if (S().app) SetConsentInternal(permissions);
}

void FirebaseAnalytics::SetConsentInternal(ADPermissionType permissions) {
    // The key persists in the preferences, so once a consent has been sent, later ones update only
    // the stored permissions and are not passed to the SDK.
    if (Engine::Prefs::HasKey(AdsPermissionsFlag)) return;
    using Type = AnalyticsSdk::ConsentType;
    AnalyticsSdk::SetConsent(
        {{Type::AdStorage, Has(permissions, ADPermissionType::ADStorage)},
         {Type::AnalyticsStorage, Has(permissions, ADPermissionType::AnalyticsStorage)},
         {Type::AdUserData, Has(permissions, ADPermissionType::ADUserData)},
         {Type::AdPersonalization, Has(permissions, ADPermissionType::ADPersonalization)}});
    // Written after the SDK call, so a call that throws leaves the key unset and the consent can
    // be sent later.
    Engine::Prefs::SetInt(AdsPermissionsFlag, 1);
}

void FirebaseAnalytics::TraceEvent(const std::string& name) {
    if (Ready()) AnalyticsSdk::LogEvent(name, {});
}

void FirebaseAnalytics::TraceEvent(const std::string& name, const std::string& parameterName, double value) {
    if (Ready()) AnalyticsSdk::LogEvent(name, {{parameterName, value}});
}

void FirebaseAnalytics::TraceEvent(const std::string& name, const IPurchaseInfo& info) {
    if (!Ready()) return;
    const int platform = Engine::SystemInfo::Platform();
    // Platforms other than iPhone and Android report an empty affiliation.
    const std::string affiliation = platform == VendorPlatform::kIPhone    ? "appstore"
                                    : platform == VendorPlatform::kAndroid ? "gplay"
                                                                           : "";
    AnalyticsSdk::LogEvent(name, {{ParameterAffiliation, affiliation},
                                  {ParameterCurrency, info.Currency()},
                                  {ParameterValue, static_cast<double>(info.Price())}});
}

void FirebaseAnalytics::TracePurchase(const std::string& eventName, const std::string& currency, double price,
                                      int count) {
    if (!Ready()) return;
    // Logs one event per item, each carrying the unit price: a count of 3 at 1.99 gives three
    // events of 1.99. Zero or a negative count logs nothing.
    for (int i = 0; i < count; ++i)
        AnalyticsSdk::LogEvent(
            eventName, {{ParameterCurrency, currency}, {ParameterValue, price}, {ParameterPrice, price}});
}

void FirebaseAnalytics::Log(const std::string& msg) {
    if (S().debug) D::Log(msg);
}

Engine::Task<std::string> FirebaseAnalytics::GetFirebaseInstanceID(
    Engine::CancellationToken cancellationToken) {
    // Here and in the check below the result is a bare empty string, without the permission
    // suffix.
    if (VendorPlatform::IsEditor()) co_return std::string();
    if (!S().app) {
        D::Error("Failed to get firebase instance id, firebase has not been initialized yet.");
        co_return std::string();
    }
    Log("Begin fetch firebase instance id.");
    Engine::CancellationTokenSource timeout;
    timeout.CancelAfter(2000, Engine::DelayType::DeltaTime);
    // The linked token trips on whichever comes first, the time-out or the caller's cancellation.
    auto linked =
        Engine::CancellationTokenSource::CreateLinkedTokenSource(timeout.Token(), cancellationToken);
    const Engine::CancellationToken token = linked.Token();
    Engine::Task<std::string> id = AnalyticsSdk::GetAnalyticsInstanceIdAsync();
    // Polled once a frame, so that neither the time-out nor a cancellation throws through
    // the wait.
    while (!id.IsCompleted() && !token.IsCancellationRequested()) co_await Engine::NextFrame();
    std::string result;
    std::string failure;
    // Still unfinished means the loop ended through the token. This is tested first because the
    // task has neither a result nor an exception to read yet.
    if (!id.IsCompleted()) {
        failure = Engine::OperationCanceledException().what();
    } else if (id.IsCompletedSuccessfully()) {
        result = id.Result();
    } else if (!id.Exception()) {
        failure = Engine::OperationCanceledException().what();
    } else {
        // Rethrown only to get at the message; nothing escapes to the awaiting caller.
        try {
            std::rethrow_exception(id.Exception());
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown failure";
        }
    }
    if (!failure.empty()) D::Error("Failed to get firebase instance ID: " + failure);
    Log("Firebase instance id fetched: " + result + ".");
    // The suffix is added after a failure too. With ad storage and ad user data granted, the id
    // "abc" becomes "abc##1##0##1##0", and a failed fetch yields "##1##0##1##0".
    if (S().permissions) result += "##" + FormatPermissionsBIText(*S().permissions);
    co_return result;
}

int32_t FirebaseAnalytics::AdPermissionToInt(ADPermissionType permissions, ADPermissionType permission) {
    return Has(permissions, permission) ? 1 : 0;
}

// The order of the four digits is fixed: ad storage, analytics storage, ad user data, ad
// personalization. The separator is skipped before the first digit only.
std::string FirebaseAnalytics::FormatPermissionsBIText(ADPermissionType permissions) {
    std::string text;
    for (ADPermissionType flag : {ADPermissionType::ADStorage, ADPermissionType::AnalyticsStorage,
                                  ADPermissionType::ADUserData, ADPermissionType::ADPersonalization})
        text += (text.empty() ? "" : "##") + std::to_string(AdPermissionToInt(permissions, flag));
    return text;
}

void FirebaseAnalytics::ResetForTests() {
    // Saved before the state is replaced, since a fresh State starts at generation 1 again. A
    // check begun in generation 1 then meets generation 2 and its answer is ignored.
    const uint64_t next = S().generation + 1;
    S() = State{};
    S().generation = next;
}

}  // namespace Qvn

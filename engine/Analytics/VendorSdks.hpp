#pragma once
// Headless stand-ins of the marketing vendors' SDKs: attribution, social-network app events
// and mobile analytics. Nothing leaves the device: each records what it is given (in call
// order, one line per call) so that a host or a test can see what would have been sent, and
// answers its callbacks as the real SDK would (the attribution id, the dependency check and
// the instance id later, from the test or on a worker thread). Safe from any thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/Task.hpp"

namespace Engine::Vendor {

// One recorded call: its operation and a text of its arguments.
struct Call {
    std::string op, args;
    friend bool operator==(const Call&, const Call&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Call& call) {
        return out << call.op << "(" << call.args << ")";
    }
};

// ---- attribution ----

struct AttributionValues {
    std::string network, adgroup, campaign, creative, clickLabel, trackerName, trackerToken, adid;
};

struct AttributionConfig {
    std::string appToken;
    std::string environment;  // "sandbox" or "production"
    bool allowSuppressLogLevel = false;
    std::string logLevel;  // "verbose" or "suppress"
    bool sendInBackground = false;
    std::string fbAppId;
    std::function<void(const AttributionValues&)> attributionChanged;
};

class AttributionSdk {
public:
    static void Start(AttributionConfig config);
    static bool IsStarted();
    // (token, callback parameters in order, revenue amount and currency when given)
    static void TrackEvent(const std::string& token,
                           const std::vector<std::pair<std::string, std::string>>& params,
                           std::optional<std::pair<double, std::string>> revenue);
    static void AddGlobalCallbackParameter(const std::string& key, const std::string& value);
    static void OnPause();
    static void OnResume();
    // The callback runs when the test answers (AnswerAdid), on the answering thread.
    static void GetAdid(std::function<void(const std::string&)> callback);
    // The OAID plug-in's read; throws std::runtime_error when the test made it fail.
    static void ReadOaid();

    // ---- test side ----
    static void AnswerAdid(const std::string& adid);
    // Calls the configured attribution callback on the calling thread.
    static void ReportAttribution(const AttributionValues& values);
    static void FailOaid(std::optional<std::string> message);
    static const AttributionConfig* Config();
    static std::vector<Call> Calls();
    static void Reset();
};

// ---- social-network app events ----

class SocialSdk {
public:
    static bool IsInitialized();
    // Marks the SDK up and calls onInit on the next frame (at once without an engine loop).
    static void Init(std::function<void()> onInit);
    static void ActivateApp();
    // The configured app ids and the one in use.
    static const std::vector<std::string>& AppIds();
    static int SelectedAppIndex();
    static void SetSelectedAppIndex(int index);
    static std::string AppId();
    using Params = std::vector<std::pair<std::string, std::string>>;
    static void LogAppEvent(const std::string& name, std::optional<float> valueToSum, const Params& params);
    static void LogPurchase(float amount, const std::string& currency, const Params& params);

    // ---- test side ----
    static void Configure(std::vector<std::string> appIds, int selected);
    static std::vector<Call> Calls();
    static void Reset();
};

// ---- mobile analytics ----

enum class DependencyStatus { Available, UnavailableDisabled, UnavailableMissing, UnavailableOther };
std::string ToString(DependencyStatus status);

class AnalyticsSdk {
public:
    using Parameter = std::pair<std::string, std::variant<std::string, double>>;
    // Completes on a worker thread with the status the test chose (Available by default).
    static void CheckDependenciesAsync(std::function<void(DependencyStatus)> callback);
    static void LogEvent(const std::string& name, const std::vector<Parameter>& params);
    enum class ConsentType { AdStorage, AnalyticsStorage, AdUserData, AdPersonalization };
    static void SetConsent(const std::map<ConsentType, bool>& consent);
    // Completes when the test answers (AnswerInstanceId); never on its own.
    static Engine::Task<std::string> GetAnalyticsInstanceIdAsync();

    // ---- test side ----
    static void SetDependencyStatus(DependencyStatus status);
    // Holds checks until ReleaseChecks (to overlap two callers); false releases at once.
    static void HoldChecks(bool hold);
    static void ReleaseChecks();
    static int ChecksStarted();
    static void AnswerInstanceId(const std::string& id);
    static std::vector<Call> Calls();
    static void Reset();
};

}  // namespace Engine::Vendor

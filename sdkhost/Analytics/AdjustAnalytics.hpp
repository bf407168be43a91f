#pragma once
// The attribution SDK's wrapper: started once with the running application's app token,
// then events by token (with one callback parameter or a revenue), global session
// parameters, the pause relay and the attribution device id. Before the start every call
// is dropped with a log line, never queued. The last known install attribution is kept in
// "<persistent data>/adjustattributioninfo.info" (eight lines). Main thread, except the
// SDK's callbacks, which may come from its own threads.

#include <mutex>
#include <string>

namespace Qvn {

struct AdjustAttributionInfo {
    std::string adid = "empty", network = "empty", adgroup = "empty", campaign = "empty", creative = "empty",
                clickLabel = "empty", trackerName = "empty", trackerToken = "empty";
};

class AdjustAnalytics {
public:
    static constexpr const char* AgreementText = "UserAgreement-Agree";

    static bool IsUserAgreed();
    static void Init(bool debugMode, const std::string& facebookAppID, const std::string& channelIdentifier);
    static void RequestTrackingAuthorization() {}
    static void TraceEvent(const std::string& token);
    static void TraceEvent(const std::string& token, const std::string& parameterName, double value);
    static void TraceEventAdjust(const std::string& token, const std::string& parameterName,
                                 const std::string& parameterValue);
    static void TracePurchase(const std::string& token, double price);
    static void AddSessionCallbackParameter(const std::string& key, const std::string& value);
    static std::string GetADID();
    // The pause relay: paused (true) or resumed (false).
    static void OnApplicationPause(bool paused);

    static void LoadAttribution();
    static void SaveAttribution();
    static void ReadOaid();
    // From the SDK, any thread: the merge runs on the main thread (the SDK host's queue).
    struct Attribution {
        std::string network, adgroup, campaign, creative, clickLabel, trackerName, trackerToken, adid;
    };
    static void AttributionChangedDelegate(const Attribution& attribution);

    static bool IsInited();
    static std::string AttributionInfoRecordPath();
    static AdjustAttributionInfo AttributionInfo();
    // Forgets the start, the id and the loaded attribution (a new process).
    static void ResetForTests();
};

}  // namespace Qvn

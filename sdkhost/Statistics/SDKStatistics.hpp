/*
 * Declares the module in layers: lifecycle hooks called by the host, session control, traces, and
 * the builders behind most BI traces. A caller normally uses a trace, which builds and sends in
 * one step; a builder alone returns a record that the caller can inspect or send itself. Session
 * data and the provider are static, so the static members work without a module object, but they
 * give useful head values only after Init has stored a provider and opened a session.
 */
#pragma once
// The statistics module: every tracing operation builds one BI record and hands it to the
// data-stream uploader under its kind's event name, or forwards a marketing event to the
// attribution, social-app and analytics wrappers, or both. The head of each record (test
// flag, per-kind sequence id, game code, user id, creation time, session id) comes from the
// provider of the last context and the current log session. Once started, the module is the
// application-log seam of the boot and the entrance (StatisticsModule). Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdkhost/SDK/SDKBase.hpp"
#include "sdkhost/SDK/SDKProviders.hpp"
#include "sdkhost/SDK/StatisticsModule.hpp"
#include "sdkhost/Statistics/BIRecords.hpp"
#include "sdkhost/Statistics/IPurchaseInfo.hpp"

namespace Qvn {

// The four interfaces let the host start the module, announce a new context or a pause, and pass
// application logs through it. enable_shared_from_this lets Init register an owning pointer to the
// module, which works only when a shared_ptr already holds the object.
class SDKStatistics : public SDK::SDKBase,
                      public SDK::ISDKContextChanged,
                      public SDK::IApplicationPause,
                      public IApplicationLogTrace,
                      public std::enable_shared_from_this<SDKStatistics> {
public:
    using Args = std::vector<std::string>;

    std::string Name() const override { return "SDKStatistics"; }
    // Needs a context that also implements IAppInfoProvider. With any other, it logs an error and
    // returns before a wrapper, the uploader or a session is started.
    void Init(SDK::ISDKContext* context) override;
    // Swaps the provider only; wrappers are not initialised again and the session id is kept.
    void OnContextChanged(SDK::ISDKContext* context) override;
    void OnApplicationPause(bool isPause) override;

    // ---- session ----
    static void SetSDKInfoProvider(IAppInfoProvider* provider);
    // Static, and it sends through TraceClientNetWorkInfo, which therefore has to be static as
    // well. Calling it again starts another session with a new id.
    static void StartLogSession();
    static const std::string& SessionID();
    // Shares its name with the getter: a call with no argument reads the id, one with a string
    // replaces it.
    static void SessionID(std::string sessionId);

    // ---- vendor events only ----
    void TraceDNU();
    // Also leaves the user id registered with the attribution wrapper after the call, so a
    // different user has to be traced here to replace it.
    void TraceLogin(const std::string& userID);
    // Reads info only for the log line and the wrapper calls; price and product id come from
    // there.
    void TracePurchase(const IPurchaseInfo& info, int count);
    void TraceRetainPrediction(double value);

    // ---- BI records ----
    void TraceUserClick(const std::string& controlID, const std::string& fromPageID,
                        const std::string& toPageID, const std::string& businessName, const Args& args = {});
    // Extra strings are named by position, so a caller has to keep their order stable: inserting
    // one at the front moves the old attribute1 to attribute2.
    void TraceUserEvent(const std::string& evtName, const std::string& evtParam, const Args& args = {});
    // The seam's two forms, and the full text form.
    void TraceApplicationLog(const std::string& eventName, const ApplicationLogAttrs& jsonAttrs) override;
    // Same as the full text form below with an empty list and false.
    void TraceApplicationLog(const std::string& eventName, const std::string& parameter) override;
    // Not part of the interface, so it can be reached only through the module type and not through
    // IApplicationLogTrace.
    void TraceApplicationLog(const std::string& evtName, const std::string& evtParam, const Args& args,
                             bool withDeviceInfo);
    // Accepts any number of extra strings without the message that clicks, user events and
    // application logs give above five.
    void TraceUserFte(const std::string& eventId, const std::string& taskId, const std::string& taskType,
                      const Args& args = {});
    // Has no matching builder, and its records carry no sequence id, so a gap in this kind cannot
    // be detected from the numbers.
    void TraceUserSetting(const std::string& beforeValue, const std::string& afterValue,
                          const Args& args = {});
    // rewardList may be null when the mail has no rewards. It is read during the call and not
    // kept.
    void TraceInGameMail(const std::string& mailID, const std::string& mailType,
                         const std::string& mailActionType, const std::string& mailActionOwner,
                         const std::string& mailSubObject, const std::string& sender,
                         const std::string& senderType, const std::string& receiver,
                         const std::string& receiverType, const std::string& activityId,
                         const std::string& activityType, const std::string& content,
                         const std::string& attachment, const BIMap* rewardList, const Args& args = {});
    // The network traces from here to the heartbeat one are static, so networking code can call
    // them without holding the module.
    static void TraceClientNetWorkInfo();
    static void TraceClientHttpRequest(const std::string& version, const std::string& scheme,
                                       const std::string& host, int32_t port, const std::string& path,
                                       const std::string& method, int32_t code,
                                       const std::string& errorMessage, const std::string& remoteAddress,
                                       int32_t timeTotal, int32_t timeNameLookUp, int32_t timeConnect,
                                       int32_t timeAppConnect, int32_t timeStartTransfer);
    // connectionId is copied as given into the connect, disconnect and heartbeat records. Passing
    // the same value to all three is what ties the records of one connection together.
    static void TraceClientTcpConnect(const std::string& connectionId, const std::string& reason,
                                      const std::string& scheme, const std::string& host, int32_t port,
                                      const std::string& errorMessage, const std::string& remoteAddress,
                                      int32_t timeNameLookUp, int32_t timeConnect, int32_t timeAppConnect,
                                      int32_t timeStartTransfer);
    static void TraceClientTcpDisconnect(const std::string& connectionId, const std::string& reason,
                                         const std::string& errorMessage, int64_t duration);
    static void TraceClientHeartbeatLatency(const std::string& connectionId, int64_t heartBeatTimes,
                                            int64_t timeSum, int64_t timeMin, int64_t timeMax,
                                            int64_t timeP25, int64_t timeP50, int64_t timeP75,
                                            int64_t timeP99);
    // fpsList is copied into the record, so the caller can clear and refill its buffer as soon as
    // this returns.
    void TraceFps(const std::string& curQuality, const std::string& curStage,
                  const std::vector<int32_t>& fpsList, float fpsListDuration);

    // ---- builders (each takes the kind's sequence id, even when the record is never sent) ----
    static std::shared_ptr<UserClick> KinesisParamterUserClick(const std::string& controlID,
                                                               const std::string& fromPageID,
                                                               const std::string& toPageID,
                                                               const std::string& businessName,
                                                               const Args& args);
    // Builders take args without a default, unlike the traces, so a direct caller has to pass {}
    // for no extra strings.
    static std::shared_ptr<UserEvent> KinesisParameterUserEvent(const std::string& evtName,
                                                                const std::string& evtParam,
                                                                const Args& args);
    // nullptr (an error logged) when jsonAttrs holds a key the record already has.
    static std::shared_ptr<ClientApplicationLog> KinesisParameterApplicationLog(
        const std::string& eventName, const ApplicationLogAttrs& jsonAttrs);
    // Four arguments select this form; the two-argument one takes ready-made key and value pairs
    // instead.
    static std::shared_ptr<ClientApplicationLog> KinesisParameterApplicationLog(const std::string& evtName,
                                                                                const std::string& evtParam,
                                                                                const Args& args,
                                                                                bool withDeviceInfo);
    static std::shared_ptr<UserFte> KinesisParameterUserFte(const std::string& eventId,
                                                            const std::string& taskId,
                                                            const std::string& taskType, const Args& args);
    static std::shared_ptr<InGameMail> KinesisParameterInGameMail(
        const std::string& mailID, const std::string& mailType, const std::string& mailActionType,
        const std::string& mailActionOwner, const std::string& mailSubObject, const std::string& sender,
        const std::string& senderType, const std::string& receiver, const std::string& receiverType,
        const std::string& activityId, const std::string& activityType, const std::string& content,
        const std::string& attachment, const BIMap* rewardList, const Args& args);
    // Takes no arguments because it gathers everything itself from the engine, the device and the
    // network at the moment of the call.
    static std::shared_ptr<ClientNetworkInfo> KinesisParamterClientNetworkInfo();
    static std::shared_ptr<ClientHttpRequest> KinesisParameterClientHttpRequest(
        const std::string& version, const std::string& scheme, const std::string& host, int32_t port,
        const std::string& path, const std::string& method, int32_t code, const std::string& errorMessage,
        const std::string& remoteAddress, int32_t timeTotal, int32_t timeNameLookUp, int32_t timeConnect,
        int32_t timeAppConnect, int32_t timeStartTransfer);
    static std::shared_ptr<ClientTCPConnect> KinesisParameterClientTcpConnect(
        const std::string& connectionId, const std::string& reason, const std::string& scheme,
        const std::string& host, int32_t port, const std::string& errorMessage,
        const std::string& remoteAddress, int32_t timeNameLookUp, int32_t timeConnect, int32_t timeAppConnect,
        int32_t timeStartTransfer);
    static std::shared_ptr<ClientTCPDisconnect> KinesisParameterClientTcpDisconnect(
        const std::string& connectionId, const std::string& reason, const std::string& errorMessage,
        int64_t duration);
    static std::shared_ptr<ClientHeartbeatLatency> KinesisParameterClientHeartbeatLatency(
        const std::string& connectionId, int64_t heartBeatTimes, int64_t timeSum, int64_t timeMin,
        int64_t timeMax, int64_t timeP25, int64_t timeP50, int64_t timeP75, int64_t timeP99);

    // The sequence step for any preference key: the value read (absent or not a number: 0)
    // is returned, the value plus one stored.
    static int64_t IncrementSID(const std::string& key);
    // Public together with IncrementSID, so code outside the class can draw numbers from the
    // application-log sequence without repeating any of them.
    static const std::string& ApplicationLogPrefKey();

    // Derived head values.
    static int32_t TestFlag();
    // Empty when the provider cannot supply a player id, which differs from a player whose id is
    // 0.
    static std::string UserID();
    // May be null, and the pointer is borrowed: do not delete it or keep it across a context
    // change.
    static IAppInfoProvider* Provider();

    // Forgets the provider and the session (a new process).
    static void ResetForTests();
};

}  // namespace Qvn

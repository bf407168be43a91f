/*
 * Turns tracing calls into BI records or vendor events around one process-wide State, which holds
 * the current provider and log session id. Init registers the module for application logs, stores
 * the provider, starts the wrappers and the uploader, then opens a log session, which sends a
 * network record at once. A BI trace usually runs a builder, which takes a sequence number from
 * Engine::Prefs, fills the head fields and copies its arguments; Send then passes the record on.
 * Vendor traces bypass builders and Send and call the wrappers directly. Head values are read
 * while a record is built, so it keeps the session and provider data of that moment.
 */
#include "sdkhost/Statistics/SDKStatistics.hpp"

#include <cxxabi.h>

#include <random>
#include <stdexcept>
#include <typeinfo>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Net/NetUtils.hpp"
#include "core/Runtime/Utils/CommonTimestamps.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/Network.hpp"
#include "engine/Prefs.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Hex.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "engine/Time.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdkhost/Analytics/AdjustAnalytics.hpp"
#include "sdkhost/Analytics/AdjustSettings.hpp"
#include "sdkhost/Analytics/FacebookAnalytics.hpp"
#include "sdkhost/Analytics/FirebaseAnalytics.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"
#include "sdkhost/Statistics/KinesisAnalytics.hpp"
#include "sdkhost/Statistics/KinesisConfig.hpp"

namespace Qvn {

namespace {

using QvnConfig::EventInfo;
using QvnConfig::KinesisConfig;

// Both fields belong to the process and not to a module object, since the static operations need
// them without an instance. sessionId stays empty until StartLogSession or the SessionID setter
// runs.
struct State {
    std::string sessionId;
    // Not owned: the object behind it has to stay alive until another provider is set or the state
    // is reset. It is null until a context that implements IAppInfoProvider arrives, and the
    // helpers that read through it allow for that.
    IAppInfoProvider* provider = nullptr;
};
// The function-local static is built on the first call, so a caller that runs early in start-up
// never meets an unbuilt State.
State& S() {
    static State state;
    return state;
}

// An EventName of "abc" gives "Kinesis_abc". The event name alone keeps the counters apart: two
// kinds with the same name would share one sequence, and renaming a kind to an unused name starts
// its count again at 0.
std::string PrefKey(const EventInfo& info) { return "Kinesis_" + info.EventName; }

// Takes a number for good. The counter is stepped at once, so a record that is dropped afterwards
// leaves a gap in the sequence of its kind.
int64_t NextSid(const EventInfo& info) { return SDKStatistics::IncrementSID(PrefKey(info)); }

// A template because it writes the fields by name on whatever record type it gets, so R has to
// have all six. The caller passes sid in, since the counter depends on the event kind. UserFte,
// InGameMail and UserClientSetting do not go through here and set a smaller choice of head fields
// themselves.
template <class R>
void FillHead(R& record, int64_t sid) {
    record.TestFlag = SDKStatistics::TestFlag();
    record.Sid = sid;
    record.GameCd = KinesisConfig::GameCD();
    record.UserId = SDKStatistics::UserID();
    record.CreatedAt = Common::GetUtcTime();
    record.SessionId = S().sessionId;
}

// The extra strings as attribute1, attribute2, ... after the fixed attributes.
void AddExtra(BIMap& attrs, const SDKStatistics::Args& args, bool checkCount) {
    // More than five strings only cause a log entry. The loop below still adds them all, so seven
    // strings give attribute1 to attribute7.
    if (checkCount && args.size() > 5) D::Error("打点事件参数过多....");
    // Numbering starts at 1: {"a", "b"} becomes attribute1 = "a" and attribute2 = "b", and an
    // empty list adds nothing. The result of TryAdd can be ignored because no builder that calls
    // this uses a fixed key of the form attributeN.
    for (size_t i = 0; i < args.size(); ++i) attrs.TryAdd(Engine::Format("attribute{0}", i + 1), args[i]);
}

// The way to the uploader for every BI record built here. A null record is dropped without a
// message. The pointer is moved on, so a caller that hands over its own with std::move must not
// use it afterwards.
void Send(const EventInfo& info, std::shared_ptr<IBIRecord> record) {
    if (record) KinesisAnalytics::TraceEvent(info.EventName, info.ParameterName, std::move(record));
}

// Without a provider the id is an empty string, so an application log traced before Init still
// gets its "udid" key.
std::string Udid() { return S().provider ? S().provider->UDID() : std::string(); }

// Maps the engine's platform number to a name. A number with no case is sent as its decimal text,
// so 5 becomes "5" and an unlisted platform can still be told apart in the data.
std::string PlatformName() {
    switch (Engine::SystemInfo::Platform()) {
        case 0:
            return "OSXEditor";
        case 1:
            return "OSXPlayer";
        case 2:
            return "WindowsPlayer";
        case 7:
            return "WindowsEditor";
        case 8:
            return "IPhonePlayer";
        case 11:
            return "Android";
        case 13:
            return "LinuxPlayer";
        default:
            return std::to_string(Engine::SystemInfo::Platform());
    }
}

// The default covers the local network and also any value added to the enum later, so a new kind
// of connection would be reported as the local network until it gets its own case.
std::string ReachabilityName() {
    switch (Engine::Network::Reachability()) {
        case Engine::NetworkReachability::NotReachable:
            return "NotReachable";
        case Engine::NetworkReachability::ReachableViaCarrierDataNetwork:
            return "ReachableViaCarrierDataNetwork";
        default:
            return "ReachableViaLocalAreaNetwork";
    }
}

// Makes 32 hex digits without dashes: two 64-bit draws, each read as 16 groups of four bits,
// lowest group first. The generator is static and seeded once, so successive ids come from one
// running sequence, and calls must not overlap.
std::string NewSessionId() {
    static std::mt19937_64 engine{std::random_device{}()};
    std::string id;
    for (int half = 0; half < 2; ++half) {
        uint64_t bits = engine();
        // Only the shift moves to the next digit. The higher bits are not masked off here, so the
        // loop relies on Digit using just the lowest four.
        for (int i = 0; i < 16; ++i, bits >>= 4)
            id.push_back(Engine::Hex::Digit(static_cast<unsigned>(bits)));
    }
    // Index 12 is the first digit of the third group in the dashed 8-4-4-4-12 form, where a GUID
    // keeps its version.
    id[12] = '4';                                                        // a version-4 GUID
    // The character code modulo 4 gives 0 to 3, so the digit ends up between 8 and b. For example
    // '7' has code 55, 55 % 4 is 3, and 8 + 3 = 11 is the digit b.
    id[16] = Engine::Hex::Digit(8 + static_cast<unsigned>(id[16] % 4));  // its variant bits
    return id;
}

// Used for the error message when a context is refused. typeid on the dereferenced pointer names
// the object's dynamic type, which is what the reader of the log needs; the null test has to come
// first, because typeid on a dereferenced null pointer throws.
std::string Describe(const SDK::ISDKContext* context) {
    if (!context) return "";
    int status = 0;
    const char* mangled = typeid(*context).name();
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // When demangling fails, the raw type name is used. The text is copied into the string here,
    // before the buffer is released.
    std::string name = status == 0 && readable ? readable : mangled;
    // __cxa_demangle returns a malloc buffer that the caller has to free. After a failure it is
    // null, and free accepts that.
    std::free(readable);
    return name;
}

}  // namespace

// ---- module ----

void SDKStatistics::Init(SDK::ISDKContext* context) {
    // The boot's and the entrance's application logs come here from now on.
    std::shared_ptr<IApplicationLogTrace> self = weak_from_this().lock();
    // When no shared_ptr owns the module, lock gives null, and the aliasing constructor makes a
    // pointer that refers to this without owning it. The module then has to outlive its
    // registration, since that pointer will not keep it alive.
    if (!self) self = std::shared_ptr<IApplicationLogTrace>(std::shared_ptr<void>(), this);
    // Registered before the context is checked, so application logs are routed here even if Init
    // returns early below.
    StatisticsModule::SetStatistics(std::move(self));

    // A cross cast: the context is accepted only if its object also implements IAppInfoProvider. A
    // null context fails in the same way and is logged with an empty name.
    auto* provider = dynamic_cast<IAppInfoProvider*>(context);
    if (!provider) {
        Engine::Log::Error(Engine::Format("Invalid sdk context: {0}", Describe(context)));
        return;
    }
    // On the first start the attribution wrapper is not running yet, so this call only stores the
    // provider. The "open_udid" parameter is added by a later call, for instance from
    // OnContextChanged.
    SetSDKInfoProvider(provider);
    const bool debug = provider->Debug();
    // Skips both wrappers only on an x86 device that is not ChromeOS. An x86 ChromeOS device
    // passes by the first test, and a device that is not x86 by the second.
    if (provider->ChromeOS() || !provider->X86()) {
        FacebookAnalytics::Init(debug);
        FirebaseAnalytics::Init(debug);
    }
    // Attribution is started on Android only. The tracking request is made before the wrapper's
    // Init.
    if (Engine::SystemInfo::Platform() == VendorPlatform::kAndroid) {
        AdjustAnalytics::RequestTrackingAuthorization();
        AdjustAnalytics::Init(debug, FacebookAnalytics::AppID(), provider->ChannelIdentifier());
    }
    // Has to come before StartLogSession, which hands a record to the uploader straight away.
    KinesisAnalytics::Init(false);
    StartLogSession();
}

// A context that does not implement IAppInfoProvider is ignored without a message, and the former
// provider stays in use. The log session id is not changed either.
void SDKStatistics::OnContextChanged(SDK::ISDKContext* context) {
    if (auto* provider = dynamic_cast<IAppInfoProvider*>(context)) SetSDKInfoProvider(provider);
}

// Only the attribution wrapper is told about pauses. The log session goes on with the same id
// after a resume.
void SDKStatistics::OnApplicationPause(bool isPause) { AdjustAnalytics::OnApplicationPause(isPause); }

// ---- session ----

void SDKStatistics::SetSDKInfoProvider(IAppInfoProvider* provider) {
    // Stored before the early return, so a null argument does clear the provider; records built
    // after that have test flag 0 and no user id.
    S().provider = provider;
    // The attribution wrapper refuses the parameter until it runs; the device id is not asked
    // for before that (at the start the boot has not made it available yet).
    if (!provider || !AdjustAnalytics::IsInited()) return;
    // An empty id is not registered, so a later call with a usable id can still set the parameter.
    const std::string udid = provider->UDID();
    if (!udid.empty()) AdjustAnalytics::AddSessionCallbackParameter("open_udid", udid);
}

// The new id is set first, so the network record sent here already carries it and opens the
// session in the data. Sequence counters are left alone and run on across sessions.
void SDKStatistics::StartLogSession() {
    S().sessionId = NewSessionId();
    TraceClientNetWorkInfo();
}

// Returns a reference to the live string, which changes with the next session. Copy it to keep the
// id of the present one.
const std::string& SDKStatistics::SessionID() { return S().sessionId; }
// Takes over an id given by the caller and, unlike StartLogSession, sends no network record.
void SDKStatistics::SessionID(std::string sessionId) { S().sessionId = std::move(sessionId); }

IAppInfoProvider* SDKStatistics::Provider() { return S().provider; }

// Asked anew for each record, so a change of provider shows from the next record on. No provider
// counts as 0.
int32_t SDKStatistics::TestFlag() { return S().provider && S().provider->Debug() ? 1 : 0; }

// The player id comes from a second interface that the provider may or may not implement.
// dynamic_cast gives null both for a missing provider and for one without ISDKInfoProvider, and
// the id is then an empty string, not "0".
std::string SDKStatistics::UserID() {
    if (auto* info = dynamic_cast<ISDKInfoProvider*>(S().provider)) return std::to_string(info->PlayerID());
    return {};
}

// With nothing stored, the first call returns 0 and stores "1", and the next returns 1 and stores
// "2". A stored text such as "abc" does not parse, so it returns 0 as well and the sequence starts
// over. Reading and writing are two separate steps, so two threads on the same key could get the
// same number.
int64_t SDKStatistics::IncrementSID(const std::string& key) {
    const int64_t value = Engine::ParseStrictInt64(Engine::Prefs::GetString(key, "0")).value_or(0);
    Engine::Prefs::SetString(key, std::to_string(value + 1));
    return value;
}

// The same key NextSid would use for this kind, built once and kept, so the returned reference
// stays valid for the life of the process.
const std::string& SDKStatistics::ApplicationLogPrefKey() {
    static const std::string key = PrefKey(KinesisConfig::Event_Application_Log);
    return key;
}

// ---- vendor events ----

void SDKStatistics::TraceDNU() { AdjustAnalytics::TraceEvent(QvnConfig::AdjustSettings::TraceEvent().dnu); }

// The user id is registered before the event is traced, so it is already in place when the login
// event goes out.
void SDKStatistics::TraceLogin(const std::string& userID) {
    AdjustAnalytics::AddSessionCallbackParameter("user_id", userID);
    AdjustAnalytics::TraceEvent(QvnConfig::AdjustSettings::TraceEvent().login);
}

// One purchase goes to three wrappers: two get the whole info object, while the attribution
// wrapper gets only its event token and the price. No BI record is built, so no sequence number is
// used.
void SDKStatistics::TracePurchase(const IPurchaseInfo& info, int count) {
    Engine::Log::Info(Engine::Format("Trace Purchase, productID: {0}, price: {1}, isOldUser: {2}",
                                     info.ProductId(), info.Price(), info.IsOldUser()));
    FirebaseAnalytics::TraceEvent(FirebaseAnalytics::EventPurchase, info);
    FacebookAnalytics::TracePurchase(info);
    AdjustAnalytics::TracePurchase(QvnConfig::AdjustSettings::TraceEvent().purchase, info.Price());
}

// Sends the same value to each wrapper under that wrapper's own event and parameter names. The
// names are independent, so changing one does not affect the others.
void SDKStatistics::TraceRetainPrediction(double value) {
    AdjustAnalytics::TraceEvent(QvnConfig::AdjustSettings::TraceEvent().retainPrediction, "prediction",
                                value);
    FacebookAnalytics::TraceEvent("fb_mobile_achievement_unlocked", "fb_description", value);
    FirebaseAnalytics::TraceEvent("predicted_retained_uers", "prediction", value);
}

// ---- builders ----

std::shared_ptr<UserClick> SDKStatistics::KinesisParamterUserClick(const std::string& controlID,
                                                                   const std::string& fromPageID,
                                                                   const std::string& toPageID,
                                                                   const std::string& businessName,
                                                                   const Args& args) {
    // Taken before the record exists, as in the other builders that use a sequence number.
    // Building a record without tracing it therefore still uses up a number.
    const int64_t sid = NextSid(KinesisConfig::Event_UserClick);
    auto record = std::make_shared<UserClick>();
    FillHead(*record, sid);
    // Fixed for every click; the caller has no parameter for it.
    record->EventId = "-1";
    record->ControlId = controlID;
    record->FromPageId = fromPageID;
    record->ToPageId = toPageID;
    record->BusinessName = businessName;
    AddExtra(record->JsonAttrs, args, true);
    return record;
}

std::shared_ptr<UserEvent> SDKStatistics::KinesisParameterUserEvent(const std::string& evtName,
                                                                    const std::string& evtParam,
                                                                    const Args& args) {
    const int64_t sid = NextSid(KinesisConfig::Event_UserEvent);
    auto record = std::make_shared<UserEvent>();
    FillHead(*record, sid);
    record->EventName = evtName;
    // Stored under "EventParamter", while the application log below uses "EventParameter", so a
    // reader of the data has to look up a different key for each kind.
    record->JsonAttrs.TryAdd("EventParamter", evtParam);
    AddExtra(record->JsonAttrs, args, true);
    return record;
}

// The form with the caller's own keys. Nothing is numbered or counted here: each pair goes into
// the record's attributes as it is, next to "udid".
std::shared_ptr<ClientApplicationLog> SDKStatistics::KinesisParameterApplicationLog(
    const std::string& eventName, const ApplicationLogAttrs& jsonAttrs) {
    const int64_t sid = IncrementSID(ApplicationLogPrefKey());
    auto record = std::make_shared<ClientApplicationLog>();
    FillHead(*record, sid);
    record->EventName = eventName;
    record->AppVersion = Engine::Application::Version();
    // Added before the caller's pairs, which reserves the key: a pair named "udid" is refused in
    // the loop and ends the build with an exception. The sequence number taken above stays used.
    record->JsonAttrs.TryAdd("udid", Udid());
    for (const auto& [key, value] : jsonAttrs) {
        // A caller's key that the record already has fails the trace; nothing is sent.
        if (!record->JsonAttrs.TryAdd(key, value))
            throw std::invalid_argument("An item with the same key has already been added. Key: " + key);
    }
    return record;
}

// The form with plain strings. Its fixed keys cannot clash with the attributeN names, so unlike
// the other form it has no duplicate to report.
std::shared_ptr<ClientApplicationLog> SDKStatistics::KinesisParameterApplicationLog(
    const std::string& evtName, const std::string& evtParam, const Args& args, bool withDeviceInfo) {
    const int64_t sid = IncrementSID(ApplicationLogPrefKey());
    auto record = std::make_shared<ClientApplicationLog>();
    FillHead(*record, sid);
    record->EventName = evtName;
    record->AppVersion = Engine::Application::Version();
    record->JsonAttrs.TryAdd("EventParameter", evtParam);
    record->JsonAttrs.TryAdd("udid", Udid());
    // The device description is fetched only when asked for, and otherwise the key is absent
    // rather than empty.
    if (withDeviceInfo) record->JsonAttrs.TryAdd("deviceInfo", Zel::Foundation::DeviceInfo());
    AddExtra(record->JsonAttrs, args, true);
    return record;
}

std::shared_ptr<UserFte> SDKStatistics::KinesisParameterUserFte(const std::string& eventId,
                                                                const std::string& taskId,
                                                                const std::string& taskType,
                                                                const Args& args) {
    const int64_t sid = NextSid(KinesisConfig::Event_UserFte);
    auto record = std::make_shared<UserFte>();
    // The head is filled field by field, and UserId is not among the fields set for this kind.
    record->TestFlag = TestFlag();
    record->Sid = sid;
    record->GameCd = KinesisConfig::GameCD();
    record->CreatedAt = Common::GetUtcTime();
    record->SessionId = S().sessionId;
    record->EventId = eventId;
    record->TaskId = taskId;
    record->TaskType = taskType;
    // False turns off the message about more than five strings; they are added either way.
    AddExtra(record->JsonAttrs, args, false);
    return record;
}

std::shared_ptr<InGameMail> SDKStatistics::KinesisParameterInGameMail(
    const std::string& mailID, const std::string& mailType, const std::string& mailActionType,
    const std::string& mailActionOwner, const std::string& mailSubObject, const std::string& sender,
    const std::string& senderType, const std::string& receiver, const std::string& receiverType,
    const std::string& activityId, const std::string& activityType, const std::string& content,
    const std::string& attachment, const BIMap* rewardList, const Args& args) {
    const int64_t sid = NextSid(KinesisConfig::Event_InGameMail);
    auto record = std::make_shared<InGameMail>();
    // The head is filled by hand here too, with neither UserId nor SessionId set.
    record->TestFlag = TestFlag();
    record->Sid = sid;
    record->GameCd = KinesisConfig::GameCD();
    record->CreatedAt = Common::GetUtcTime();
    record->MailId = mailID;
    record->MailType = mailType;
    record->MailActionType = mailActionType;
    record->MailActionOwner = mailActionOwner;
    record->MailSubject = mailSubObject;
    record->Sender = sender;
    record->SenderType = senderType;
    record->Receiver = receiver;
    record->ReceiverType = receiverType;
    record->ActivityId = activityId;
    record->ActivityType = activityType;
    record->Content = content;
    record->Attachment = attachment;
    // A null list means no rewards and leaves RewardList as the new record has it. The pairs are
    // copied, so the caller keeps its own map.
    if (rewardList)
        for (const auto& [key, value] : *rewardList) record->RewardList.InsertOrAssign(key, value);
    AddExtra(record->JsonAttrs, args, false);
    return record;
}

std::shared_ptr<ClientNetworkInfo> SDKStatistics::KinesisParamterClientNetworkInfo() {
    const int64_t sid = NextSid(KinesisConfig::Event_ClientNetworkInfo);
    auto record = std::make_shared<ClientNetworkInfo>();
    FillHead(*record, sid);
    record->Platform = PlatformName();
    record->OSVersion = Engine::SystemInfo::Get().operatingSystem;
    record->BundleId = Engine::Application::Identifier();
    record->BundleVersion = Engine::Application::Version();
    record->LocaleCountry = Zel::Foundation::LocaleCountryCode();
    record->LocaleLanguage = Zel::Foundation::LocaleLanguageCode();
    // Looking up the address can throw. Catching it here lets the rest of the record go out with
    // an empty address; otherwise the exception would leave StartLogSession, and with it Init.
    try {
        record->PublicAddress = NetUtils::GetIPAddress();
    } catch (const std::exception&) {
        record->PublicAddress.clear();  // no own host entry: no address
    }
    record->NetworkType = ReachabilityName();
    return record;
}

// Copies the request data and timings unchanged; nothing is computed, converted or checked. The
// five timings are all int32_t in a row, so two swapped arguments would still compile.
std::shared_ptr<ClientHttpRequest> SDKStatistics::KinesisParameterClientHttpRequest(
    const std::string& version, const std::string& scheme, const std::string& host, int32_t port,
    const std::string& path, const std::string& method, int32_t code, const std::string& errorMessage,
    const std::string& remoteAddress, int32_t timeTotal, int32_t timeNameLookUp, int32_t timeConnect,
    int32_t timeAppConnect, int32_t timeStartTransfer) {
    const int64_t sid = NextSid(KinesisConfig::Event_ClientHttpRequest);
    auto record = std::make_shared<ClientHttpRequest>();
    FillHead(*record, sid);
    record->Version = version;
    record->Scheme = scheme;
    record->Host = host;
    record->Port = port;
    record->Path = path;
    record->Method = method;
    record->Code = code;
    record->ErrorMessage = errorMessage;
    record->RemoteAddress = remoteAddress;
    record->TimeTotal = timeTotal;
    record->TimeNameLookup = timeNameLookUp;
    record->TimeConnect = timeConnect;
    record->TimeAppConnect = timeAppConnect;
    record->TimeStartTransfer = timeStartTransfer;
    return record;
}

std::shared_ptr<ClientTCPConnect> SDKStatistics::KinesisParameterClientTcpConnect(
    const std::string& connectionId, const std::string& reason, const std::string& scheme,
    const std::string& host, int32_t port, const std::string& errorMessage, const std::string& remoteAddress,
    int32_t timeNameLookUp, int32_t timeConnect, int32_t timeAppConnect, int32_t timeStartTransfer) {
    const int64_t sid = NextSid(KinesisConfig::Event_ClientTCPConnect);
    auto record = std::make_shared<ClientTCPConnect>();
    FillHead(*record, sid);
    record->ConnectionId = connectionId;
    record->Reason = reason;
    record->Scheme = scheme;
    record->Host = host;
    record->Port = port;
    record->ErrorMessage = errorMessage;
    record->RemoteAddress = remoteAddress;
    record->TimeNameLookup = timeNameLookUp;
    record->TimeConnect = timeConnect;
    // This record spells TimeAppconnect and TimeStarttransfer differently from the HTTP record's
    // TimeAppConnect and TimeStartTransfer.
    record->TimeAppconnect = timeAppConnect;
    record->TimeStarttransfer = timeStartTransfer;
    return record;
}

std::shared_ptr<ClientTCPDisconnect> SDKStatistics::KinesisParameterClientTcpDisconnect(
    const std::string& connectionId, const std::string& reason, const std::string& errorMessage,
    int64_t duration) {
    const int64_t sid = NextSid(KinesisConfig::Event_ClientTCPDisconnect);
    auto record = std::make_shared<ClientTCPDisconnect>();
    FillHead(*record, sid);
    record->ConnectionId = connectionId;
    record->Reason = reason;
    record->ErrorMessage = errorMessage;
    record->Duration = duration;
    return record;
}

// The minimum, maximum, sum and percentiles arrive ready-made from the caller. They are neither
// calculated here nor checked against each other.
std::shared_ptr<ClientHeartbeatLatency> SDKStatistics::KinesisParameterClientHeartbeatLatency(
    const std::string& connectionId, int64_t heartBeatTimes, int64_t timeSum, int64_t timeMin,
    int64_t timeMax, int64_t timeP25, int64_t timeP50, int64_t timeP75, int64_t timeP99) {
    const int64_t sid = NextSid(KinesisConfig::Event_ClientHeartbeatLatency);
    auto record = std::make_shared<ClientHeartbeatLatency>();
    FillHead(*record, sid);
    record->ConnectionId = connectionId;
    record->HeartBeatTimes = heartBeatTimes;
    record->TimeSum = timeSum;
    record->TimeMin = timeMin;
    record->TimeMax = timeMax;
    record->TimeP25 = timeP25;
    record->TimeP50 = timeP50;
    record->TimeP75 = timeP75;
    record->TimeP99 = timeP99;
    return record;
}

// ---- traces ----

void SDKStatistics::TraceUserClick(const std::string& controlID, const std::string& fromPageID,
                                   const std::string& toPageID, const std::string& businessName,
                                   const Args& args) {
    Send(KinesisConfig::Event_UserClick,
         KinesisParamterUserClick(controlID, fromPageID, toPageID, businessName, args));
}

void SDKStatistics::TraceUserEvent(const std::string& evtName, const std::string& evtParam,
                                   const Args& args) {
    Send(KinesisConfig::Event_UserEvent, KinesisParameterUserEvent(evtName, evtParam, args));
}

// If the builder throws because of a repeated key, the exception passes through to the caller
// before Send is entered.
void SDKStatistics::TraceApplicationLog(const std::string& eventName, const ApplicationLogAttrs& jsonAttrs) {
    Send(KinesisConfig::Event_Application_Log, KinesisParameterApplicationLog(eventName, jsonAttrs));
}

void SDKStatistics::TraceApplicationLog(const std::string& eventName, const std::string& parameter) {
    // Selects the string form with no extra strings and no device description.
    TraceApplicationLog(eventName, parameter, {}, false);
}

void SDKStatistics::TraceApplicationLog(const std::string& evtName, const std::string& evtParam,
                                        const Args& args, bool withDeviceInfo) {
    Send(KinesisConfig::Event_Application_Log,
         KinesisParameterApplicationLog(evtName, evtParam, args, withDeviceInfo));
}

void SDKStatistics::TraceUserFte(const std::string& eventId, const std::string& taskId,
                                 const std::string& taskType, const Args& args) {
    Send(KinesisConfig::Event_UserFte, KinesisParameterUserFte(eventId, taskId, taskType, args));
}

void SDKStatistics::TraceUserSetting(const std::string& beforeValue, const std::string& afterValue,
                                     const Args&) {
    // Built in place, without a builder: no sequence number is taken, and the test flag and user
    // id are not set.
    auto record = std::make_shared<UserClientSetting>();
    record->GameCd = KinesisConfig::GameCD();
    record->CreatedAt = Common::GetUtcTime();
    record->SessionId = S().sessionId;
    record->BeforeValue = beforeValue;
    record->AfterValue = afterValue;
    Send(KinesisConfig::Event_UserSetting, std::move(record));
}

void SDKStatistics::TraceInGameMail(const std::string& mailID, const std::string& mailType,
                                    const std::string& mailActionType, const std::string& mailActionOwner,
                                    const std::string& mailSubObject, const std::string& sender,
                                    const std::string& senderType, const std::string& receiver,
                                    const std::string& receiverType, const std::string& activityId,
                                    const std::string& activityType, const std::string& content,
                                    const std::string& attachment, const BIMap* rewardList,
                                    const Args& args) {
    Send(KinesisConfig::Event_InGameMail,
         KinesisParameterInGameMail(mailID, mailType, mailActionType, mailActionOwner, mailSubObject, sender,
                                    senderType, receiver, receiverType, activityId, activityType, content,
                                    attachment, rewardList, args));
}

void SDKStatistics::TraceClientNetWorkInfo() {
    Send(KinesisConfig::Event_ClientNetworkInfo, KinesisParamterClientNetworkInfo());
}

void SDKStatistics::TraceClientHttpRequest(const std::string& version, const std::string& scheme,
                                           const std::string& host, int32_t port, const std::string& path,
                                           const std::string& method, int32_t code,
                                           const std::string& errorMessage, const std::string& remoteAddress,
                                           int32_t timeTotal, int32_t timeNameLookUp, int32_t timeConnect,
                                           int32_t timeAppConnect, int32_t timeStartTransfer) {
    Send(KinesisConfig::Event_ClientHttpRequest,
         KinesisParameterClientHttpRequest(version, scheme, host, port, path, method, code, errorMessage,
                                           remoteAddress, timeTotal, timeNameLookUp, timeConnect,
                                           timeAppConnect, timeStartTransfer));
}

void SDKStatistics::TraceClientTcpConnect(const std::string& connectionId, const std::string& reason,
                                          const std::string& scheme, const std::string& host, int32_t port,
                                          const std::string& errorMessage, const std::string& remoteAddress,
                                          int32_t timeNameLookUp, int32_t timeConnect, int32_t timeAppConnect,
                                          int32_t timeStartTransfer) {
    Send(KinesisConfig::Event_ClientTCPConnect,
         KinesisParameterClientTcpConnect(connectionId, reason, scheme, host, port, errorMessage,
                                          remoteAddress, timeNameLookUp, timeConnect, timeAppConnect,
                                          timeStartTransfer));
}

void SDKStatistics::TraceClientTcpDisconnect(const std::string& connectionId, const std::string& reason,
                                             const std::string& errorMessage, int64_t duration) {
    Send(KinesisConfig::Event_ClientTCPDisconnect,
         KinesisParameterClientTcpDisconnect(connectionId, reason, errorMessage, duration));
}

void SDKStatistics::TraceClientHeartbeatLatency(const std::string& connectionId, int64_t heartBeatTimes,
                                                int64_t timeSum, int64_t timeMin, int64_t timeMax,
                                                int64_t timeP25, int64_t timeP50, int64_t timeP75,
                                                int64_t timeP99) {
    Send(KinesisConfig::Event_ClientHeartbeatLatency,
         KinesisParameterClientHeartbeatLatency(connectionId, heartBeatTimes, timeSum, timeMin, timeMax,
                                                timeP25, timeP50, timeP75, timeP99));
}

void SDKStatistics::TraceFps(const std::string& curQuality, const std::string& curStage,
                             const std::vector<int32_t>& fpsList, float fpsListDuration) {
    // Built in place, but with a sequence number and the full head like most other kinds.
    const int64_t sid = NextSid(KinesisConfig::Event_ClientFps);
    auto record = std::make_shared<ClientFps>();
    FillHead(*record, sid);
    record->GameQuality = curQuality;
    record->Stage = curStage;
    // Narrowed to float, which keeps about seven digits: near 100000 the value moves in steps of
    // 1/128.
    record->SinceStartup = static_cast<float>(Engine::Time::RealtimeSinceStartup());
    record->FpsArr = fpsList;
    record->FpsArrDuration = fpsListDuration;
    Send(KinesisConfig::Event_ClientFps, std::move(record));
}

// Replaces the whole State, so the session id becomes empty and the provider null. Sequence
// counters in Engine::Prefs and the registration made by Init are not undone.
void SDKStatistics::ResetForTests() { S() = State{}; }

}  // namespace Qvn

#pragma once
// The client's business-intelligence records: twelve kinds, one per analytics table, with
// their own protobuf encoding (a single pass: nested lengths reserved at five bytes and
// patched), decoding, text form, and a registry that finds a kind by its short name.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"

namespace Qvn {

using BIMap = InsertionOrderedMap<std::string, std::string>;

// Truncated or malformed input, or a map key given twice.
class BIDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IBIRecord {
public:
    virtual ~IBIRecord() = default;
    // Appends the fields in declared order; no message id, no outer length.
    virtual void Encode(std::string& output) const = 0;
    // Resets the record, then reads fields until the input ends. Throws BIDecodeError.
    virtual void Decode(std::string_view input) = 0;
    virtual std::string ToString() const = 0;
    // The short class name ("UserClick").
    virtual std::string_view TypeName() const = 0;
};

#define QVN_BI_HEAD        \
    int32_t TestFlag = 0;  \
    int64_t Sid = 0;       \
    int32_t GameCd = 0;    \
    std::string UserId;    \
    int64_t CreatedAt = 0; \
    std::string SessionId;
#define QVN_BI_RECORD(Kind)                          \
    void Encode(std::string& output) const override; \
    void Decode(std::string_view input) override;    \
    std::string ToString() const override;           \
    std::string_view TypeName() const override { return #Kind; }

struct UserClick final : IBIRecord {
    QVN_BI_HEAD
    std::string EventId, ControlId, FromPageId, ToPageId;
    BIMap JsonAttrs;
    std::string BusinessName;
    QVN_BI_RECORD(UserClick)
};

struct UserEvent final : IBIRecord {
    QVN_BI_HEAD
    std::string EventId, EventName;
    BIMap JsonAttrs;
    QVN_BI_RECORD(UserEvent)
};

struct UserClientSetting final : IBIRecord {
    QVN_BI_HEAD
    std::string EventId, Item, BeforeValue, AfterValue;
    BIMap JsonAttrs;
    QVN_BI_RECORD(UserClientSetting)
};

struct ClientApplicationLog final : IBIRecord {
    QVN_BI_HEAD
    std::string EventId, AppVersion, EventName;
    BIMap JsonAttrs;
    QVN_BI_RECORD(ClientApplicationLog)
};

struct ClientNetworkInfo final : IBIRecord {
    QVN_BI_HEAD
    std::string Platform, OSVersion, BundleId, BundleVersion, LocaleCountry, LocaleLanguage;
    int32_t IsIPV6 = 0;
    std::string PublicAddress, LocalAddress, NetworkType;
    BIMap JsonAttrs;
    QVN_BI_RECORD(ClientNetworkInfo)
};

struct ClientHttpRequest final : IBIRecord {
    QVN_BI_HEAD
    std::string Version, Scheme, Host;
    int32_t Port = 0;
    std::string Path, Method;
    int32_t Code = 0;
    std::string ErrorMessage, RemoteAddress;
    int32_t TimeNameLookup = 0, TimeConnect = 0, TimeAppConnect = 0, TimeStartTransfer = 0, TimeTotal = 0;
    BIMap JsonAttrs;
    QVN_BI_RECORD(ClientHttpRequest)
};

struct ClientTCPConnect final : IBIRecord {
    QVN_BI_HEAD
    std::string ConnectionId, Reason, Scheme, Host;
    int32_t Port = 0;
    std::string ErrorMessage, RemoteAddress;
    int32_t TimeNameLookup = 0, TimeConnect = 0, TimeAppconnect = 0, TimeStarttransfer = 0;
    BIMap JsonAttrs;
    QVN_BI_RECORD(ClientTCPConnect)
};

struct ClientTCPDisconnect final : IBIRecord {
    QVN_BI_HEAD
    std::string ConnectionId, Reason, ErrorMessage;
    int64_t Duration = 0;
    BIMap JsonAttrs;
    QVN_BI_RECORD(ClientTCPDisconnect)
};

struct ClientHeartbeatLatency final : IBIRecord {
    QVN_BI_HEAD
    std::string ConnectionId;
    int64_t HeartBeatTimes = 0, TimeSum = 0, TimeMin = 0, TimeP25 = 0, TimeP50 = 0, TimeP75 = 0, TimeP99 = 0,
            TimeMax = 0;
    BIMap JsonAttrs;
    QVN_BI_RECORD(ClientHeartbeatLatency)
};

// No UserId: CreatedAt is field 4 and every later field one number lower.
struct InGameMail final : IBIRecord {
    int32_t TestFlag = 0;
    int64_t Sid = 0;
    int32_t GameCd = 0;
    int64_t CreatedAt = 0;
    std::string SessionId, EventId, MailId, MailType, MailActionType, MailActionOwner, MailSubject, Sender,
        SenderType, Receiver, ReceiverType, ActivityId, ActivityType;
    BIMap RewardList;
    std::string Content, Attachment;
    BIMap JsonAttrs;
    QVN_BI_RECORD(InGameMail)
};

struct UserFte final : IBIRecord {
    QVN_BI_HEAD
    std::string EventId, TaskId, TaskType;
    BIMap JsonAttrs;
    QVN_BI_RECORD(UserFte)
};

struct ClientFps final : IBIRecord {
    QVN_BI_HEAD
    std::string GameQuality, Stage;
    float SinceStartup = 0;
    std::vector<int32_t> FpsArr;  // always written, packed
    float FpsArrDuration = 0;
    BIMap JsonAttrs;
    QVN_BI_RECORD(ClientFps)
};

#undef QVN_BI_HEAD
#undef QVN_BI_RECORD

// Makes the twelve kinds known by their short names.
class Msg_Framework_bi_kinesis_pb_client {
public:
    static void HotFix_Initlize() { Initlize(); }
    static void Initlize();
};

class BIRecordRegistry {
public:
    using Factory = std::function<std::unique_ptr<IBIRecord>()>;
    // Under the short name of `qualifiedName` ("Qvn.UserClick" -> "UserClick"); a later
    // registration replaces an earlier one.
    static void RegisterType(std::string_view qualifiedName, Factory factory);
    // The 32-bit id of a short name (the message registry's hash). Throws std::out_of_range
    // for a name never registered.
    static uint32_t MsgName2ID(std::string_view shortName);
    // A fresh record of the kind; std::out_of_range for an unknown id.
    static std::unique_ptr<IBIRecord> InstantiateMsg(uint32_t id);
};

}  // namespace Qvn

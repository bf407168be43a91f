#pragma once
// The mail records the mail service hands to the gameplay and keeps in the local cache,
// with their JSON forms.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sdk/chat/Payload.hpp"

namespace Zel {

using MailJson = nlohmann::ordered_json;
using Chat::LostMail;
using Chat::MailStatusChangeNotification;

class MailData {
public:
    class MailBase {
    public:
        class MailHead {
        public:
            std::optional<std::string> From, To, Subject;
        };
        enum MailFlag : int32_t { IsReadFlag = 1, IsStarFlag = 2, IsSharedFlag = 4, IsGetAttachmentFlag = 8 };

        int64_t MailId = 0;
        int32_t Flags = 0;
        int32_t Type = 0;
        int32_t BoxId = 0;
        std::optional<std::string> GroupId;
        int64_t RelationId = 0;
        double CreateTime = 0;
        MailHead Head;

        bool IsRead() const { return (Flags & IsReadFlag) != 0; }
        bool IsStar() const { return (Flags & IsStarFlag) != 0; }
        bool IsShared() const { return (Flags & IsSharedFlag) != 0; }
        bool IsGetAttachment() const { return (Flags & IsGetAttachmentFlag) != 0; }
        // Each setter rebuilds Flags from the four bits: any other bit is dropped.
        void SetIsRead(bool value);
        void SetIsStar(bool value);
        void SetIsShared(bool value);
        void SetIsGetAttachment(bool value);
        // Sets (never clears) the flags that `flag` holds.
        void SetFlag(int32_t flag);
        int64_t GetCreateTimeLong() const;

    private:
        void Rebuild(bool read, bool star, bool shared, bool attachment);
    };

    std::optional<std::string> Brief;
    int32_t HasAttachment = 0;
    int64_t MailContentId = 0;
    std::optional<std::string> Body;
    std::optional<std::string> Attachment;
    std::optional<std::string> Extdata;
    // Always set by the JSON constructor; a record without one is ignored by the cache.
    std::optional<MailBase> Base;

    MailData() = default;
    explicit MailData(const MailJson& object);

    int64_t MailId() const { return Base ? Base->MailId : 0; }
    int32_t BoxId() const { return Base ? Base->BoxId : 0; }

    static bool IsRead(int32_t flags) { return (flags & 1) != 0; }
    static bool IsStar(int32_t flags) { return (flags & 2) != 0; }
    static bool IsShared(int32_t flags) { return (flags & 4) != 0; }
    static bool IsGetAttachment(int32_t flags) { return (flags & 8) != 0; }
};

class BoxInfo {
public:
    int32_t BoxId = 0;
    int32_t UnReadNum = 0;
    int32_t TotalNum = 0;
};

class MailGroupList {
public:
    std::vector<std::string> List;
    MailGroupList() = default;
    explicit MailGroupList(const MailJson& answer);
};

// One item of a "mail_status" answer; a non-object item gives nmid -1, flags 0.
MailStatusChangeNotification ReadMailStatus(const MailJson& item);

// The send form filled by the gameplay.
struct MailUserInfo {
    int32_t userID = 0;
    int32_t userType = 0;
    std::optional<std::string> gameID, serverID, toUserName, BIUserID, NotifyAddress;
};

struct MailHeader {
    std::optional<std::string> From, To, Subject;
};

struct MailBase {
    MailHeader Header;
    int32_t Mid = 0;
    int32_t Flags = 0;
    int32_t Type = 0;
    int32_t BoxID = 0;
    std::optional<std::string> GroupID;
    int32_t Relation = 0;
    int32_t CreateTime = 0;
};

struct MailInfo {
    MailBase Base;
    std::optional<std::string> Title, Body, Attachments, ExtensionData;
    int32_t Expire = 0;
    std::optional<std::string> NlpMessage;
};

struct MailStruct {
    // Absent sends an empty "receivers" array.
    std::optional<std::vector<MailUserInfo>> receivrInfoList;
    MailInfo mailInfo;
    MailUserInfo senderInfo;

    MailJson ToJson() const;
    std::string ToJsonText() const { return ToJson().dump(); }
};

}  // namespace Zel

/*
 * Models a chat message body as a payload with one typed slot per kind of content. To send, a
 * PayloadHelper factory makes a value stamped with its kind, CreatePayload places it in the
 * matching slot and ToJson gives the text; FromJson takes the reverse path. The kind exists as
 * text and as number, on the value and again on the payload, so all four should agree. Values must
 * have their kind before they reach CreatePayload, because that is what it chooses by.
 */
#pragma once
// The typed body of a chat message: the payload with one value class per kind of content,
// the back end's mail and chat notifications, the factories the game builds payloads with,
// and their JSON form (every member written, absent values as null, enumerations as
// numbers; members read in any order, unknown ones ignored).
//
// Value objects are shared (a payload references the value it was made from).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/chat/ChatJson.hpp"

namespace Zel::Chat {

// Stands for the kind of conversation, not of content. The local history stores only PeerToPeer
// messages.
enum class MsgType : int { Invalid = 0, PeerToPeer = 1, PeerToGroup = 2, Error = 3 };
// These numbers go into the JSON, so existing ones must not be renumbered. CreatePayload fills a
// slot for the first five; mail and chat values arrive by being read from JSON.
enum class PayloadType : int {
    TextType = 0,
    ImageType = 1,
    AudioType = 2,
    VideoType = 3,
    UserdefinedType = 4,
    MailType = 5,
    ChatType = 6,
};
// Numbered differently from PayloadType: audio is 1 here but 2 there, and pictures are 2 here but
// 1 there. Never cast one to the other.
enum class MsgBodyType : int { Invalid = -1, Text = 0, Audio = 1, Picture = 2, Video = 3 };

// The enumeration's member name ("PeerToGroup"), or the number for other values.
std::string MsgTypeName(MsgType type);

using TextMap = ChatJson::TextMap;

// Texts for MailAnnouncePayloadValue::message_type. They are matched as strings, so their spelling
// is part of the message format.
struct MailAnnounceMessageType {
    static constexpr const char* MESSAGE_TYPE_MAIL_NEW_MAIL_TO_USER = "NewMailToUser";
    static constexpr const char* MESSAGE_TYPE_MAIL_NEW_MAIL_TO_GROUP = "NewMailToGroup";
    static constexpr const char* MESSAGE_TYPE_MAIL_GROUP_MEMBER_ADD = "MailGroupMemberAdd";
    static constexpr const char* MESSAGE_TYPE_MAIL_GROUP_MEMBER_LEAVE = "MailGroupMemberLeave";
    static constexpr const char* MESSAGE_TYPE_MAIL_STATUS_CHANGE = "MailStatusChange";
};

// Texts for NotifyClientInformation::notify_type.
struct ChatNotifyType {
    static constexpr const char* NOTIFY_TYPE_CHAT_ATTEND_MUC = "attend_muc";
    static constexpr const char* NOTIFY_TYPE_CHAT_LEAVE_MUC = "leave_muc";
};

// Common base that lets CreatePayload accept any kind of value and lets each value write itself
// through a virtual call.
class PayloadValueBase {
public:
    // A virtual member makes the class polymorphic, which the dynamic casts in CreatePayload need.
    virtual ~PayloadValueBase() = default;
    std::optional<std::string> payloadTypeInString;
    // The default is a real kind, so it does not show whether a kind was set; an absent
    // payloadTypeInString does.
    PayloadType payloadTypeInEnum = PayloadType::TextType;

    // The value's own members followed by the two kind members.
    virtual ChatJson::Json ToJsonValue() const;
    // Public and not virtual: the static readers call it on a freshly made object as their last
    // step.
    void ReadKind(const ChatJson::Json& object);

protected:
    // Protected because it writes only part of an object; callers outside use ToJsonValue.
    void WriteKind(ChatJson::Json& out) const;
};

class TextPayloadVal : public PayloadValueBase {
public:
    // Optional to keep absent apart from empty, though the text factory itself stores an empty
    // string for absent content.
    std::optional<std::string> content;
    std::optional<std::string> sourceLanguage;
    std::optional<TextMap> contentTranslated;
    ChatJson::Json ToJsonValue() const override;
    static std::shared_ptr<TextPayloadVal> FromJsonValue(const ChatJson::Json& object);
};

class ImagePayloadVal : public PayloadValueBase {
public:
    std::optional<std::string> mediaUrl;
    std::optional<std::string> title;
    std::optional<TextMap> titleTranslated;
    ChatJson::Json ToJsonValue() const override;
    static std::shared_ptr<ImagePayloadVal> FromJsonValue(const ChatJson::Json& object);
};

class AudioPayloadVal : public PayloadValueBase {
public:
    std::optional<std::string> mediaUrl;
    std::optional<TextMap> mediaUrlTranslated;
    std::optional<std::string> content;
    std::optional<TextMap> contentTranslated;
    ChatJson::Json ToJsonValue() const override;
    static std::shared_ptr<AudioPayloadVal> FromJsonValue(const ChatJson::Json& object);
};

class VideoPayloadVal : public PayloadValueBase {
public:
    std::optional<std::string> mediaUrl;
    ChatJson::Json ToJsonValue() const override;
    static std::shared_ptr<VideoPayloadVal> FromJsonValue(const ChatJson::Json& object);
};

// Text that accompanies user-defined data in readable form, with its translations. It has no kind
// of its own and exists only as part of a UserDefinedPayloadVal.
class NeedFilterContent {
public:
    std::optional<std::string> content;
    std::optional<TextMap> contentTranslated;
    ChatJson::Json ToJsonValue() const;
    static std::shared_ptr<NeedFilterContent> FromJsonValue(const ChatJson::Json& object);
};

class UserDefinedPayloadVal : public PayloadValueBase {
public:
    std::optional<std::string> data;
    // May be null, which is written as a JSON null.
    std::shared_ptr<NeedFilterContent> needFilterContent;
    ChatJson::Json ToJsonValue() const override;
    static std::shared_ptr<UserDefinedPayloadVal> FromJsonValue(const ChatJson::Json& object);
};

class LostMail {
public:
    // -1 means the id was not given.
    int64_t nmid = -1;
    int64_t box_id = -1;
    int64_t GetMailId() const { return nmid; }
    int64_t GetBoxId() const { return box_id; }
    ChatJson::Json ToJsonValue() const;
    static LostMail FromJsonValue(const ChatJson::Json& object);
};

// Pairs a mail id with its flags; the bits are passed through without being interpreted here.
class MailStatusChangeNotification {
public:
    int64_t nmid = -1;
    int32_t flags = 0;
    int64_t GetMailId() const { return nmid; }
    int32_t GetFlags() const { return flags; }
    ChatJson::Json ToJsonValue() const;
    static MailStatusChangeNotification FromJsonValue(const ChatJson::Json& object);
};

// Mail news from the back end. No factory makes one, so it comes from FromJsonValue or is filled
// by hand.
class MailAnnouncePayloadValue : public PayloadValueBase {
public:
    std::optional<std::string> message_type;
    std::optional<std::string> message_id;
    std::optional<std::string> game_id;
    std::optional<std::string> present_mail_group_jid;
    std::optional<std::string> leave_mail_group_jid;
    std::optional<std::string> need_copy_mail_group_region_id;
    int32_t need_copy_mail_group_type = 0;
    int64_t need_copy_mail_group_id = 0;
    // Optional lists: absent means the notice had no such member, while an empty list means it
    // named no mails.
    std::optional<std::vector<LostMail>> lost_mails;
    std::optional<std::vector<LostMail>> new_mails;
    std::optional<std::vector<MailStatusChangeNotification>> status_change_mails;
    ChatJson::Json ToJsonValue() const override;
    static std::shared_ptr<MailAnnouncePayloadValue> FromJsonValue(const ChatJson::Json& object);
};

class NotifyClientInformation : public PayloadValueBase {
public:
    std::optional<std::string> notify_type;
    std::optional<std::string> muc_room_id;
    ChatJson::Json ToJsonValue() const override;
    static std::shared_ptr<NotifyClientInformation> FromJsonValue(const ChatJson::Json& object);
};

// One pointer per kind: a receiver tests the pointers, or reads the kind and then still checks the
// matching pointer for null.
class Payload {
public:
    std::optional<std::string> payloadTypeInString;
    PayloadType payloadTypeInEnum = PayloadType::TextType;
    std::optional<std::string> meta;
    std::shared_ptr<TextPayloadVal> textPayloadValue;
    std::shared_ptr<ImagePayloadVal> imagePayloadValue;
    std::shared_ptr<AudioPayloadVal> audioPayloadValue;
    std::shared_ptr<VideoPayloadVal> videoPayloadValue;
    std::shared_ptr<UserDefinedPayloadVal> userDefinedPayloadValue;
    std::shared_ptr<MailAnnouncePayloadValue> mailAnnouncePayloadValue;
    // Named without the ending the other slots share; the JSON key is the same "notifyClientInfo".
    std::shared_ptr<NotifyClientInformation> notifyClientInfo;
    // "player" for a payload made by CreatePayload, otherwise whatever the JSON held.
    std::optional<std::string> source;

    ChatJson::Json ToJsonValue() const;
    // Compact JSON text.
    std::string ToJson() const;
    // Throws std::runtime_error (or the JSON library's error) when the value cannot be read.
    static std::shared_ptr<Payload> FromJsonValue(const ChatJson::Json& object);
    // A JSON null reads as no payload. Throws like FromJsonValue.
    static std::shared_ptr<Payload> FromJson(std::string_view text);
    // The default text form of the type, as logs show a payload.
    static constexpr const char* TextForm = "Zel.Chat.Payload";
};

// Stateless factories. The value factories never return null, while CreatePayload may, so its
// result needs a check.
class PayloadHelper {
public:
    // Nothing when the value is absent or its payloadTypeInString is absent or empty.
    static std::shared_ptr<Payload> CreatePayload(const std::shared_ptr<PayloadValueBase>& payloadValue,
                                                  const std::optional<std::string>& meta);
    static std::shared_ptr<TextPayloadVal> CreateTextPayloadValue(
        const std::optional<std::string>& content, const std::optional<TextMap>& contentTranslated);
    // Chosen by the number of arguments: three add the source language in the middle, two leave it
    // absent.
    static std::shared_ptr<TextPayloadVal> CreateTextPayloadValue(
        const std::optional<std::string>& content, const std::optional<std::string>& sourceLanguage,
        const std::optional<TextMap>& contentTranslated);
    static std::shared_ptr<ImagePayloadVal> CreateImagePayloadValue(
        const std::optional<std::string>& mediaUrl, const std::optional<std::string>& title,
        const std::optional<TextMap>& titleTranslated);
    static std::shared_ptr<AudioPayloadVal> CreateAudioPayloadValue(
        const std::optional<std::string>& mediaUrl, const std::optional<TextMap>& mediaUrlTranslated,
        const std::optional<std::string>& content, const std::optional<TextMap>& contentTranslated);
    static std::shared_ptr<VideoPayloadVal> CreateVideoPayloadValue(
        const std::optional<std::string>& mediaUrl);
    static std::shared_ptr<UserDefinedPayloadVal> CreateUserDefinedPayloadValue(
        const std::optional<std::string>& data, const std::shared_ptr<NeedFilterContent>& needFilterContent);
};

}  // namespace Zel::Chat

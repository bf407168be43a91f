/*
 * Converts chat payloads to and from JSON and builds the payloads a player sends. Each value class
 * writes its own members and then its kind through WriteKind; its static reader makes a new
 * object, fills it member by member and ends with ReadKind. Payload does the same one level up,
 * handing each nested value to that value's own class. On the sending side a factory creates a
 * value stamped with its kind, and CreatePayload then uses that kind to pick the slot the value
 * goes into. The key strings are repeated in writer and reader, so the two must change together.
 */
#include "sdk/chat/Payload.hpp"

namespace Zel::Chat {

using ChatJson::Json;

// The switch has no default, so a compiler can warn when a new enumerator lacks a case.
std::string MsgTypeName(MsgType type) {
    switch (type) {
        case MsgType::Invalid:
            return "Invalid";
        case MsgType::PeerToPeer:
            return "PeerToPeer";
        case MsgType::PeerToGroup:
            return "PeerToGroup";
        case MsgType::Error:
            return "Error";
    }
    // Reached for numbers outside the enumeration, which a cast can produce: 7 gives "7".
    return std::to_string(static_cast<int>(type));
}

// ---- value classes ----

void PayloadValueBase::WriteKind(Json& out) const {
    // Writes the same two keys for every kind of value, which is why the derived classes call this
    // instead of repeating them.
    out["payloadTypeInString"] = ChatJson::Text(payloadTypeInString);
    // Written as a number, so the enumerator values are part of the JSON form.
    out["payloadTypeInEnum"] = static_cast<int>(payloadTypeInEnum);
}

// Counterpart of WriteKind. It overwrites both kind members, so a value that was read carries the
// kind found in the JSON, not one implied by its class.
void PayloadValueBase::ReadKind(const Json& object) {
    payloadTypeInString = ChatJson::OptText(object, "payloadTypeInString");
    // The cast does not check the range: a number without an enumerator is kept as it is and would
    // be written back unchanged.
    payloadTypeInEnum = static_cast<PayloadType>(ChatJson::ReadInt32(object, "payloadTypeInEnum"));
}

// Used for a value that has no members beyond its kind; derived classes replace it entirely and
// call WriteKind themselves.
Json PayloadValueBase::ToJsonValue() const {
    Json out = Json::object();
    WriteKind(out);
    return out;
}

// Virtual, so a text value held through a base pointer still writes its content and translations.
Json TextPayloadVal::ToJsonValue() const {
    Json out = Json::object();
    out["content"] = ChatJson::Text(content);
    out["sourceLanguage"] = ChatJson::Text(sourceLanguage);
    // The translations are optional as a whole, which keeps an absent map distinct from an empty
    // one in the object.
    out["contentTranslated"] = ChatJson::Map(contentTranslated);
    WriteKind(out);
    return out;
}

// Static because the object does not exist yet; the caller, usually ReadValue, picks the class
// from the key it reads.
std::shared_ptr<TextPayloadVal> TextPayloadVal::FromJsonValue(const Json& object) {
    auto v = std::make_shared<TextPayloadVal>();
    v->content = ChatJson::OptText(object, "content");
    v->sourceLanguage = ChatJson::OptText(object, "sourceLanguage");
    v->contentTranslated = ChatJson::ReadMap(object, "contentTranslated");
    // Needed in each reader: without it the new object would keep the default kind, TextType with
    // no kind text.
    v->ReadKind(object);
    return v;
}

// The title has translations while the media address has none; compare the audio value, where both
// the address and the content can be translated.
Json ImagePayloadVal::ToJsonValue() const {
    Json out = Json::object();
    out["mediaUrl"] = ChatJson::Text(mediaUrl);
    out["title"] = ChatJson::Text(title);
    out["titleTranslated"] = ChatJson::Map(titleTranslated);
    WriteKind(out);
    return out;
}

// Members go straight from the JSON into optionals, so a missing title stays absent and does not
// turn into an empty string.
std::shared_ptr<ImagePayloadVal> ImagePayloadVal::FromJsonValue(const Json& object) {
    auto v = std::make_shared<ImagePayloadVal>();
    v->mediaUrl = ChatJson::OptText(object, "mediaUrl");
    v->title = ChatJson::OptText(object, "title");
    v->titleTranslated = ChatJson::ReadMap(object, "titleTranslated");
    v->ReadKind(object);
    return v;
}

// Carries two separate maps: one with a media address per translation and one with the translated
// content.
Json AudioPayloadVal::ToJsonValue() const {
    Json out = Json::object();
    out["mediaUrl"] = ChatJson::Text(mediaUrl);
    out["mediaUrlTranslated"] = ChatJson::Map(mediaUrlTranslated);
    out["content"] = ChatJson::Text(content);
    out["contentTranslated"] = ChatJson::Map(contentTranslated);
    WriteKind(out);
    return out;
}

// Reads the two maps independently, so either may be present without the other.
std::shared_ptr<AudioPayloadVal> AudioPayloadVal::FromJsonValue(const Json& object) {
    auto v = std::make_shared<AudioPayloadVal>();
    v->mediaUrl = ChatJson::OptText(object, "mediaUrl");
    v->mediaUrlTranslated = ChatJson::ReadMap(object, "mediaUrlTranslated");
    v->content = ChatJson::OptText(object, "content");
    v->contentTranslated = ChatJson::ReadMap(object, "contentTranslated");
    v->ReadKind(object);
    return v;
}

Json VideoPayloadVal::ToJsonValue() const {
    Json out = Json::object();
    out["mediaUrl"] = ChatJson::Text(mediaUrl);
    WriteKind(out);
    return out;
}

// Takes over the address as it stands; nothing is fetched or checked here.
std::shared_ptr<VideoPayloadVal> VideoPayloadVal::FromJsonValue(const Json& object) {
    auto v = std::make_shared<VideoPayloadVal>();
    v->mediaUrl = ChatJson::OptText(object, "mediaUrl");
    v->ReadKind(object);
    return v;
}

// Not a PayloadValueBase: it is nested inside a user-defined value and so writes no kind members.
Json NeedFilterContent::ToJsonValue() const {
    Json out = Json::object();
    out["content"] = ChatJson::Text(content);
    out["contentTranslated"] = ChatJson::Map(contentTranslated);
    return out;
}

std::shared_ptr<NeedFilterContent> NeedFilterContent::FromJsonValue(const Json& object) {
    auto v = std::make_shared<NeedFilterContent>();
    v->content = ChatJson::OptText(object, "content");
    v->contentTranslated = ChatJson::ReadMap(object, "contentTranslated");
    return v;
}

Json UserDefinedPayloadVal::ToJsonValue() const {
    Json out = Json::object();
    out["data"] = ChatJson::Text(data);
    // The key is written even without a filter part, as null, so the set of keys stays the same
    // for each object. Both branches must have type Json, hence the explicit Json(nullptr).
    out["needFilterContent"] = needFilterContent ? needFilterContent->ToJsonValue() : Json(nullptr);
    WriteKind(out);
    return out;
}

// The data text is kept opaque: it is neither parsed nor interpreted here, so JSON placed in it by
// a game stays a string.
std::shared_ptr<UserDefinedPayloadVal> UserDefinedPayloadVal::FromJsonValue(const Json& object) {
    auto v = std::make_shared<UserDefinedPayloadVal>();
    v->data = ChatJson::OptText(object, "data");
    // When Member finds nothing the pointer stays null, which the writer turns back into null.
    if (const Json* f = ChatJson::Member(object, "needFilterContent"))
        v->needFilterContent = NeedFilterContent::FromJsonValue(*f);
    v->ReadKind(object);
    return v;
}

// The braces form a list of pairs that begin with a string, which the JSON library turns into an
// object, not an array.
Json LostMail::ToJsonValue() const { return Json{{"nmid", nmid}, {"box_id", box_id}}; }

// Returned by value, unlike the payload values, because these records are stored directly in
// vectors.
LostMail LostMail::FromJsonValue(const Json& object) {
    LostMail m;
    // A missing id reads as -1, the same as the member's default, so it can be told apart from an
    // id of 0.
    m.nmid = ChatJson::ReadInt64(object, "nmid", -1);
    m.box_id = ChatJson::ReadInt64(object, "box_id", -1);
    return m;
}

Json MailStatusChangeNotification::ToJsonValue() const { return Json{{"nmid", nmid}, {"flags", flags}}; }

MailStatusChangeNotification MailStatusChangeNotification::FromJsonValue(const Json& object) {
    MailStatusChangeNotification m;
    m.nmid = ChatJson::ReadInt64(object, "nmid", -1);
    // Missing flags read as 0, while a missing id reads as -1.
    m.flags = ChatJson::ReadInt32(object, "flags", 0);
    return m;
}

namespace {}  // namespace

// The keys use the snake case of the member names, unlike the camel case of the other values; only
// the two kind keys keep the shared spelling.
Json MailAnnouncePayloadValue::ToJsonValue() const {
    Json out = Json::object();
    out["message_type"] = ChatJson::Text(message_type);
    out["message_id"] = ChatJson::Text(message_id);
    out["game_id"] = ChatJson::Text(game_id);
    out["present_mail_group_jid"] = ChatJson::Text(present_mail_group_jid);
    out["leave_mail_group_jid"] = ChatJson::Text(leave_mail_group_jid);
    out["need_copy_mail_group_region_id"] = ChatJson::Text(need_copy_mail_group_region_id);
    // The group type and id are plain integers, so they are written even when never set, as 0. A
    // reader cannot tell 0 from absent.
    out["need_copy_mail_group_type"] = need_copy_mail_group_type;
    out["need_copy_mail_group_id"] = need_copy_mail_group_id;
    // Each record in the list is written through its own ToJsonValue.
    out["lost_mails"] = ChatJson::RecordList(lost_mails);
    out["new_mails"] = ChatJson::RecordList(new_mails);
    out["status_change_mails"] = ChatJson::RecordList(status_change_mails);
    WriteKind(out);
    return out;
}

std::shared_ptr<MailAnnouncePayloadValue> MailAnnouncePayloadValue::FromJsonValue(const Json& object) {
    auto v = std::make_shared<MailAnnouncePayloadValue>();
    v->message_type = ChatJson::OptText(object, "message_type");
    v->message_id = ChatJson::OptText(object, "message_id");
    v->game_id = ChatJson::OptText(object, "game_id");
    v->present_mail_group_jid = ChatJson::OptText(object, "present_mail_group_jid");
    v->leave_mail_group_jid = ChatJson::OptText(object, "leave_mail_group_jid");
    v->need_copy_mail_group_region_id = ChatJson::OptText(object, "need_copy_mail_group_region_id");
    v->need_copy_mail_group_type = ChatJson::ReadInt32(object, "need_copy_mail_group_type");
    v->need_copy_mail_group_id = ChatJson::ReadInt64(object, "need_copy_mail_group_id");
    // Lost and new mails share one record type; only the key tells them apart. The template
    // argument selects the FromJsonValue that builds each entry.
    v->lost_mails = ChatJson::ReadRecordList<LostMail>(object, "lost_mails");
    v->new_mails = ChatJson::ReadRecordList<LostMail>(object, "new_mails");
    v->status_change_mails =
        ChatJson::ReadRecordList<MailStatusChangeNotification>(object, "status_change_mails");
    v->ReadKind(object);
    return v;
}

// Both members are text; the values expected in notify_type are listed in ChatNotifyType.
Json NotifyClientInformation::ToJsonValue() const {
    Json out = Json::object();
    out["notify_type"] = ChatJson::Text(notify_type);
    out["muc_room_id"] = ChatJson::Text(muc_room_id);
    WriteKind(out);
    return out;
}

std::shared_ptr<NotifyClientInformation> NotifyClientInformation::FromJsonValue(const Json& object) {
    auto v = std::make_shared<NotifyClientInformation>();
    v->notify_type = ChatJson::OptText(object, "notify_type");
    v->muc_room_id = ChatJson::OptText(object, "muc_room_id");
    v->ReadKind(object);
    return v;
}

// ---- payload ----

namespace {

// Writes a nested value, or null for an empty pointer. The call is virtual for payload values, so
// the object's real class decides what is written.
template <class T>
Json ValueOrNull(const std::shared_ptr<T>& value) {
    return value ? value->ToJsonValue() : Json(nullptr);
}

// Reads a nested value by key. T must offer a static FromJsonValue that returns a shared_ptr; the
// result is a null pointer when the key has no member.
template <class T>
std::shared_ptr<T> ReadValue(const Json& object, std::string_view key) {
    const Json* v = ChatJson::Member(object, key);
    return v ? T::FromJsonValue(*v) : nullptr;
}

}  // namespace

// Writes all seven value slots, though a payload from CreatePayload fills at most one. A text
// payload thus has an object under textPayloadValue and null under the other six.
Json Payload::ToJsonValue() const {
    Json out = Json::object();
    out["payloadTypeInString"] = ChatJson::Text(payloadTypeInString);
    out["payloadTypeInEnum"] = static_cast<int>(payloadTypeInEnum);
    out["meta"] = ChatJson::Text(meta);
    out["textPayloadValue"] = ValueOrNull(textPayloadValue);
    out["imagePayloadValue"] = ValueOrNull(imagePayloadValue);
    out["audioPayloadValue"] = ValueOrNull(audioPayloadValue);
    out["videoPayloadValue"] = ValueOrNull(videoPayloadValue);
    out["userDefinedPayloadValue"] = ValueOrNull(userDefinedPayloadValue);
    out["mailAnnouncePayloadValue"] = ValueOrNull(mailAnnouncePayloadValue);
    out["notifyClientInfo"] = ValueOrNull(notifyClientInfo);
    out["source"] = ChatJson::Text(source);
    return out;
}

// Builds the whole tree anew on each call, so later changes to a shared value show up in the next
// text.
std::string Payload::ToJson() const { return ToJsonValue().dump(); }

// Fills each slot whose key is present, without consulting the kind. With
// {"payloadTypeInEnum":4,"userDefinedPayloadValue":{"data":"x"}} the kind becomes UserdefinedType,
// data becomes "x" and the other slots stay null.
std::shared_ptr<Payload> Payload::FromJsonValue(const Json& object) {
    // Stops arrays, numbers and strings here, before the members are looked up by key.
    if (!object.is_object()) throw std::runtime_error("a payload is not a JSON object");
    auto p = std::make_shared<Payload>();
    p->payloadTypeInString = ChatJson::OptText(object, "payloadTypeInString");
    p->payloadTypeInEnum = static_cast<PayloadType>(ChatJson::ReadInt32(object, "payloadTypeInEnum"));
    p->meta = ChatJson::OptText(object, "meta");
    p->textPayloadValue = ReadValue<TextPayloadVal>(object, "textPayloadValue");
    p->imagePayloadValue = ReadValue<ImagePayloadVal>(object, "imagePayloadValue");
    p->audioPayloadValue = ReadValue<AudioPayloadVal>(object, "audioPayloadValue");
    p->videoPayloadValue = ReadValue<VideoPayloadVal>(object, "videoPayloadValue");
    p->userDefinedPayloadValue = ReadValue<UserDefinedPayloadVal>(object, "userDefinedPayloadValue");
    p->mailAnnouncePayloadValue = ReadValue<MailAnnouncePayloadValue>(object, "mailAnnouncePayloadValue");
    p->notifyClientInfo = ReadValue<NotifyClientInformation>(object, "notifyClientInfo");
    p->source = ChatJson::OptText(object, "source");
    return p;
}

// Parses first and then builds the objects, so bad text and a wrong shape both surface as
// exceptions. A returned null means the text was a JSON null, not that it failed to parse.
std::shared_ptr<Payload> Payload::FromJson(std::string_view text) {
    Json value = ChatJson::Parse(text);
    // Must come before FromJsonValue, which would throw for null because it is not an object.
    if (value.is_null()) return nullptr;
    return FromJsonValue(value);
}

// ---- factories ----

std::shared_ptr<Payload> PayloadHelper::CreatePayload(const std::shared_ptr<PayloadValueBase>& payloadValue,
                                                      const std::optional<std::string>& meta) {
    // The text is the test of a usable kind, since the number always has a value: a default-built
    // object says TextType but has no kind text, and is refused here.
    if (!payloadValue || !payloadValue->payloadTypeInString || payloadValue->payloadTypeInString->empty()) {
        return nullptr;
    }
    auto p = std::make_shared<Payload>();
    // Marks payloads built on this path; one read from JSON keeps whatever source the JSON gives.
    p->source = "player";
    // The kind is copied from the value, so payload and value agree at this moment. Changing the
    // value's kind later does not update the payload.
    p->payloadTypeInString = payloadValue->payloadTypeInString;
    p->payloadTypeInEnum = payloadValue->payloadTypeInEnum;
    p->meta = meta;
    switch (payloadValue->payloadTypeInEnum) {
        case PayloadType::TextType:
            // The cast shares the caller's object and does not copy it. It gives null if the
            // object's class does not match the kind it claims, leaving the payload with a kind
            // but no value.
            p->textPayloadValue = std::dynamic_pointer_cast<TextPayloadVal>(payloadValue);
            break;
        case PayloadType::ImageType:
            p->imagePayloadValue = std::dynamic_pointer_cast<ImagePayloadVal>(payloadValue);
            break;
        case PayloadType::AudioType:
            p->audioPayloadValue = std::dynamic_pointer_cast<AudioPayloadVal>(payloadValue);
            break;
        case PayloadType::VideoType:
            p->videoPayloadValue = std::dynamic_pointer_cast<VideoPayloadVal>(payloadValue);
            break;
        case PayloadType::UserdefinedType:
            p->userDefinedPayloadValue = std::dynamic_pointer_cast<UserDefinedPayloadVal>(payloadValue);
            break;
        // Mail, chat and unlisted kinds fill no slot: the payload returned carries only the kind,
        // the source and the meta text.
        default:
            break;
    }
    return p;
}

namespace {

// Sets both forms of the kind together so they cannot drift apart, and returns the same pointer,
// which lets a factory end with it. The pointer must not be null.
template <class T>
std::shared_ptr<T> WithKind(std::shared_ptr<T> v, const char* name, PayloadType type) {
    v->payloadTypeInString = name;
    v->payloadTypeInEnum = type;
    return v;
}

}  // namespace

// Creates a text value with no source language; the longer overload builds on it.
std::shared_ptr<TextPayloadVal> PayloadHelper::CreateTextPayloadValue(
    const std::optional<std::string>& content, const std::optional<TextMap>& contentTranslated) {
    auto v = std::make_shared<TextPayloadVal>();
    // Absent content becomes an empty string here, whereas the image, audio and video factories
    // leave absent text absent.
    v->content = content.value_or("");
    v->contentTranslated = contentTranslated;
    return WithKind(v, "text", PayloadType::TextType);
}

std::shared_ptr<TextPayloadVal> PayloadHelper::CreateTextPayloadValue(
    const std::optional<std::string>& content, const std::optional<std::string>& sourceLanguage,
    const std::optional<TextMap>& contentTranslated) {
    // Reuses the shorter overload, so the kind and the default for absent content are set in one
    // place.
    auto v = CreateTextPayloadValue(content, contentTranslated);
    v->sourceLanguage = sourceLanguage;
    return v;
}

// Absent arguments stay absent and are not rejected; the result still has a kind, so CreatePayload
// accepts it.
std::shared_ptr<ImagePayloadVal> PayloadHelper::CreateImagePayloadValue(
    const std::optional<std::string>& mediaUrl, const std::optional<std::string>& title,
    const std::optional<TextMap>& titleTranslated) {
    auto v = std::make_shared<ImagePayloadVal>();
    v->mediaUrl = mediaUrl;
    v->title = title;
    v->titleTranslated = titleTranslated;
    return WithKind(v, "image", PayloadType::ImageType);
}

// Takes two text and two map arguments of the same types in alternation, so swapped arguments
// would compile; keep the order address, its translations, content, its translations.
std::shared_ptr<AudioPayloadVal> PayloadHelper::CreateAudioPayloadValue(
    const std::optional<std::string>& mediaUrl, const std::optional<TextMap>& mediaUrlTranslated,
    const std::optional<std::string>& content, const std::optional<TextMap>& contentTranslated) {
    auto v = std::make_shared<AudioPayloadVal>();
    v->mediaUrl = mediaUrl;
    v->mediaUrlTranslated = mediaUrlTranslated;
    v->content = content;
    v->contentTranslated = contentTranslated;
    return WithKind(v, "audio", PayloadType::AudioType);
}

std::shared_ptr<VideoPayloadVal> PayloadHelper::CreateVideoPayloadValue(
    const std::optional<std::string>& mediaUrl) {
    auto v = std::make_shared<VideoPayloadVal>();
    v->mediaUrl = mediaUrl;
    return WithKind(v, "video", PayloadType::VideoType);
}

// The filter part may be null. It is shared with the caller, so a later change to it also changes
// this value.
std::shared_ptr<UserDefinedPayloadVal> PayloadHelper::CreateUserDefinedPayloadValue(
    const std::optional<std::string>& data, const std::shared_ptr<NeedFilterContent>& needFilterContent) {
    auto v = std::make_shared<UserDefinedPayloadVal>();
    v->data = data;
    v->needFilterContent = needFilterContent;
    return WithKind(v, "userdefined", PayloadType::UserdefinedType);
}

}  // namespace Zel::Chat

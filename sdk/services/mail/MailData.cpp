/*
 * Reads mail answers from JSON into plain records, applies flag changes to them and writes the
 * send form out as JSON. Reading is lenient: Member finds a value or gives null, TextOf turns it
 * into text, and the number parsers take that text whole or give 0, so a missing or malformed
 * field becomes empty or zero and the rest of the mail still loads. The single-flag setters go
 * through Rebuild. Writing works from the inside out, with absent texts sent as null.
 */
#include "sdk/services/mail/MailData.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace Zel {

namespace {

// A value as text: a string unchanged, a number in its plain form, nothing for null/missing.
std::string TextOf(const MailJson* value) {
    if (value == nullptr || value->is_null()) {
        return {};
    }
    // Strings skip dump(), which would add quotes and escapes. So 42 and "42" both come out as the
    // text 42, and the parsers below accept either.
    if (value->is_string()) {
        return value->get<std::string>();
    }
    return value->dump();
}

const MailJson* Member(const MailJson& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Accepts the whole text or nothing: 12a and an empty text give 0, and so does 3000000000 read as
// int32_t, which is out of range. from_chars takes no leading plus, so one is skipped first.
template <class T>
T ParseInt(const std::string& text) {
    T value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') {
        ++begin;
    }
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return (ec == std::errc{} && ptr == end && begin != end) ? value : T{0};
}

// from_chars also reads inf and nan as numbers, so the result can be non-finite; GetCreateTimeLong
// checks for that.
double ParseDouble(const std::string& text) {
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (ec == std::errc{} && ptr == text.data() + text.size() && !text.empty()) ? value : 0.0;
}

template <class T>
T IntAt(const MailJson& object, const char* key) {
    return ParseInt<T>(TextOf(Member(object, key)));
}

std::string TextAt(const MailJson& object, const char* key) { return TextOf(Member(object, key)); }

MailJson Nullable(const std::optional<std::string>& text) {
    return text ? MailJson(*text) : MailJson(nullptr);
}

MailJson UserJson(const MailUserInfo& user) {
    MailJson out = MailJson::object();
    out["id"] = user.userID;
    out["type"] = user.userType;
    out["gameid"] = Nullable(user.gameID);
    out["to"] = Nullable(user.toUserName);
    out["biuserid"] = Nullable(user.BIUserID);
    out["notify_address"] = Nullable(user.NotifyAddress);
    return out;
}

}  // namespace

// The setters pass the three states they keep, read from the old Flags before this assignment.
// With Flags 3, SetIsStar(false) passes read true and the rest false, which leaves 1.
void MailData::MailBase::Rebuild(bool read, bool star, bool shared, bool attachment) {
    Flags = (read ? IsReadFlag : 0) | (star ? IsStarFlag : 0) | (shared ? IsSharedFlag : 0) |
            (attachment ? IsGetAttachmentFlag : 0);
}

void MailData::MailBase::SetIsRead(bool value) { Rebuild(value, IsStar(), IsShared(), IsGetAttachment()); }
void MailData::MailBase::SetIsStar(bool value) { Rebuild(IsRead(), value, IsShared(), IsGetAttachment()); }
void MailData::MailBase::SetIsShared(bool value) { Rebuild(IsRead(), IsStar(), value, IsGetAttachment()); }
void MailData::MailBase::SetIsGetAttachment(bool value) { Rebuild(IsRead(), IsStar(), IsShared(), value); }

// Each setter builds on the result of the one before: Flags 2 with flag 5 becomes 3, then 7. When
// flag holds none of the four bits, no setter runs and Flags stays as it was.
void MailData::MailBase::SetFlag(int32_t flag) {
    if ((flag & IsReadFlag) != 0) {
        SetIsRead(true);
    }
    if ((flag & IsSharedFlag) != 0) {
        SetIsShared(true);
    }
    if ((flag & IsStarFlag) != 0) {
        SetIsStar(true);
    }
    if ((flag & IsGetAttachmentFlag) != 0) {
        SetIsGetAttachment(true);
    }
}

int64_t MailData::MailBase::GetCreateTimeLong() const {
    // 2^63 as a double: anything at or past it (or NaN) is out of range.
    constexpr double limit = 9223372036854775808.0;
    // Checked before the cast, because converting an out-of-range double to int64_t is undefined
    // behavior. In range, the fraction is cut off, so 1.9 gives 1.
    if (!std::isfinite(CreateTime) || CreateTime >= limit || CreateTime < -limit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(CreateTime);
}

MailData::MailData(const MailJson& object) {
    Brief = TextAt(object, "brief");
    HasAttachment = IntAt<int32_t>(object, "has_attachment");
    MailContentId = IntAt<int64_t>(object, "mail_content_id");
    Body = TextAt(object, "body");
    // Used for a missing or non-object base or head, so the reads below need no branches and give
    // zeros and empty texts.
    static const MailJson empty = MailJson::object();
    const MailJson* base = Member(object, "base");
    const MailJson& b = (base != nullptr && base->is_object()) ? *base : empty;
    MailBase mb;
    mb.MailId = IntAt<int64_t>(b, "nmid");
    mb.Flags = IntAt<int32_t>(b, "flags");
    mb.Type = IntAt<int32_t>(b, "type");
    mb.BoxId = IntAt<int32_t>(b, "box_id");
    mb.GroupId = TextAt(b, "group_id");
    mb.RelationId = IntAt<int64_t>(b, "relation_id");
    mb.CreateTime = ParseDouble(TextAt(b, "create_time"));
    const MailJson* head = Member(b, "head");
    const MailJson& h = (head != nullptr && head->is_object()) ? *head : empty;
    mb.Head.From = TextAt(h, "from");
    mb.Head.Subject = TextAt(h, "subject");
    mb.Head.To = TextAt(h, "to");
    Base = std::move(mb);
}

MailGroupList::MailGroupList(const MailJson& answer) {
    const MailJson* list = Member(answer, "mail_group_list");
    if (list == nullptr || !list->is_array()) {
        return;
    }
    // Each element yields one entry, so positions match the array: a number becomes its text and
    // null an empty string.
    for (const auto& element : *list) {
        List.push_back(TextOf(&element));
    }
}

MailStatusChangeNotification ReadMailStatus(const MailJson& item) {
    MailStatusChangeNotification status;
    if (!item.is_object()) {
        status.nmid = -1;
        status.flags = 0;
        return status;
    }
    status.nmid = IntAt<int64_t>(item, "nmid");
    status.flags = IntAt<int32_t>(item, "flags");
    return status;
}

MailJson MailStruct::ToJson() const {
    MailJson receivers = MailJson::array();
    if (receivrInfoList) {
        for (const auto& user : *receivrInfoList) {
            receivers.push_back(UserJson(user));
        }
    }
    // This is the namespace-level MailBase of the send form, not MailData::MailBase; its fields
    // and JSON keys differ.
    const MailBase& b = mailInfo.Base;
    MailJson head = MailJson::object();
    head["from"] = Nullable(b.Header.From);
    head["to"] = Nullable(b.Header.To);
    head["subject"] = Nullable(b.Header.Subject);
    MailJson base = MailJson::object();
    base["head"] = std::move(head);
    base["mid"] = b.Mid;
    base["flags"] = b.Flags;
    base["type"] = b.Type;
    base["box_id"] = b.BoxID;
    base["group_id"] = Nullable(b.GroupID);
    base["relation_id"] = b.Relation;
    base["create_time"] = b.CreateTime;
    MailJson mail = MailJson::object();
    mail["base"] = std::move(base);
    mail["brief"] = Nullable(mailInfo.Title);
    mail["body"] = Nullable(mailInfo.Body);
    mail["attr"] = Nullable(mailInfo.Attachments);
    mail["extdata"] = Nullable(mailInfo.ExtensionData);
    mail["expire"] = mailInfo.Expire;
    mail["nlp_message"] = Nullable(mailInfo.NlpMessage);
    MailJson out = MailJson::object();
    out["receivers"] = std::move(receivers);
    out["mail"] = std::move(mail);
    out["sender"] = UserJson(senderInfo);
    return out;
}

}  // namespace Zel

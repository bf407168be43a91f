#pragma once
// The standard XMPP elements the chat transports build and read: the three addressed
// stanzas of the client namespace (with the chat back end's extra attributes and children
// on them), the stanza error, data forms, result sets, forwarded messages, delay stamps and
// privacy lists. All are registered with the element factory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/chat/Xmpp/XmppElement.hpp"

namespace Zel::Chat::Xmpp {

inline constexpr const char* DataFormNamespace = "jabber:x:data";
inline constexpr const char* ResultSetNamespace = "http://jabber.org/protocol/rsm";
inline constexpr const char* ForwardNamespace = "urn:xmpp:forward:0";
inline constexpr const char* DelayNamespace = "urn:xmpp:delay";
inline constexpr const char* PrivacyNamespace = "jabber:iq:privacy";
inline constexpr const char* StanzaErrorNamespace = "urn:ietf:params:xml:ns:xmpp-stanzas";

// An XMPP date-time ("yyyy-MM-ddTHH:mm:ss[.fff][Z|+hh:mm]", also a date alone) in UTC
// ticks; a text without zone is taken as UTC. Absent when it does not parse.
std::optional<int64_t> ParseXmppDateTime(std::string_view text);
// A decimal int ("-" allowed, nothing else); absent on anything else or on overflow.
std::optional<int> ParseXmppInt(const std::optional<std::string>& text);

// message, presence and iq: the addressed stanzas.
class XmppStanza : public XmppElement {
public:
    using XmppElement::XmppElement;

    std::optional<std::string> To() const { return GetAttribute("to"); }
    void SetTo(std::optional<std::string> to) { SetAttribute("to", std::move(to)); }
    std::optional<std::string> From() const { return GetAttribute("from"); }
    void SetFrom(std::optional<std::string> from) { SetAttribute("from", std::move(from)); }
    std::optional<std::string> Id() const { return GetAttribute("id"); }
    void SetId(std::optional<std::string> id) { SetAttribute("id", std::move(id)); }
    std::optional<std::string> TypeText() const { return GetAttribute("type"); }
    void SetTypeText(std::optional<std::string> type) { SetAttribute("type", std::move(type)); }

    // The back end's database id and thread id, written as addresses (absent: no attribute,
    // empty text: an empty attribute).
    std::optional<std::string> Dbid() const { return GetAttribute("dbid"); }
    void SetDbid(std::optional<std::string> dbid) { SetAttribute("dbid", std::move(dbid)); }
    std::optional<std::string> Tid() const { return GetAttribute("tid"); }
    void SetTid(std::optional<std::string> tid) { SetAttribute("tid", std::move(tid)); }
    // Attribute forms that nothing writes or reads on the wire (the child forms are used).
    std::optional<std::string> ReferCharacterIdAttribute() const {
        return GetAttribute("refer_character_id");
    }
    void SetReferCharacterIdAttribute(std::optional<std::string> v) {
        SetAttribute("refer_character_id", std::move(v));
    }
    std::optional<std::string> ReferMessageAttribute() const { return GetAttribute("refer_message"); }
    void SetReferMessageAttribute(std::optional<std::string> v) {
        SetAttribute("refer_message", std::move(v));
    }

    // The stanza error child of the client namespace, if any.
    XmppElementPtr StanzaErrorElement() const { return FirstChild("error"); }
};

class Message : public XmppStanza {
public:
    Message() : XmppStanza(ClientNamespace, "message") {}
    // to, from, dbid, tid, referCharacterId, referMessage, message type, body, subject, thread.
    Message(std::optional<std::string> to, std::optional<std::string> from, std::optional<std::string> dbid,
            std::optional<std::string> tid, std::optional<std::string> referCharacterId,
            std::optional<std::string> referMessage, std::optional<std::string> type,
            std::optional<std::string> body, std::optional<std::string> subject = std::nullopt,
            std::optional<std::string> thread = std::nullopt);

    std::optional<std::string> Body() const { return ChildText("body"); }
    void SetBody(std::optional<std::string> body) { SetChildText("body", std::move(body)); }
    std::optional<std::string> Subject() const { return ChildText("subject"); }
    void SetSubject(std::optional<std::string> subject) { SetChildText("subject", std::move(subject)); }
    std::optional<std::string> Thread() const { return ChildText("thread"); }
    void SetThread(std::optional<std::string> thread) { SetChildText("thread", std::move(thread)); }

    // Child forms of the back end's extensions.
    std::optional<std::string> Refer() const { return ChildText("refer"); }
    void SetRefer(std::optional<std::string> v) { SetChildText("refer", std::move(v)); }
    std::optional<std::string> ReferCharacterId() const { return ChildText("refer_character_id"); }
    void SetReferCharacterId(std::optional<std::string> v) {
        SetChildText("refer_character_id", std::move(v));
    }
    std::optional<std::string> ReferMessage() const { return ChildText("refer_message"); }
    void SetReferMessage(std::optional<std::string> v) { SetChildText("refer_message", std::move(v)); }
    // The `timestamp` child in ticks (100 ns since 0001-01-01 UTC); text that does not
    // parse, and a missing child, read as 0 (the earliest date).
    int64_t TimeStamp() const;
    // Written in UTC as "yyyy-MM-ddTHH:mm:ss.fffZ".
    void SetTimeStamp(int64_t utcTicks);

    // Attributes of the client message; absent reads as empty text.
    std::string BundleId() const { return AttributeOrEmpty("bundle_id"); }
    void SetBundleId(std::optional<std::string> v) { SetAttribute("bundle_id", std::move(v)); }
    std::string MessageSubType() const { return AttributeOrEmpty("message_sub_type"); }
    void SetMessageSubType(std::optional<std::string> v) { SetAttribute("message_sub_type", std::move(v)); }
    std::string MessagePublishTime() const { return AttributeOrEmpty("message_publish_time"); }
    void SetMessagePublishTime(std::optional<std::string> v) {
        SetAttribute("message_publish_time", std::move(v));
    }
    // Only the exact text "true" marks the last page.
    bool Finished() const { return GetAttribute("finished") == "true"; }
    void SetFinished(bool finished) { SetAttribute("finished", finished ? "true" : "false"); }
};

class Presence : public XmppStanza {
public:
    Presence() : XmppStanza(ClientNamespace, "presence") {}
};

enum class IqType { Get = 0, Set = 1, Result = 2, Error = 3, Delete = 4, Clear = 5 };
// "get", "set", "result", "error", "delete", "clear".
const char* IqTypeName(IqType type);
std::optional<IqType> ParseIqType(std::string_view text);

class Iq : public XmppStanza {
public:
    Iq() : XmppStanza(ClientNamespace, "iq") {}
    explicit Iq(IqType type, std::optional<std::string> id = std::nullopt);

    // Absent when the attribute is missing or names no known type.
    std::optional<IqType> Type() const;
    void SetType(IqType type) { SetTypeText(IqTypeName(type)); }
    bool IsResult() const { return Type() == IqType::Result; }
    // The first child element (the payload), if any.
    XmppElementPtr Query() const;
};

// A stanza error element; the chat back end's error elements derive from it with their
// own namespace.
class StanzaError : public XmppElement {
public:
    StanzaError() : XmppElement(ClientNamespace, "error") {}
    explicit StanzaError(std::string ns) : XmppElement(std::move(ns), "error") {}
    // The name of the first child in the stanza-error namespace ("item-not-found", ...).
    std::optional<std::string> Condition() const;
};

// XEP-0004 form field: var, type, one or more values.
class DataFormField : public XmppElement {
public:
    DataFormField() : XmppElement(DataFormNamespace, "field") {}
    std::optional<std::string> Var() const { return GetAttribute("var"); }
    std::optional<std::string> Value() const { return ChildText("value"); }
    std::vector<std::string> Values() const;
};

class DataForm : public XmppElement {
public:
    DataForm() : XmppElement(DataFormNamespace, "x") {}
    // A form of type "submit" (or another type).
    explicit DataForm(std::string_view type);
    // Appends a field; an absent field type writes no `type`.
    std::shared_ptr<DataFormField> AddField(std::string_view var, std::string_view value,
                                            std::optional<std::string> type = std::nullopt);
    std::shared_ptr<DataFormField> Field(std::string_view var) const;
    std::vector<std::shared_ptr<DataFormField>> Fields() const;
};

// An element that may carry a data form (the query elements of the chat back end).
class FormElement : public XmppElement {
public:
    using XmppElement::XmppElement;
    std::shared_ptr<DataForm> Form() const { return TypedChild<DataForm>(); }
    void SetForm(std::shared_ptr<DataForm> form);
};

// XEP-0059 result set. Children are written in the order their setters run.
class ResultSet : public XmppElement {
public:
    ResultSet() : XmppElement(ResultSetNamespace, "set") {}
    std::optional<int> Max() const;
    void SetMax(int max) { SetChildText("max", std::to_string(max)); }
    std::optional<std::string> After() const { return ChildText("after"); }
    void SetAfter(std::optional<std::string> v) { SetChildText("after", std::move(v)); }
    std::optional<std::string> Before() const { return ChildText("before"); }
    void SetBefore(std::optional<std::string> v) { SetChildText("before", std::move(v)); }
    std::optional<int> Offset() const;
    void SetOffset(int offset) { SetChildText("offset", std::to_string(offset)); }
};

class Delay : public XmppElement {
public:
    Delay() : XmppElement(DelayNamespace, "delay") {}
    std::optional<std::string> Stamp() const { return GetAttribute("stamp"); }
    // The stamp in UTC ticks; absent when missing or unreadable.
    std::optional<int64_t> StampTicks() const;
};

class Forwarded : public XmppElement {
public:
    Forwarded() : XmppElement(ForwardNamespace, "forwarded") {}
    std::shared_ptr<Delay> DelayElement() const { return TypedChild<Delay>(); }
    std::shared_ptr<Message> MessageElement() const { return TypedChild<Message>(); }
};

// XEP-0016 privacy lists.
class PrivacyItem : public XmppElement {
public:
    PrivacyItem() : XmppElement(PrivacyNamespace, "item") {}
    // type, value, action, order in this order.
    PrivacyItem(std::string_view type, std::string_view value, std::string_view action, int order);
};

class PrivacyList : public XmppElement {
public:
    PrivacyList() : XmppElement(PrivacyNamespace, "list") {}
    explicit PrivacyList(std::string_view name);
    std::vector<std::shared_ptr<PrivacyItem>> Items() const;
};

class PrivacyQuery : public XmppElement {
public:
    PrivacyQuery() : XmppElement(PrivacyNamespace, "query") {}
    std::shared_ptr<PrivacyList> FirstList() const { return TypedChild<PrivacyList>(); }
    XmppElementPtr Active() const { return FirstChild("active"); }
    XmppElementPtr Default() const { return FirstChild("default"); }
};

// Typed view of a parsed element: nullptr when it is not of class T.
template <class T>
std::shared_ptr<T> As(const XmppElementPtr& element) {
    return std::dynamic_pointer_cast<T>(element);
}

}  // namespace Zel::Chat::Xmpp

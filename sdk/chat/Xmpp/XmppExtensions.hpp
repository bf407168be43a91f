#pragma once
// The chat back end's own XMPP elements and queries: archive and reply queries (message
// archive filtered by a data form, paged by a result set), sticky notices, the stranger
// switch, private sessions, private history, the server-side blacklist and contacts, and
// the two notices recognised by fixed stanza ids. All element classes are registered with
// the element factory under their (namespace, name).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Task.hpp"
#include "engine/Text/DateTime.hpp"
#include "sdk/chat/Xmpp/XmppStanza.hpp"

namespace Zel::Chat::Xmpp {

namespace Ns {
inline constexpr const char* Mam = "urn:xmpp:mam:2";
inline constexpr const char* MamReply = "urn:xmpp:mam:2:reply";
inline constexpr const char* MamTmp = "urn:xmpp:mam:tmp";
inline constexpr const char* StickyNotice = "urn:xmpp:toping_notice";
inline constexpr const char* GetUserSwitch = "urn:xmpp:get:user:switch";
inline constexpr const char* SetUserSwitch = "urn:xmpp:set:user:switch";
inline constexpr const char* GetSessionList = "urn:xmpp:get:session:list";
inline constexpr const char* DeleteSession = "urn:xmpp:delete:private:chat:session";
inline constexpr const char* SyncSession = "urn:xmpp:sync:private:chat:session";
inline constexpr const char* PrivateChat = "urn:xmpp:private:chat";
inline constexpr const char* GetBlacklist = "urn:xmpp:get:private:chat:blacklist";
inline constexpr const char* AddBlacklist = "urn:xmpp:add:private:chat:blacklist";
inline constexpr const char* DeleteBlacklist = "urn:xmpp:delete:private:chat:blacklist";
inline constexpr const char* ClearBlacklist = "urn:xmpp:clear:private:chat:blacklist";
inline constexpr const char* GetContact = "urn:xmpp:get:private:chat:contact";
inline constexpr const char* AddContact = "urn:xmpp:add:private:chat:contact";
inline constexpr const char* DeleteContact = "urn:xmpp:delete:private:chat:contact";
inline constexpr const char* ClearContact = "urn:xmpp:clear:private:chat:contact";
}  // namespace Ns

// Fixed stanza ids of the server's notices and the client's answer to one.
inline constexpr const char* StickyNoticeChangedId = "topping_notice_changed";
inline constexpr const char* ClearPrivateChatNotifyId = "clear_private_chat_notify";
inline constexpr const char* ClearPrivateChatAckId = "clear_private_chat_ack";
// A partner addressed directly by archive and reply queries instead of by the form.
inline constexpr std::string_view ReservedPrefix = "reserved|";
inline constexpr const char* StrangerSwitchName = "receive_stranger_chat_message";

// ---- queries ----

class MamQuery : public FormElement {
public:
    MamQuery() : FormElement(Ns::Mam, "query") {}
    std::optional<std::string> QueryID() const { return GetAttribute("queryid"); }
    void SetQueryID(std::optional<std::string> id) { SetAttribute("queryid", std::move(id)); }
};

class ReplyQuery : public FormElement {
public:
    ReplyQuery() : FormElement(Ns::MamReply, "query") {}
    std::optional<std::string> QueryID() const { return GetAttribute("queryid"); }
    void SetQueryID(std::optional<std::string> id) { SetAttribute("queryid", std::move(id)); }
};

class StickyAnnouncementQuery : public FormElement {
public:
    StickyAnnouncementQuery() : FormElement(Ns::StickyNotice, "query") {}
    std::optional<std::string> QueryID() const { return GetAttribute("queryid"); }
};

class StrangerSwitchQuery : public FormElement {
public:
    StrangerSwitchQuery() : FormElement(Ns::GetUserSwitch, "query") {}
    std::optional<std::string> QueryID() const { return GetAttribute("queryid"); }
};

class GetPrivateSessionListQuery : public FormElement {
public:
    GetPrivateSessionListQuery() : FormElement(Ns::GetSessionList, "query") {}
    std::optional<std::string> QueryID() const { return GetAttribute("queryid"); }
    void SetQueryID(std::optional<std::string> id) { SetAttribute("queryid", std::move(id)); }
    std::optional<std::string> Type() const { return GetAttribute("type"); }
    void SetType(std::optional<std::string> type) { SetAttribute("type", std::move(type)); }
};

class DeletePrivateSession : public FormElement {
public:
    DeletePrivateSession() : FormElement(Ns::DeleteSession, "delete") {}
    std::optional<std::string> QueryID() const { return GetAttribute("queryid"); }
    std::optional<std::string> Type() const { return GetAttribute("type"); }
    void SetType(std::optional<std::string> type) { SetAttribute("type", std::move(type)); }
    void AddUser(std::string_view sessionId);
};

class PrivateHistoryQuery : public FormElement {
public:
    PrivateHistoryQuery() : FormElement(Ns::PrivateChat, "query") {}
    std::optional<std::string> Start() const { return GetAttribute("start"); }
    void SetStart(std::optional<std::string> start) { SetAttribute("start", std::move(start)); }
    // Absent when missing or not a decimal integer.
    std::optional<int> Count() const;
    void SetCount(int count) { SetAttribute("count", std::to_string(count)); }
};

// ---- results ----

class Result : public XmppElement {
public:
    Result() : XmppElement(Ns::Mam, "result") {}
    std::optional<std::string> ID() const { return GetAttribute("id"); }
    std::optional<std::string> queryid() const { return GetAttribute("queryid"); }
    std::shared_ptr<Forwarded> ForwardedElement() const { return TypedChild<Forwarded>(); }
};

class ReplyResult : public XmppElement {
public:
    ReplyResult() : XmppElement(Ns::MamReply, "result") {}
    std::optional<std::string> ID() const { return GetAttribute("id"); }
    std::optional<std::string> queryid() const { return GetAttribute("queryid"); }
    std::shared_ptr<Forwarded> ForwardedElement() const { return TypedChild<Forwarded>(); }
};

class StickyAnnouncementResult : public XmppElement {
public:
    StickyAnnouncementResult() : XmppElement(Ns::StickyNotice, "result") {}
    std::optional<std::string> ID() const { return GetAttribute("id"); }
    std::optional<std::string> Body() const { return ChildText("body"); }
    std::optional<std::string> Exist() const { return ChildText("exist"); }
};

// name and value children; only the exact value "true" reads as on.
class SwitchElement : public XmppElement {
public:
    using XmppElement::XmppElement;
    std::optional<std::string> Name() const { return ChildText("name"); }
    void SetName(std::string_view name) { SetChildText("name", std::string(name)); }
    std::optional<std::string> Value() const { return ChildText("value"); }
    void SetValue(bool on) { SetChildText("value", on ? "true" : "false"); }
    bool IsOn() const { return Value() == "true"; }
};

class StrangerSwitch : public SwitchElement {
public:
    StrangerSwitch() : SwitchElement(Ns::GetUserSwitch, "switch") {}
};

class StrangerSetSwitch : public SwitchElement {
public:
    StrangerSetSwitch() : SwitchElement(Ns::SetUserSwitch, "switch") {}
};

class StrangerSwitchResult : public XmppElement {
public:
    StrangerSwitchResult() : XmppElement(Ns::GetUserSwitch, "result") {}
    std::shared_ptr<StrangerSwitch> Switch() const { return TypedChild<StrangerSwitch>(); }
};

class StrangerSwitchSet : public XmppElement {
public:
    StrangerSwitchSet() : XmppElement(Ns::SetUserSwitch, "set") {}
    std::shared_ptr<StrangerSetSwitch> Switch() const { return TypedChild<StrangerSetSwitch>(); }
    void SetSwitch(std::shared_ptr<StrangerSetSwitch> value);
    std::optional<std::string> Info() const { return ChildText("info"); }
    void SetInfo(std::optional<std::string> info) { SetChildText("info", std::move(info)); }
};

class StrangerSwitchError : public StanzaError {
public:
    StrangerSwitchError() : StanzaError(Ns::GetUserSwitch) {}
    std::optional<std::string> ErrorMsg() const { return ChildText("error_info"); }
};

class StrangerSwitchSetError : public StanzaError {
public:
    StrangerSwitchSetError() : StanzaError(Ns::SetUserSwitch) {}
    std::optional<std::string> ErrorMsg() const { return ChildText("error_info"); }
    std::optional<std::string> Info() const { return ChildText("info"); }
};

class PrivateHistoryResult : public XmppElement {
public:
    PrivateHistoryResult() : XmppElement(Ns::PrivateChat, "result") {}
    std::vector<std::shared_ptr<Message>> Messages() const { return TypedChildren<Message>(); }
};

class Archived : public XmppElement {
public:
    Archived() : XmppElement(Ns::MamTmp, "archived") {}
    std::optional<std::string> ID() const { return GetAttribute("id"); }
};

class SetIq : public Iq {
public:
    SetIq() = default;
    explicit SetIq(IqType type);
    explicit SetIq(std::optional<std::string> to);
    SetIq(std::optional<std::string> to, std::optional<std::string> from);
    SetIq(std::optional<std::string> to, std::optional<std::string> from, IqType type);
    SetIq(std::optional<std::string> to, std::optional<std::string> from, IqType type,
          std::optional<std::string> id);
    std::shared_ptr<StrangerSwitchSet> Set() const { return TypedChild<StrangerSwitchSet>(); }
    void SetSet(std::shared_ptr<StrangerSwitchSet> set);
};

// ---- readers ----

struct StrangerSwitchAnswer {
    bool success = false;
    bool isOn = false;
    std::optional<std::string> message;
};
// The answer to the stranger-switch read.
StrangerSwitchAnswer ReadStrangerSwitch(const Iq& answer);
// The answer to the stranger-switch change that asked for `requested`.
StrangerSwitchAnswer ReadSetStrangerSwitch(const Iq& answer, bool requested);

// The `dbid` or `tid` of a message as the readers use it: the address cut at the first
// "/"; absent when the attribute is absent.
std::optional<std::string> ReadDbid(const XmppStanza& stanza);
std::optional<std::string> ReadTid(const XmppStanza& stanza);
// A `tid` that marks no reply: absent, empty or "0".
bool IsNoThread(const std::optional<std::string>& tid);
// The publish time of a live message in UTC ticks: a text made only of ASCII digits gives
// that many milliseconds after 1970; anything else (and a value past the last date) gives
// `receivedTicks`.
int64_t ReadPublishTime(const Message& message, int64_t receivedTicks);

// The custom list queries of the server-side blacklist and contacts.
enum class CustomListOp {
    GetBlacked,
    AddBlack,
    DeleteBlack,
    CleanBlack,
    GetFriends,
    AddFriends,
    DeleteFriends,
    CleanFriends
};
struct CustomListForm {
    IqType type;
    const char* id;
    const char* element;
    const char* ns;
};
const CustomListForm& CustomListFormOf(CustomListOp op);

// Sends an iq and completes with the answering iq of the same id (nullptr when the stream
// ends or no answer comes in time). The task fails when the send itself fails.
class IqSender {
public:
    virtual ~IqSender() = default;
    virtual Engine::Task<std::shared_ptr<Iq>> SendIq(std::shared_ptr<Iq> iq) = 0;
};

// Builders of the back end's queries, and senders that await their answers.
class MamExtensions {
public:
    // Archive query by message id: after (newer than) or before (older than) that message.
    static std::shared_ptr<Iq> CreateQueryArchiveIq(const std::string& with, const std::string& messageID,
                                                    bool afterThisMessage, int count,
                                                    const std::string& queryID, const std::string& stanzaID);
    // Archive query by time: the clock fields are written as given, whatever their kind.
    static std::shared_ptr<Iq> CreateQueryArchiveIq(const std::string& with,
                                                    const Engine::DateTime& timeStamp, bool afterTimeStamp,
                                                    int count, const std::string& queryID,
                                                    const std::string& stanzaID);
    static std::shared_ptr<Iq> CreateQueryArchiveReply(const std::string& ownId, const std::string& with,
                                                       const std::string& dbid, int offset, int count,
                                                       const std::string& queryID,
                                                       const std::string& stanzaID);
    static std::shared_ptr<Iq> CreateQueryStickyAnnouncementIq(const std::string& with,
                                                               const std::string& from,
                                                               const std::string& stanzaId);
    static std::shared_ptr<Iq> CreateQueryStrangerSwitchIq(const std::string& from,
                                                           const std::string& stanzaId);
    static std::shared_ptr<SetIq> CreateSetStrangerSwitchIq(const std::string& from,
                                                            const std::string& stanzaId, bool isOn);
    static std::shared_ptr<Iq> CreateGetPrivateSessionListIq(const std::string& stanzaID,
                                                             const std::string& from);
    static std::shared_ptr<Iq> CreateDeletePrivateSession(const std::string& stanzaID,
                                                          const std::string& from,
                                                          const std::vector<std::string>& sessionIds);
    static std::shared_ptr<Iq> CreateQueryPrivateHistoryIq(const std::string& startDBid, int count,
                                                           const std::string& stanzaID);

    // The awaited session forms ("GetSessionsListAsync", "DeleteSessionAsync",
    // "UploadPrivateSessionsAsync") from the own bare address.
    static std::shared_ptr<Iq> CreateGetSessionsListIq(const std::string& ownBare);
    static std::shared_ptr<Iq> CreateDeleteSessionIq(const std::string& ownBare,
                                                     const std::vector<std::string>& sessionIds);
    static std::shared_ptr<Iq> CreateUploadPrivateSessionsIq(const std::string& own,
                                                             const std::vector<std::string>& sessionIds);
    // The partners of a session-list answer, or the text of its error (absent error: none).
    struct SessionListAnswer {
        std::vector<std::string> users;
        std::optional<std::string> error;
    };
    static SessionListAnswer ReadSessionList(const Iq& answer);

    // The acknowledgement of a private-history clear notice: type "get", empty to and from.
    static std::shared_ptr<Iq> CreateClearPrivateChatAck();
    // One of the eight custom list queries from the own bare address.
    static std::shared_ptr<Iq> CreateCustomListIq(CustomListOp op, const std::string& ownBare,
                                                  const std::vector<std::string>& users);

    static Engine::Task<std::shared_ptr<Iq>> QueryArchive(IqSender& sender, const std::string& with,
                                                          const std::string& messageID, bool afterThisMessage,
                                                          int count, const std::string& queryID,
                                                          const std::string& stanzaID);
    static Engine::Task<std::shared_ptr<Iq>> QueryArchive(IqSender& sender, const std::string& with,
                                                          const Engine::DateTime& timeStamp,
                                                          bool afterTimeStamp, int count,
                                                          const std::string& queryID,
                                                          const std::string& stanzaID);
    // With an absent queryID nothing is sent and the task holds an empty iq at once.
    static Engine::Task<std::shared_ptr<Iq>> QueryArchiveReply(IqSender& sender, const std::string& ownId,
                                                               const std::string& with,
                                                               const std::string& dbid, int offset, int count,
                                                               const std::optional<std::string>& queryID,
                                                               const std::string& stanzaID);
    static Engine::Task<std::shared_ptr<Iq>> QueryStickyAnnouncement(IqSender& sender,
                                                                     const std::string& with,
                                                                     const std::string& from,
                                                                     const std::string& stanzaId);
    static Engine::Task<std::shared_ptr<Iq>> QueryStrangerSwitch(IqSender& sender, const std::string& from,
                                                                 const std::string& stanzaId);
    static Engine::Task<std::shared_ptr<Iq>> SetStrangerSwitch(IqSender& sender, const std::string& from,
                                                               const std::string& stanzaId, bool isOn);
    static Engine::Task<std::shared_ptr<Iq>> RequestSupportedQueryField(IqSender& sender);
};

}  // namespace Zel::Chat::Xmpp

#include "sdk/chat/Xmpp/XmppExtensions.hpp"

#include <array>

#include "engine/Text/StrictNumber.hpp"
#include "sdk/chat/ChatIds.hpp"

namespace Zel::Chat::Xmpp {

namespace {

bool IsReserved(const std::string& with) { return std::string_view(with).starts_with(ReservedPrefix); }

// The start of both archive queries: iq "set", the query with its form and FORM_TYPE, and
// the partner as `to` or as the "with" field.
std::pair<std::shared_ptr<Iq>, std::shared_ptr<MamQuery>> BeginArchiveQuery(const std::string& with,
                                                                            const std::string& queryID,
                                                                            const std::string& stanzaID,
                                                                            std::shared_ptr<DataForm>& form) {
    auto iq = std::make_shared<Iq>(IqType::Set, stanzaID);
    auto query = std::make_shared<MamQuery>();
    query->SetQueryID(queryID);
    form = std::make_shared<DataForm>("submit");
    query->SetForm(form);
    form->AddField("FORM_TYPE", Ns::Mam, std::string("hidden"));
    if (IsReserved(with)) {
        iq->SetTo(with);
    } else {
        form->AddField("with", with);
    }
    return {iq, query};
}

std::optional<std::string> CutAddress(std::optional<std::string> value) {
    if (!value) {
        return std::nullopt;
    }
    return BareAddress(*value);
}

void AddUsers(XmppElement& parent, const std::vector<std::string>& users) {
    for (const auto& user : users) {
        parent.AddChild("user")->SetText(user);
    }
}

Engine::Task<std::shared_ptr<Iq>> Send(IqSender& sender, std::shared_ptr<Iq> iq) {
    return sender.SendIq(std::move(iq));
}

}  // namespace

// ---- element helpers ----

void DeletePrivateSession::AddUser(std::string_view sessionId) { AddChild("user")->SetText(sessionId); }

std::optional<int> PrivateHistoryQuery::Count() const { return ParseXmppInt(GetAttribute("count")); }

void StrangerSwitchSet::SetSwitch(std::shared_ptr<StrangerSetSwitch> value) {
    RemoveChildren(Ns::SetUserSwitch, "switch");
    AddChild(std::move(value));
}

SetIq::SetIq(IqType type) { SetType(type); }
SetIq::SetIq(std::optional<std::string> to) { SetTo(std::move(to)); }
SetIq::SetIq(std::optional<std::string> to, std::optional<std::string> from) {
    SetTo(std::move(to));
    SetFrom(std::move(from));
}
SetIq::SetIq(std::optional<std::string> to, std::optional<std::string> from, IqType type)
    : SetIq(std::move(to), std::move(from)) {
    SetType(type);
}
SetIq::SetIq(std::optional<std::string> to, std::optional<std::string> from, IqType type,
             std::optional<std::string> id)
    : SetIq(std::move(to), std::move(from), type) {
    SetId(std::move(id));
}

void SetIq::SetSet(std::shared_ptr<StrangerSwitchSet> set) {
    RemoveChildren(Ns::SetUserSwitch, "set");
    AddChild(std::move(set));
}

// ---- readers ----

StrangerSwitchAnswer ReadStrangerSwitch(const Iq& answer) {
    StrangerSwitchAnswer read;
    auto error = answer.TypedChild<StrangerSwitchError>();
    read.success = !error;
    if (auto result = answer.TypedChild<StrangerSwitchResult>()) {
        auto value = result->Switch();
        read.isOn = value && value->IsOn();
    }
    read.message = error ? error->ErrorMsg() : std::string("success");
    return read;
}

StrangerSwitchAnswer ReadSetStrangerSwitch(const Iq& answer, bool requested) {
    StrangerSwitchAnswer read;
    auto error = answer.TypedChild<StrangerSwitchSetError>();
    auto set = answer.TypedChild<StrangerSwitchSet>();
    read.success = !error;
    read.isOn = set ? requested : false;
    if (error) {
        read.message = error->Info();
    } else if (set) {
        read.message = set->Info();
    } else {
        read.message = "success";
    }
    return read;
}

std::optional<std::string> ReadDbid(const XmppStanza& stanza) { return CutAddress(stanza.Dbid()); }
std::optional<std::string> ReadTid(const XmppStanza& stanza) { return CutAddress(stanza.Tid()); }

bool IsNoThread(const std::optional<std::string>& tid) { return !tid || tid->empty() || *tid == "0"; }

int64_t ReadPublishTime(const Message& message, int64_t receivedTicks) {
    std::string text = message.MessagePublishTime();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return receivedTicks;
    }
    auto millis = Engine::ParseStrictUInt64(text);
    constexpr uint64_t maxMillis = (Engine::DateTime::MaxTicks - Engine::DateTime::UnixEpochTicks) / 10'000;
    if (!millis || *millis > maxMillis) {
        return receivedTicks;
    }
    return Engine::DateTime::UnixEpochTicks + static_cast<int64_t>(*millis) * 10'000;
}

const CustomListForm& CustomListFormOf(CustomListOp op) {
    static const std::array<CustomListForm, 8> forms{{
        {IqType::Get, "GetBlackedUsersAsync", "query", Ns::GetBlacklist},
        {IqType::Set, "AddBlackUsersAsync", "add", Ns::AddBlacklist},
        {IqType::Delete, "DeleteBlackUsersAsync", "delete", Ns::DeleteBlacklist},
        {IqType::Clear, "CleanBlackUsersAsync", "clear", Ns::ClearBlacklist},
        {IqType::Get, "GetFriendsAsync", "query", Ns::GetContact},
        {IqType::Set, "AddFriendsAsync", "add", Ns::AddContact},
        {IqType::Delete, "DeleteFriendsAsync", "delete", Ns::DeleteContact},
        {IqType::Clear, "CleanFriendsAsync", "clear", Ns::ClearContact},
    }};
    return forms.at(static_cast<size_t>(op));
}

// ---- builders ----

std::shared_ptr<Iq> MamExtensions::CreateQueryArchiveIq(const std::string& with, const std::string& messageID,
                                                        bool afterThisMessage, int count,
                                                        const std::string& queryID,
                                                        const std::string& stanzaID) {
    std::shared_ptr<DataForm> form;
    auto [iq, query] = BeginArchiveQuery(with, queryID, stanzaID, form);
    auto set = std::make_shared<ResultSet>();
    set->SetMax(count);
    if (afterThisMessage) {
        set->SetAfter(messageID);
    } else {
        set->SetBefore(messageID);
    }
    query->AddChild(set);
    iq->AddChild(query);
    return iq;
}

std::shared_ptr<Iq> MamExtensions::CreateQueryArchiveIq(const std::string& with,
                                                        const Engine::DateTime& timeStamp,
                                                        bool afterTimeStamp, int count,
                                                        const std::string& queryID,
                                                        const std::string& stanzaID) {
    std::shared_ptr<DataForm> form;
    auto [iq, query] = BeginArchiveQuery(with, queryID, stanzaID, form);
    // The clock fields as given, whatever their kind (the JSON path sends them unconverted too).
    form->AddField(afterTimeStamp ? "start" : "end", timeStamp.ToString("yyyy-MM-ddTHH:mm:ss.fffZ"));
    auto set = std::make_shared<ResultSet>();
    set->SetMax(count);
    if (!afterTimeStamp) {
        set->SetBefore(std::string());
    }
    query->AddChild(set);
    iq->AddChild(query);
    return iq;
}

std::shared_ptr<Iq> MamExtensions::CreateQueryArchiveReply(const std::string& ownId, const std::string& with,
                                                           const std::string& dbid, int offset, int count,
                                                           const std::string& queryID,
                                                           const std::string& stanzaID) {
    auto iq = std::make_shared<Iq>(IqType::Get, stanzaID);
    iq->SetFrom(ownId);
    iq->SetTo(IsReserved(with) ? with : ownId);
    auto query = std::make_shared<ReplyQuery>();
    query->SetQueryID(queryID);
    auto form = std::make_shared<DataForm>("submit");
    form->AddField("FORM_TYPE", Ns::MamReply, std::string("hidden"));
    form->AddField("with", dbid);
    query->SetForm(form);
    auto set = std::make_shared<ResultSet>();
    set->SetMax(count);
    set->SetOffset(offset);
    query->AddChild(set);
    iq->AddChild(query);
    return iq;
}

std::shared_ptr<Iq> MamExtensions::CreateQueryStickyAnnouncementIq(const std::string& with,
                                                                   const std::string& from,
                                                                   const std::string& stanzaId) {
    auto iq = std::make_shared<Iq>(IqType::Get, stanzaId);
    iq->SetFrom(from);
    iq->SetTo(with);
    iq->AddChild(std::make_shared<StickyAnnouncementQuery>());
    return iq;
}

std::shared_ptr<Iq> MamExtensions::CreateQueryStrangerSwitchIq(const std::string& from,
                                                               const std::string& stanzaId) {
    auto iq = std::make_shared<Iq>(IqType::Get, stanzaId);
    iq->SetFrom(from);
    iq->SetTo(from);
    iq->AddChild(std::make_shared<StrangerSwitchQuery>());
    return iq;
}

std::shared_ptr<SetIq> MamExtensions::CreateSetStrangerSwitchIq(const std::string& from,
                                                                const std::string& stanzaId, bool isOn) {
    auto iq = std::make_shared<SetIq>(from, from, IqType::Set, stanzaId);
    auto value = std::make_shared<StrangerSetSwitch>();
    value->SetName(StrangerSwitchName);
    value->SetValue(isOn);
    auto set = std::make_shared<StrangerSwitchSet>();
    set->SetSwitch(value);
    iq->SetSet(set);
    return iq;
}

std::shared_ptr<Iq> MamExtensions::CreateGetPrivateSessionListIq(const std::string& stanzaID,
                                                                 const std::string& from) {
    auto iq = std::make_shared<Iq>(IqType::Get, stanzaID);
    iq->SetFrom(from);
    auto query = std::make_shared<GetPrivateSessionListQuery>();
    query->SetQueryID("queryID0");
    query->SetType("private_chat");
    iq->AddChild(query);
    return iq;
}

std::shared_ptr<Iq> MamExtensions::CreateDeletePrivateSession(const std::string& stanzaID,
                                                              const std::string& from,
                                                              const std::vector<std::string>& sessionIds) {
    auto iq = std::make_shared<Iq>(IqType::Set, stanzaID);
    iq->SetFrom(from);
    auto remove = std::make_shared<DeletePrivateSession>();
    remove->SetType("private_chat");
    AddUsers(*remove, sessionIds);
    iq->AddChild(remove);
    return iq;
}

std::shared_ptr<Iq> MamExtensions::CreateQueryPrivateHistoryIq(const std::string& startDBid, int count,
                                                               const std::string& stanzaID) {
    auto iq = std::make_shared<Iq>(IqType::Set, stanzaID);
    auto query = std::make_shared<PrivateHistoryQuery>();
    query->SetStart(startDBid);
    query->SetCount(count);
    iq->AddChild(query);
    return iq;
}

std::shared_ptr<Iq> MamExtensions::CreateGetSessionsListIq(const std::string& ownBare) {
    auto iq = std::make_shared<Iq>(IqType::Get, std::string("GetSessionsListAsync"));
    iq->SetFrom(ownBare);
    auto query = std::make_shared<GetPrivateSessionListQuery>();
    query->SetType("private_chat");
    query->SetQueryID("id");
    iq->AddChild(query);
    return iq;
}

std::shared_ptr<Iq> MamExtensions::CreateDeleteSessionIq(const std::string& ownBare,
                                                         const std::vector<std::string>& sessionIds) {
    auto iq = std::make_shared<Iq>(IqType::Delete, std::string("DeleteSessionAsync"));
    iq->SetFrom(ownBare);
    auto remove = std::make_shared<DeletePrivateSession>();
    AddUsers(*remove, sessionIds);
    iq->AddChild(remove);
    return iq;
}

std::shared_ptr<Iq> MamExtensions::CreateUploadPrivateSessionsIq(const std::string& own,
                                                                 const std::vector<std::string>& sessionIds) {
    auto iq = std::make_shared<Iq>(IqType::Set, std::string("UploadPrivateSessionsAsync"));
    iq->SetFrom(own);
    auto sync = iq->AddChild(Ns::SyncSession, "sync");
    AddUsers(*sync, sessionIds);
    return iq;
}

MamExtensions::SessionListAnswer MamExtensions::ReadSessionList(const Iq& answer) {
    SessionListAnswer read;
    if (auto error = answer.FirstChild(Ns::GetSessionList, "error")) {
        read.error = error->Text();
        return read;
    }
    if (auto list = answer.FirstChild(Ns::GetSessionList, "sessionlist")) {
        for (const auto& group : list->Children()) {
            if (!group->Is(Ns::GetSessionList, "private_chat")) {
                continue;
            }
            for (const auto& user : group->Children()) {
                if (user->Is(Ns::GetSessionList, "user")) {
                    read.users.push_back(user->Text());
                }
            }
        }
    }
    return read;
}

std::shared_ptr<Iq> MamExtensions::CreateClearPrivateChatAck() {
    auto iq = std::make_shared<Iq>(IqType::Get, std::string(ClearPrivateChatAckId));
    iq->SetTo(std::string());
    iq->SetFrom(std::string());
    return iq;
}

std::shared_ptr<Iq> MamExtensions::CreateCustomListIq(CustomListOp op, const std::string& ownBare,
                                                      const std::vector<std::string>& users) {
    const auto& form = CustomListFormOf(op);
    auto iq = std::make_shared<Iq>(form.type, std::string(form.id));
    iq->SetFrom(ownBare);
    if (op == CustomListOp::AddFriends) {
        iq->SetTo(ownBare);
    }
    auto payload = iq->AddChild(form.ns, form.element);
    AddUsers(*payload, users);
    return iq;
}

// ---- senders ----

Engine::Task<std::shared_ptr<Iq>> MamExtensions::QueryArchive(IqSender& sender, const std::string& with,
                                                              const std::string& messageID,
                                                              bool afterThisMessage, int count,
                                                              const std::string& queryID,
                                                              const std::string& stanzaID) {
    return Send(sender, CreateQueryArchiveIq(with, messageID, afterThisMessage, count, queryID, stanzaID));
}

Engine::Task<std::shared_ptr<Iq>> MamExtensions::QueryArchive(IqSender& sender, const std::string& with,
                                                              const Engine::DateTime& timeStamp,
                                                              bool afterTimeStamp, int count,
                                                              const std::string& queryID,
                                                              const std::string& stanzaID) {
    return Send(sender, CreateQueryArchiveIq(with, timeStamp, afterTimeStamp, count, queryID, stanzaID));
}

Engine::Task<std::shared_ptr<Iq>> MamExtensions::QueryArchiveReply(
    IqSender& sender, const std::string& ownId, const std::string& with, const std::string& dbid, int offset,
    int count, const std::optional<std::string>& queryID, const std::string& stanzaID) {
    if (!queryID) {
        return Engine::FromResult(std::make_shared<Iq>());
    }
    return Send(sender, CreateQueryArchiveReply(ownId, with, dbid, offset, count, *queryID, stanzaID));
}

Engine::Task<std::shared_ptr<Iq>> MamExtensions::QueryStickyAnnouncement(IqSender& sender,
                                                                         const std::string& with,
                                                                         const std::string& from,
                                                                         const std::string& stanzaId) {
    return Send(sender, CreateQueryStickyAnnouncementIq(with, from, stanzaId));
}

Engine::Task<std::shared_ptr<Iq>> MamExtensions::QueryStrangerSwitch(IqSender& sender,
                                                                     const std::string& from,
                                                                     const std::string& stanzaId) {
    return Send(sender, CreateQueryStrangerSwitchIq(from, stanzaId));
}

Engine::Task<std::shared_ptr<Iq>> MamExtensions::SetStrangerSwitch(IqSender& sender, const std::string& from,
                                                                   const std::string& stanzaId, bool isOn) {
    return Send(sender, CreateSetStrangerSwitchIq(from, stanzaId, isOn));
}

Engine::Task<std::shared_ptr<Iq>> MamExtensions::RequestSupportedQueryField(IqSender& sender) {
    auto iq = std::make_shared<Iq>(IqType::Get, ChatIds::NewStanzaId());
    iq->AddChild(std::make_shared<MamQuery>());
    return Send(sender, iq);
}

namespace detail {

void RegisterExtensionElements() {
    XmppElementFactory::Register<MamQuery>(Ns::Mam, "query");
    XmppElementFactory::Register<ReplyQuery>(Ns::MamReply, "query");
    XmppElementFactory::Register<StickyAnnouncementQuery>(Ns::StickyNotice, "query");
    XmppElementFactory::Register<StrangerSwitchQuery>(Ns::GetUserSwitch, "query");
    XmppElementFactory::Register<GetPrivateSessionListQuery>(Ns::GetSessionList, "query");
    XmppElementFactory::Register<DeletePrivateSession>(Ns::DeleteSession, "delete");
    XmppElementFactory::Register<PrivateHistoryQuery>(Ns::PrivateChat, "query");
    XmppElementFactory::Register<Result>(Ns::Mam, "result");
    XmppElementFactory::Register<ReplyResult>(Ns::MamReply, "result");
    XmppElementFactory::Register<StickyAnnouncementResult>(Ns::StickyNotice, "result");
    XmppElementFactory::Register<StrangerSwitchResult>(Ns::GetUserSwitch, "result");
    XmppElementFactory::Register<StrangerSwitch>(Ns::GetUserSwitch, "switch");
    XmppElementFactory::Register<StrangerSwitchSet>(Ns::SetUserSwitch, "set");
    XmppElementFactory::Register<StrangerSetSwitch>(Ns::SetUserSwitch, "switch");
    XmppElementFactory::Register<StrangerSwitchError>(Ns::GetUserSwitch, "error");
    XmppElementFactory::Register<StrangerSwitchSetError>(Ns::SetUserSwitch, "error");
    XmppElementFactory::Register<PrivateHistoryResult>(Ns::PrivateChat, "result");
    XmppElementFactory::Register<Archived>(Ns::MamTmp, "archived");
    // Every incoming iq becomes a SetIq (an Iq that can also hand out its switch `set`).
    XmppElementFactory::Register<SetIq>(ClientNamespace, "iq");
}

}  // namespace detail

}  // namespace Zel::Chat::Xmpp

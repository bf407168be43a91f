/*
 * Builds the stanzas for entering, leaving and managing a chat room, and prepares the connection's
 * traffic for the log. Each Create method only builds a stanza; its partner sends it, either as
 * XML text through XmppClient or as an iq through IqSender, whose task brings the answer. The
 * logging half is separate and holds just the account password, which it needs to mask it. Ping
 * detection works on raw XML text and parses it anew on each call.
 */
#include "sdk/chat/Xmpp/XmppRoom.hpp"

#include "sdk/chat/ChatIds.hpp"
#include "sdk/chat/Xmpp/XmppClient.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Chat {

using Xmpp::Iq;
using Xmpp::IqType;
using Xmpp::Message;
using Xmpp::Presence;
using Xmpp::XmppElement;
using Xmpp::XmppElementPtr;

// There is no default case, so a compiler can warn when a new role is left out. None leaves the
// switch and shares the final return with values outside the enum. In a role change, "none"
// removes the occupant from the room.
const char* MucRoleName(MucRole role) {
    switch (role) {
        case MucRole::Moderator:
            return "moderator";
        case MucRole::Participant:
            return "participant";
        case MucRole::Visitor:
            return "visitor";
        case MucRole::None:
            break;
    }
    return "none";
}

std::string MucExtensions::OccupantAddress(const std::string& roomAddress, const std::string& nickname) {
    // Cutting back to the bare address first avoids a second resource: room@host/old with nickname
    // ann gives room@host/ann.
    return Xmpp::BareAddress(roomAddress) + "/" + nickname;
}

std::shared_ptr<Presence> MucExtensions::CreateEnterRoomStanza(
    const std::string& stanzaId, const std::string& roomAddress, const std::string& nickname,
    const std::optional<std::string>& password, bool disableHistory, const XmppElementPtr& history) {
    auto presence = std::make_shared<Presence>();
    presence->SetTo(OccupantAddress(roomAddress, nickname));
    presence->SetId(stanzaId);
    // The x child in the MUC namespace marks this presence as a request to enter a room; without
    // it, it is plain presence sent to an address.
    auto x = presence->AddChild(MucNamespace, "x");
    if (password) x->SetChildText("password", *password);
    if (history) {
        x->AddChild(history);
    } else if (disableHistory) {
        // A limit of zero characters asks the room for no past messages. With neither a history
        // element nor the flag, nothing is written and the room decides how much it sends.
        x->AddChild("history")->SetAttribute("maxchars", "0");
    }
    return presence;
}

void MucExtensions::EnterMucRoom(XmppClient& sender, const std::string& stanzaId,
                                 const std::string& roomAddress, const std::string& nickname,
                                 const std::optional<std::string>& password, bool disableHistory) {
    sender.Send(
        CreateEnterRoomStanza(stanzaId, roomAddress, nickname, password, disableHistory, nullptr)->ToXml());
}

std::shared_ptr<Presence> MucExtensions::CreateLeaveRoomStanza(const std::string& stanzaId,
                                                               const std::string& roomAddress,
                                                               const std::string& nickname) {
    auto presence = std::make_shared<Presence>();
    // Unavailable presence sent to the occupant address leaves this one room and keeps the
    // connection online. The nickname must be the one in use there.
    presence->SetTypeText("unavailable");
    presence->SetTo(OccupantAddress(roomAddress, nickname));
    presence->SetId(stanzaId);
    return presence;
}

void MucExtensions::LeaveMucRoom(XmppClient& sender, const std::string& stanzaId,
                                 const std::string& roomAddress, const std::string& nickname) {
    sender.Send(CreateLeaveRoomStanza(stanzaId, roomAddress, nickname)->ToXml());
}

std::shared_ptr<Iq> MucExtensions::CreateGetMucRoomMemberIq(const std::string& roomAddress,
                                                            const std::string& stanzaId) {
    auto iq = std::make_shared<Iq>(IqType::Get, stanzaId);
    iq->SetTo(roomAddress);
    // Asks for the list of users with the member affiliation; owners and admins have affiliations
    // of their own and are not part of it.
    iq->AddChild(MucAdminNamespace, "query")->AddChild("item")->SetAttribute("affiliation", "member");
    return iq;
}

// The strings are taken by value because a coroutine may outlive the caller's arguments. `sender`
// is a reference and has to stay alive. The answering iq is discarded here; only completion or an
// exception reaches the caller.
Engine::Task<void> MucExtensions::GetMucRoomMember(Xmpp::IqSender& sender, std::string roomAddress,
                                                   std::string stanzaId) {
    auto answer = sender.SendIq(CreateGetMucRoomMemberIq(roomAddress, stanzaId));
    co_await answer;
}

std::shared_ptr<Message> MucExtensions::CreateChangeMucRoomTitle(const std::string& roomAddress,
                                                                 const std::string& stanzaId,
                                                                 const std::string& title) {
    auto message = std::make_shared<Message>();
    // A groupchat message with a subject and no body is how a room's title is changed, so no body
    // may be added here.
    message->SetTypeText("groupchat");
    message->SetTo(roomAddress);
    message->SetSubject(title);
    message->SetId(stanzaId);
    return message;
}

void MucExtensions::ChangeMucRoomTitle(XmppClient& sender, const std::string& roomAddress,
                                       const std::string& stanzaId, const std::string& title) {
    sender.Send(CreateChangeMucRoomTitle(roomAddress, stanzaId, title)->ToXml());
}

std::shared_ptr<Iq> MucExtensions::CreateChangeRoleIq(const std::string& roomId, const std::string& stanzaId,
                                                      const std::string& memberNickName, MucRole role) {
    auto iq = std::make_shared<Iq>(IqType::Set, stanzaId);
    iq->SetTo(roomId);
    auto item = iq->AddChild(MucAdminNamespace, "query")->AddChild("item");
    // A role belongs to an occupant who is present, so the item names the nickname and not the
    // user's address.
    item->SetAttribute("nick", memberNickName);
    item->SetAttribute("role", MucRoleName(role));
    return iq;
}

Engine::Task<std::shared_ptr<Iq>> MucExtensions::ChangeRoleOfMucRoomMember(Xmpp::IqSender& sender,
                                                                           std::string roomId,
                                                                           std::string memberNickName,
                                                                           MucRole role) {
    // A new id for each call keeps the answers to two role changes apart.
    return sender.SendIq(CreateChangeRoleIq(roomId, ChatIds::NewStanzaId(), memberNickName, role));
}

// ---- traffic log ----

namespace {

// The local name of the first element of a chunk ("" when it starts with none).
std::string LeadingName(const std::string& text) {
    size_t at = text.find_first_not_of(" \t\r\n");
    // Text that does not start with an element, such as the rest of a split chunk, has no name.
    if (at == std::string::npos || text[at] != '<') return {};
    ++at;
    // The name ends at a space, a slash or a closing bracket. A closing tag starts with the slash
    // and so gives an empty name; a name cut off by the end of the chunk is taken as far as it
    // goes.
    const size_t end = text.find_first_of(" \t\r\n/>", at);
    std::string name = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The prefix is dropped so that a prefixed name compares like a plain one: stream:features
    // becomes features.
    if (const size_t colon = name.find(':'); colon != std::string::npos) name.erase(0, colon + 1);
    return name;
}

}  // namespace

std::string ConnectionHandler::Format(const std::string& eventName, const std::string& text) const {
    const std::string name = LeadingName(text);
    // SASL payloads are base64 text, in which the search for the plain password below would find
    // nothing. So the rest of the chunk is left out as a whole.
    if (name == "auth" || name == "challenge" || name == "response" || name == "success")
        return eventName + ": ";
    std::string line = eventName + ": " + text;
    // An empty password would match at every position and the loop would never end.
    if (!m_password.empty()) {
        // The search goes on behind the three asterisks just written. Starting at the same place
        // again would loop forever on a password made of asterisks.
        for (size_t at = line.find(m_password); at != std::string::npos; at = line.find(m_password, at + 3))
            line.replace(at, m_password.size(), "***");
    }
    return line;
}

void ConnectionHandler::Write(const char* eventName, const std::string& text) const {
    if (auto* log = Zel::Utils::LogUtil::I()) log->LogSocket(Format(eventName, text));
}

// Each test that fails gives an empty id. An iq of type get with id p1 and a ping child in the
// ping namespace gives p1.
std::string ConnectionHandler::ParseIqForPingID(const std::string& xml) {
    if (xml.empty()) return {};
    auto root = XmppElement::FromXml(xml);
    if (!root) {
        if (auto* log = Zel::Utils::LogUtil::I())
            log->Log("ParseIQForPingID Exception: the text is not one well-formed element");
        return {};
    }
    if (root->Name() != "iq" || root->Attributes().empty()) return {};
    if (root->GetAttribute("type") != "get") return {};
    if (!root->FirstChild(PingNamespace, "ping")) return {};
    // A ping without an id also gives "", so the caller cannot tell it from text that is no ping.
    return root->GetAttribute("id").value_or("");
}

}  // namespace Zel::Chat

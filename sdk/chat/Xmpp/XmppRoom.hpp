#pragma once
// Multi-user chat stanzas of the chat service (XEP-0045) with caller-chosen stanza ids,
// so that the transports can match each answer to its request, and the traffic log of
// the XMPP connection.

#include <functional>
#include <optional>
#include <string>

#include "engine/Task.hpp"
#include "sdk/chat/Xmpp/XmppElement.hpp"
#include "sdk/chat/Xmpp/XmppExtensions.hpp"
#include "sdk/chat/Xmpp/XmppStanza.hpp"

namespace Zel::Chat {

class XmppClient;

inline constexpr const char* MucNamespace = "http://jabber.org/protocol/muc";
inline constexpr const char* MucUserNamespace = "http://jabber.org/protocol/muc#user";
inline constexpr const char* MucAdminNamespace = "http://jabber.org/protocol/muc#admin";
inline constexpr const char* PingNamespace = "urn:xmpp:ping";

enum class MucRole { None, Moderator, Participant, Visitor };
// "none", "moderator", "participant", "visitor".
const char* MucRoleName(MucRole role);

class MucExtensions {
public:
    // The room address with `nickname` as its resource (one already there is replaced).
    static std::string OccupantAddress(const std::string& roomAddress, const std::string& nickname);

    static void EnterMucRoom(XmppClient& sender, const std::string& stanzaId, const std::string& roomAddress,
                             const std::string& nickname, const std::optional<std::string>& password,
                             bool disableHistory);
    // An absent password writes no `password` child, an empty one an empty child. An
    // explicit history element replaces the disabled-history one.
    static std::shared_ptr<Xmpp::Presence> CreateEnterRoomStanza(
        const std::string& stanzaId, const std::string& roomAddress, const std::string& nickname,
        const std::optional<std::string>& password, bool disableHistory, const Xmpp::XmppElementPtr& history);
    static void LeaveMucRoom(XmppClient& sender, const std::string& stanzaId, const std::string& roomAddress,
                             const std::string& nickname);
    static std::shared_ptr<Xmpp::Presence> CreateLeaveRoomStanza(const std::string& stanzaId,
                                                                 const std::string& roomAddress,
                                                                 const std::string& nickname);
    static std::shared_ptr<Xmpp::Iq> CreateGetMucRoomMemberIq(const std::string& roomAddress,
                                                              const std::string& stanzaId);
    // Sends the member-list query and completes with its answer, which the transport reads
    // from its stanza callbacks by the stanza id. Faults when the iq cannot be sent.
    static Engine::Task<void> GetMucRoomMember(Xmpp::IqSender& sender, std::string roomAddress,
                                               std::string stanzaId);
    static std::shared_ptr<Xmpp::Message> CreateChangeMucRoomTitle(const std::string& roomAddress,
                                                                   const std::string& stanzaId,
                                                                   const std::string& title);
    static void ChangeMucRoomTitle(XmppClient& sender, const std::string& roomAddress,
                                   const std::string& stanzaId, const std::string& title);
    static std::shared_ptr<Xmpp::Iq> CreateChangeRoleIq(const std::string& roomId,
                                                        const std::string& stanzaId,
                                                        const std::string& memberNickName, MucRole role);
    // Sends the role change with a fresh id; completes with the answering iq (nullptr when
    // none comes).
    static Engine::Task<std::shared_ptr<Xmpp::Iq>> ChangeRoleOfMucRoomMember(Xmpp::IqSender& sender,
                                                                             std::string roomId,
                                                                             std::string memberNickName,
                                                                             MucRole role);
};

// Writes each chunk of traffic of the XMPP connection to the SDK's socket log: "SEND: "
// or "RECV: " and the text. The SASL exchange (auth, challenge, response, success) is
// logged without its content, and the account's password never appears.
class ConnectionHandler {
public:
    explicit ConnectionHandler(std::string password = {}) : m_password(std::move(password)) {}

    void ChannelRead(const std::string& text) const { Write("RECV", text); }
    void WriteAsync(const std::string& text) const { Write("SEND", text); }
    // The log line of one chunk.
    std::string Format(const std::string& eventName, const std::string& text) const;

    // The id of an XEP-0199 ping request (a get iq), else "".
    static std::string ParseIqForPingID(const std::string& xml);

private:
    void Write(const char* eventName, const std::string& text) const;
    std::string m_password;
};

}  // namespace Zel::Chat

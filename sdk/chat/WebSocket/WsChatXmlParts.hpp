#pragma once
// The WebSocket transport's XML-text mode, used while "enable_chat_json" is off: each
// operation sends the XMPP stanza of the XMPP transport as one text (the stanza element with
// its namespace declared on it, no XML declaration), and every received text is read as
// one stanza element and dispatched as the XMPP transport dispatches its stanzas, on the
// WebSocket transport's own tables. With the switch on everything is the JSON parts'.
//
// Main thread, like the transport's tables. A text that cannot be read as one stanza
// (malformed, several roots, past the size or depth cap) is logged and dropped.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/chat/WebSocket/WsChatJsonParts.hpp"
#include "sdk/chat/Xmpp/XmppTransport.hpp"

namespace Zel::Chat {

class WsChatXmlParts : public WsChatJsonParts {
public:
    // ---- sending and rooms ----
    void SendMessageOld(const std::string& messageId, const std::string& to, MsgType messageType,
                        const std::shared_ptr<PayloadValueBase>& payloadValue,
                        const std::optional<std::string>& meta, const std::optional<ChatMessage>& referMsg,
                        const std::optional<std::string>& msgSubType) override;
    void EnterMucRoomOld(const std::string& roomID, const std::optional<std::string>& password,
                         bool autoReEnter) override;
    void LeaveMucRoomOld(const std::string& roomID) override;

    // ---- queries ----
    void GetStrangerSwitch() override;
    void SetStrangerSwitch(bool isOn) override;
    void GetStrangerSwitchOld();
    void SetStrangerSwitchOld(bool isOn);

    // ---- receiving ----
    void ClearStanzaCallbacks() override { stanzaCallbacks.clear(); }
    void OnReceiveXml(const std::string& text) override;
    void OnReceiveStanzaOld(const Xmpp::XmppElementPtr& element);
    size_t StanzaCallbackCount() const { return stanzaCallbacks.size(); }

private:
    void OnReceivePresence(const std::shared_ptr<Xmpp::Presence>& presence);
    void CheckIfNeedResendPresence(const std::shared_ptr<Xmpp::Presence>& presence);
    void OnReceiveMessage(const std::shared_ptr<Xmpp::Message>& message);
    bool CheckAndHandleCommandMessage(const Xmpp::Message& message);
    void OnReceiveIq(const std::shared_ptr<Xmpp::Iq>& iq);
    void InvokeStanzaCallbacksOld(const Xmpp::XmppElementPtr& element);
    void SendStanza(const Xmpp::XmppElement& stanza);

    // Pending XML-text exchanges by stanza id, until answered or the next login.
    StanzaCallbackMap stanzaCallbacks;
    // The result-child tests of the archive (history, reply, sticky, private history).
    XmppParts m_classify;
};

}  // namespace Zel::Chat

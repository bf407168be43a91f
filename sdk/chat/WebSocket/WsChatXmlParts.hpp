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
    static constexpr const char* MuteList = "mutelist";
    static constexpr const char* ActivatedBlackList = "激活黑名单成功";
    static constexpr const char* NoBlackList = "无黑名单";

    // ---- sending and rooms ----
    void SendMessageOld(const std::string& messageId, const std::string& to, MsgType messageType,
                        const std::shared_ptr<PayloadValueBase>& payloadValue,
                        const std::optional<std::string>& meta, const std::optional<ChatMessage>& referMsg,
                        const std::optional<std::string>& msgSubType) override;
    void EnterMucRoomOld(const std::string& roomID, const std::optional<std::string>& password,
                         bool autoReEnter) override;
    void LeaveMucRoomOld(const std::string& roomID) override;

    void GetMucRoomMember(const std::string& roomID) override;

    // ---- session list and private history, XML-text forms ----
    void GetPrivateSessionListFromServerOld() override;
    void UploadLocalPrivateSessionsOld() override;
    void DeleteSessionListFormServerOld(const std::vector<std::string>& keys) override;
    void SyncChatHistoryFormServerOld() override;
    void DeleteDatabaseFileOld() override;

    // ---- queries ----
    void GetHistoryMessage(const std::string& with, const Engine::DateTime& timeStamp, bool afterTimeStamp,
                           int count) override;
    void GetReferenceMessage(const std::string& ownId, const std::string& with, const std::string& dbid,
                             int offset, int count) override;
    void GetStickyAnnouncementMessage(const std::string& with) override;
    void GetStrangerSwitch() override;
    void SetStrangerSwitch(bool isOn) override;
    void GetBlackList() override;
    void AddBlacklist(const std::string& clientID, const std::vector<std::string>& characterIDList) override;
    void GetHistoryMessageOld(const std::string& with, const Engine::DateTime& timeStamp, bool afterTimeStamp,
                              int count);
    void GetReferenceMessageOld(const std::string& ownId, const std::string& with, const std::string& dbid,
                                int offset, int count);
    void GetStickyAnnouncementMessageOld(const std::string& with);
    void GetStrangerSwitchOld();
    void SetStrangerSwitchOld(bool isOn);
    void GetBlackListOld();
    void AddBlacklistOld(const std::string& clientID, const std::vector<std::string>& characterIDList);
    void ActiveBlackList();
    void OnGetHistoryMessageOverOld(const std::string& queryID, const std::string& with);
    void OnGetReferenceMessageOverOld(const std::string& queryID, const std::string& with);
    void OnGetStickyAnnouncementOver(const std::string& with);

    // ---- receiving ----
    // A new login: pending exchanges and the result caches are forgotten.
    void ClearStanzaCallbacks() override;
    void OnReceiveXml(const std::string& text) override;
    void OnReceiveStanzaOld(const Xmpp::XmppElementPtr& element);
    size_t StanzaCallbackCount() const { return stanzaCallbacks.size(); }
    const std::map<std::string, std::vector<ChatMessage>>& AllHistoryMessage() const {
        return allHistoryMessage;
    }

private:
    void OnReceivePresence(const std::shared_ptr<Xmpp::Presence>& presence);
    void CheckIfNeedResendPresence(const std::shared_ptr<Xmpp::Presence>& presence);
    void OnReceiveMessage(const std::shared_ptr<Xmpp::Message>& message);
    bool CheckAndHandleCommandMessage(const Xmpp::Message& message);
    void OnReceiveIq(const std::shared_ptr<Xmpp::Iq>& iq);
    void InvokeStanzaCallbacksOld(const Xmpp::XmppElementPtr& element);
    void SendStanza(const Xmpp::XmppElement& stanza);

    std::string NextQueryID();
    std::shared_ptr<Xmpp::Iq> PrivacyIq(Xmpp::IqType type, const std::string& id) const;

    // Pending XML-text exchanges by stanza id, until answered or the next login.
    StanzaCallbackMap stanzaCallbacks;
    // Archive, reply and sticky results by query, as the XMPP transport keeps them.
    std::map<std::string, std::vector<ChatMessage>> allHistoryMessage, allReferenceMessage;
    std::vector<StickyAnnounceMsg> allStickyAnnouncementMessage;
    int32_t queryIDCounter = -1;
    bool _isActiveBlackList = false;
    std::vector<std::string> _currentCharacterList;
    // The result-child tests of the archive (history, reply, sticky, private history).
    XmppParts m_classify;
};

}  // namespace Zel::Chat

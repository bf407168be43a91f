#pragma once
// The game's chat callbacks, in slot order. All are called on the main thread, through
// the SDK's internal handler (GlobalValues::chatClientHandler), never directly by a
// transport.

#include <optional>
#include <string>
#include <vector>

#include "sdk/chat/ChatMessage.hpp"

namespace Zel::Chat {

// The error element of an XMPP stanza (RFC 6120): its type, its defined condition, its
// text and the legacy numeric code, each empty when the element had none.
struct XmppStanzaError {
    std::string type;
    std::string condition;
    std::string text;
    std::string code;
};

class IChatClientHandler {
public:
    virtual ~IChatClientHandler() = default;
    virtual void OnLogin(bool success, const std::string& message) = 0;
    virtual void OnReLogin(bool success, const std::string& message) = 0;
    virtual void OnDisconnect() = 0;
    virtual void OnSendMessageFailed(const ChatMessage& message, const std::string& errorMsg) = 0;
    virtual void OnSendMessageComplete(const ChatMessage& message) = 0;
    virtual void OnReceiveMessage(const ChatMessage& message) = 0;
    virtual void OnEnterMucRoom(const std::string& roomID, bool success, const std::string& errorMsg) = 0;
    virtual void OnReEnterMucRoom(const std::string& roomID, bool success, const std::string& errorMsg) = 0;
    virtual void OnLeaveMucRoom(const std::string& roomID, bool success, const std::string& errorMsg) = 0;
    virtual void OnGetMucRoomMember(const std::string& roomID,
                                    const std::vector<MucRoomMemberInfo>& memberInfo, bool success,
                                    const std::string& errorMsg) = 0;
    virtual void OnHistoryMessage(const std::string& with, const std::vector<ChatMessage>& messageList,
                                  bool success, const std::string& errorMsg) = 0;
    virtual void OnReferenceMessage(const std::string& with, const std::vector<ChatMessage>& messageList,
                                    bool success, const std::string& errorMsg) = 0;
    virtual void OnStickyAnnouncementMessage(const std::string& with,
                                             const std::vector<StickyAnnounceMsg>& messageList, bool success,
                                             const std::string& errorMsg) = 0;
    virtual void OnSessionUpdate(const std::vector<std::string>& sessionIDs) = 0;
    virtual void OnSessionListUpdate() = 0;
    virtual void OnSessionListInit(bool success, const std::string& message) = 0;
    virtual void OnSendMessageFailedWithError(const ChatMessage& message,
                                              const std::optional<XmppStanzaError>& error) = 0;
    virtual void OnSendMessageFailedWithMute(const ChatMessage& message, const std::string& errorMessage,
                                             const std::optional<XmppStanzaError>& error) = 0;
    virtual void OnActiveBlackList(bool hasBlackList, bool activedBlackList, const std::string& message) = 0;
    // The XMPP forms answer a read without message and a failed change without list.
    virtual void OnGetBlackListCallBack(bool hasBlackList, const std::vector<std::string>& characterList,
                                        const std::optional<std::string>& message) = 0;
    virtual void OnSetBlackListCallBack(bool success,
                                        const std::optional<std::vector<std::string>>& characterList,
                                        const std::string& message) = 0;
    virtual void OnGetStrangerSwitchCallBack(bool success, bool isOn,
                                             const std::optional<std::string>& message) = 0;
    virtual void OnSetStrangerSwitchCallBack(bool success, bool isOn,
                                             const std::optional<std::string>& message) = 0;
};

}  // namespace Zel::Chat

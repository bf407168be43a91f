/*
 * Declares the single receiver that chat code reports its results to, and the slot that holds the
 * game's own handler. Code that has something to report calls GlobalValues::chatClientHandler();
 * the private history does so when it answers a history request from the local database. The
 * receiver is one shared object with a private constructor, and its login flag is a plain static
 * without a lock, so both rely on callers keeping to one thread.
 */
#pragma once
// The SDK's own receiver of every chat callback: it forwards each one unchanged to the
// game's handler (when one is stored), keeps the login state and raises the chat SDK
// events that other services (mail) listen to. Main thread only.

#include <memory>
#include <string>

#include "sdk/chat/IChatClientHandler.hpp"

namespace Zel::Chat {

// Holds only static members, so no object of it is needed. The stored handler is a shared_ptr: the
// game's object stays alive at least as long as it is stored here.
class GlobalValues {
public:
    // The receiver of every chat callback: the internal handler, never changed.
    static IChatClientHandler* chatClientHandler();
    // The game's handler; stored by a transport's initialisation.
    static std::shared_ptr<IChatClientHandler> externalChatHandler;
};

// Final, with a private constructor: the type can be neither extended nor created elsewhere, so
// code outside reaches its object through I().
class InternalChatHandler final : public IChatClientHandler {
public:
    // Event names for login, room and disconnect changes. The text of each equals its constant's
    // name; compare by content, as these are plain character pointers.
    static constexpr const char* ChatHandlerOnLogin = "ChatHandlerOnLogin";
    static constexpr const char* ChatHandlerOnReLogin = "ChatHandlerOnReLogin";
    static constexpr const char* ChatHandlerOnEnterMucRoom = "ChatHandlerOnEnterMucRoom";
    static constexpr const char* ChatHandlerOnLeaveMucRoom = "ChatHandlerOnLeaveMucRoom";
    static constexpr const char* ChatHandlerOnReEnterMucRoom = "ChatHandlerOnReEnterMucRoom";
    static constexpr const char* ChatHandlerOnDisconnect = "ChatHandlerOnDisconnect";

    // Returns a reference, so callers neither own nor delete the object.
    static InternalChatHandler& I();
    // Inline lets the header define the one copy shared by the whole program. It starts as false
    // and is not atomic.
    static inline bool isLogin = false;

    void OnLogin(bool success, const std::string& message) override;
    void OnReLogin(bool success, const std::string& message) override;
    void OnDisconnect() override;
    void OnSendMessageFailed(const ChatMessage& message, const std::string& errorMsg) override;
    void OnSendMessageComplete(const ChatMessage& message) override;
    void OnReceiveMessage(const ChatMessage& message) override;
    void OnEnterMucRoom(const std::string& roomID, bool success, const std::string& errorMsg) override;
    void OnReEnterMucRoom(const std::string& roomID, bool success, const std::string& errorMsg) override;
    void OnLeaveMucRoom(const std::string& roomID, bool success, const std::string& errorMsg) override;
    void OnGetMucRoomMember(const std::string& roomID, const std::vector<MucRoomMemberInfo>& memberInfo,
                            bool success, const std::string& errorMsg) override;
    // PrivateChatHistory also calls this for history read locally, with success set, an empty
    // error text and the messages ordered oldest first.
    void OnHistoryMessage(const std::string& with, const std::vector<ChatMessage>& messageList, bool success,
                          const std::string& errorMsg) override;
    void OnReferenceMessage(const std::string& with, const std::vector<ChatMessage>& messageList,
                            bool success, const std::string& errorMsg) override;
    void OnStickyAnnouncementMessage(const std::string& with,
                                     const std::vector<StickyAnnounceMsg>& messageList, bool success,
                                     const std::string& errorMsg) override;
    void OnSessionUpdate(const std::vector<std::string>& sessionIDs) override;
    void OnSessionListUpdate() override;
    void OnSessionListInit(bool success, const std::string& message) override;
    // The error is optional, so an implementation must test it before reading it.
    void OnSendMessageFailedWithError(const ChatMessage& message,
                                      const std::optional<XmppStanzaError>& error) override;
    void OnSendMessageFailedWithMute(const ChatMessage& message, const std::string& errorMessage,
                                     const std::optional<XmppStanzaError>& error) override;
    void OnActiveBlackList(bool hasBlackList, bool activedBlackList, const std::string& message) override;
    void OnGetBlackListCallBack(bool hasBlackList, const std::vector<std::string>& characterList,
                                const std::optional<std::string>& message) override;
    void OnSetBlackListCallBack(bool success, const std::optional<std::vector<std::string>>& characterList,
                                const std::string& message) override;
    void OnGetStrangerSwitchCallBack(bool success, bool isOn,
                                     const std::optional<std::string>& message) override;
    void OnSetStrangerSwitchCallBack(bool success, bool isOn,
                                     const std::optional<std::string>& message) override;

private:
    // Private so that I() stays the way to get an object.
    InternalChatHandler() = default;
};

}  // namespace Zel::Chat

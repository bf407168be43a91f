/*
 * Stands between the transports and the game: each callback arrives at the one
 * InternalChatHandler, which hands it to the game's handler if there is one. Login, relogin and
 * disconnect also keep isLogin current. These three and the room enter, re-enter and leave
 * callbacks then fire an SDK event, so other SDK code can follow them without being the game's
 * handler. The rest are passed on unchanged. Nothing here switches threads, so callers must
 * already be on the main thread.
 */
#include "sdk/chat/InternalChatHandler.hpp"

#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::Chat {

// While this is empty, callbacks reach no game code and are not kept for a handler stored later.
std::shared_ptr<IChatClientHandler> GlobalValues::externalChatHandler;

// Never null, so callers such as ConnectionMgr::OnDisconnect use the result unchecked, even before
// the game has stored a handler. It points to a static object that the caller must not delete.
IChatClientHandler* GlobalValues::chatClientHandler() { return &InternalChatHandler::I(); }

InternalChatHandler& InternalChatHandler::I() {
    static InternalChatHandler instance;
    return instance;
}

namespace {

// Text form for the log lines: a successful login with the message "ok" reads "On zel chat
// login.success=True message=ok".
const char* Flag(bool value) { return value ? "True" : "False"; }

void Log(const std::string& message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(message);
}

// Forwards to the game's handler when one is stored.
template <class F>
void Forward(F&& call) {
    // The local shared_ptr keeps the handler alive until the call returns, even if the game
    // replaces or clears externalChatHandler inside its own callback.
    if (auto handler = GlobalValues::externalChatHandler) call(*handler);
}

}  // namespace

void InternalChatHandler::OnLogin(bool success, const std::string& message) {
    Log(std::string("On zel chat login.success=") + Flag(success) + " message=" + message);
    // Set before the game is called, so code reached from its callback already sees the new state.
    // A failed login clears the flag.
    isLogin = success;
    Forward([&](IChatClientHandler& h) { h.OnLogin(success, message); });
    // Fired after the game's handler has returned, and also when none is stored. Listeners get the
    // values by position: success, then message.
    V3SDKManager::Instance().FireEvent(ChatHandlerOnLogin, {success, message});
    UploadLogUtil::Instance().UploadApiInvoke(
        "chat_api_login", std::string("On zel chat login.success=$") + Flag(success) + " message=" + message,
        "", "", "");
}

// Takes the same steps as OnLogin but under its own event and upload key, so listeners can tell a
// restored session from a first login. A failed attempt leaves isLogin false.
void InternalChatHandler::OnReLogin(bool success, const std::string& message) {
    Log(std::string("On zel chat reLogin.success=") + Flag(success) + " message=" + message);
    isLogin = success;
    Forward([&](IChatClientHandler& h) { h.OnReLogin(success, message); });
    V3SDKManager::Instance().FireEvent(ChatHandlerOnReLogin, {success, message});
    UploadLogUtil::Instance().UploadApiInvoke(
        "chat_api_relogin",
        std::string("On zel chat reLogin.success=$") + Flag(success) + " message=" + message, "", "", "");
}

void InternalChatHandler::OnDisconnect() {
    Log("On zel chat disconnected.");
    // From here until OnLogin or OnReLogin reports success, the session counts as logged out, even
    // while a reconnect is under way.
    isLogin = false;
    Forward([&](IChatClientHandler& h) { h.OnDisconnect(); });
    V3SDKManager::Instance().FireEvent(ChatHandlerOnDisconnect, {});
}

void InternalChatHandler::OnEnterMucRoom(const std::string& roomID, bool success,
                                         const std::string& errorMsg) {
    Forward([&](IChatClientHandler& h) { h.OnEnterMucRoom(roomID, success, errorMsg); });
    // The event repeats the callback's arguments in their order, for example {"room1", false,
    // "room full"}. Re-enter and leave use the same layout, and listeners that read by position
    // depend on it.
    V3SDKManager::Instance().FireEvent(ChatHandlerOnEnterMucRoom, {roomID, success, errorMsg});
}

void InternalChatHandler::OnReEnterMucRoom(const std::string& roomID, bool success,
                                           const std::string& errorMsg) {
    Forward([&](IChatClientHandler& h) { h.OnReEnterMucRoom(roomID, success, errorMsg); });
    V3SDKManager::Instance().FireEvent(ChatHandlerOnReEnterMucRoom, {roomID, success, errorMsg});
}

void InternalChatHandler::OnLeaveMucRoom(const std::string& roomID, bool success,
                                         const std::string& errorMsg) {
    Forward([&](IChatClientHandler& h) { h.OnLeaveMucRoom(roomID, success, errorMsg); });
    V3SDKManager::Instance().FireEvent(ChatHandlerOnLeaveMucRoom, {roomID, success, errorMsg});
}

// From here on, callbacks are only forwarded: no event, no log line, no change of state. Without a
// stored handler the call has no effect.
void InternalChatHandler::OnSendMessageFailed(const ChatMessage& message, const std::string& errorMsg) {
    Forward([&](IChatClientHandler& h) { h.OnSendMessageFailed(message, errorMsg); });
}
void InternalChatHandler::OnSendMessageComplete(const ChatMessage& message) {
    Forward([&](IChatClientHandler& h) { h.OnSendMessageComplete(message); });
}
void InternalChatHandler::OnReceiveMessage(const ChatMessage& message) {
    Forward([&](IChatClientHandler& h) { h.OnReceiveMessage(message); });
}
void InternalChatHandler::OnGetMucRoomMember(const std::string& roomID,
                                             const std::vector<MucRoomMemberInfo>& memberInfo, bool success,
                                             const std::string& errorMsg) {
    Forward([&](IChatClientHandler& h) { h.OnGetMucRoomMember(roomID, memberInfo, success, errorMsg); });
}
// A failure takes the same path as a success; the list is passed as given, so the game has to look
// at success before it uses the messages.
void InternalChatHandler::OnHistoryMessage(const std::string& with,
                                           const std::vector<ChatMessage>& messageList, bool success,
                                           const std::string& errorMsg) {
    Forward([&](IChatClientHandler& h) { h.OnHistoryMessage(with, messageList, success, errorMsg); });
}
void InternalChatHandler::OnReferenceMessage(const std::string& with,
                                             const std::vector<ChatMessage>& messageList, bool success,
                                             const std::string& errorMsg) {
    Forward([&](IChatClientHandler& h) { h.OnReferenceMessage(with, messageList, success, errorMsg); });
}
void InternalChatHandler::OnStickyAnnouncementMessage(const std::string& with,
                                                      const std::vector<StickyAnnounceMsg>& messageList,
                                                      bool success, const std::string& errorMsg) {
    Forward(
        [&](IChatClientHandler& h) { h.OnStickyAnnouncementMessage(with, messageList, success, errorMsg); });
}
void InternalChatHandler::OnSessionUpdate(const std::vector<std::string>& sessionIDs) {
    Forward([&](IChatClientHandler& h) { h.OnSessionUpdate(sessionIDs); });
}
void InternalChatHandler::OnSessionListUpdate() {
    Forward([&](IChatClientHandler& h) { h.OnSessionListUpdate(); });
}
void InternalChatHandler::OnSessionListInit(bool success, const std::string& message) {
    Forward([&](IChatClientHandler& h) { h.OnSessionListInit(success, message); });
}
// An error without a value is passed on as it is, so the game's handler must test the optional
// before it reads the condition or text.
void InternalChatHandler::OnSendMessageFailedWithError(const ChatMessage& message,
                                                       const std::optional<XmppStanzaError>& error) {
    Forward([&](IChatClientHandler& h) { h.OnSendMessageFailedWithError(message, error); });
}
void InternalChatHandler::OnSendMessageFailedWithMute(const ChatMessage& message,
                                                      const std::string& errorMessage,
                                                      const std::optional<XmppStanzaError>& error) {
    Forward([&](IChatClientHandler& h) { h.OnSendMessageFailedWithMute(message, errorMessage, error); });
}
void InternalChatHandler::OnActiveBlackList(bool hasBlackList, bool activedBlackList,
                                            const std::string& message) {
    Forward([&](IChatClientHandler& h) { h.OnActiveBlackList(hasBlackList, activedBlackList, message); });
}
void InternalChatHandler::OnGetBlackListCallBack(bool hasBlackList,
                                                 const std::vector<std::string>& characterList,
                                                 const std::optional<std::string>& message) {
    Forward([&](IChatClientHandler& h) { h.OnGetBlackListCallBack(hasBlackList, characterList, message); });
}
// A list without a value and an empty list are different answers, and both reach the game
// unchanged: the first says that no list was supplied, the second that the list has no entries.
void InternalChatHandler::OnSetBlackListCallBack(bool success,
                                                 const std::optional<std::vector<std::string>>& characterList,
                                                 const std::string& message) {
    Forward([&](IChatClientHandler& h) { h.OnSetBlackListCallBack(success, characterList, message); });
}
void InternalChatHandler::OnGetStrangerSwitchCallBack(bool success, bool isOn,
                                                      const std::optional<std::string>& message) {
    Forward([&](IChatClientHandler& h) { h.OnGetStrangerSwitchCallBack(success, isOn, message); });
}
void InternalChatHandler::OnSetStrangerSwitchCallBack(bool success, bool isOn,
                                                      const std::optional<std::string>& message) {
    Forward([&](IChatClientHandler& h) { h.OnSetStrangerSwitchCallBack(success, isOn, message); });
}

}  // namespace Zel::Chat

#pragma once
// The chat transport interface. Both transports implement it: XMPP (sdk/chat/Xmpp) and
// WebSocket (sdk/chat/WebSocket, WsChatManager). The facade and the supervision reach a
// transport only through it, looked up once per call (Current). The XMPP one is also a
// seam: until something calls Install(), Get() gives the libstrophe transport;
// Install(nullptr) leaves none, and then each facade operation routed to XMPP logs an
// error and answers its failure callback with NotAvailable.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Task.hpp"
#include "engine/Text/DateTime.hpp"
#include "sdk/chat/ChatMessage.hpp"
#include "sdk/chat/IChatClientHandler.hpp"
#include "sdk/core/Results/Reply.hpp"

namespace Zel::Chat {

enum class ReconnectType : int { None = 0, Login = 1, HeartBeat = 2, NetCheck = 3, DoubleNetCheck = 4 };

class ChatSession {
public:
    explicit ChatSession(std::string jid) : Jid(std::move(jid)) {}
    std::string Jid;
};

// The data of the awaitable list replies: absent where the answer gives no list.
using UserIds = std::optional<std::vector<std::string>>;
using ChatSessions = std::optional<std::vector<ChatSession>>;

using SessionMap = std::map<std::string, std::shared_ptr<SessionInfo>>;

class IChatImplement {
public:
    virtual ~IChatImplement() = default;
    virtual void Init(std::shared_ptr<IChatClientHandler> handler, const std::string& savePath, int heartbeat,
                      int longterm, bool autoReconnect) = 0;
    virtual void Login(const std::string& userID, const std::string& password, const std::string& serverUrl,
                       int serverPort, int logintime) = 0;
    virtual void Connect(ReconnectType type, bool autoReconnect) = 0;
    virtual void Disconnect() = 0;
    // Sends the heartbeat's ping iq with this id without waiting for it.
    virtual void SendPing(const std::string& stanzaId) = 0;
    virtual std::string SendMessage(const std::string& to, MsgType messageType,
                                    const std::shared_ptr<PayloadValueBase>& payloadValue,
                                    const std::optional<std::string>& meta,
                                    const std::optional<ChatMessage>& referMsg,
                                    const std::optional<std::string>& msgSubType) = 0;
    virtual void EnterMucRoom(const std::string& roomID, const std::optional<std::string>& password,
                              bool autoReEnter) = 0;
    virtual void LeaveMucRoom(const std::string& roomID) = 0;
    virtual void EnterRoom(const std::string& roomId, const std::optional<std::string>& password) = 0;
    virtual void LeaveRoom(const std::string& roomId) = 0;
    virtual void GetHistoryMessage(const std::string& with, const Engine::DateTime& timeStamp,
                                   bool afterTimeStamp, int count) = 0;
    virtual void GetReferenceMessage(const std::string& ownId, const std::string& with,
                                     const std::string& dbid, int offset, int count) = 0;
    virtual void GetStickyAnnouncementMessage(const std::string& with) = 0;
    virtual void GetStrangerSwitch() = 0;
    virtual void SetStrangerSwitch(bool isOn) = 0;
    virtual void SetSessionCacheEnable(bool enable) = 0;
    virtual SessionMap GetSessionList(std::optional<MsgType> type) = 0;
    virtual void DeleteSession(const std::vector<std::string>& sessionIDs) = 0;
    virtual void GetBlackListItem() = 0;
    virtual void AddBlacklist(const std::string& clientID,
                              const std::vector<std::string>& characterIDList) = 0;

    virtual Engine::Task<Reply<UserIds>> GetBlackedUsersAsync() = 0;
    virtual Engine::Task<Reply<UserIds>> AddBlackUsersAsync(UserIds users) = 0;
    virtual Engine::Task<Reply<UserIds>> DeleteBlackUsersAsync(UserIds users) = 0;
    virtual Engine::Task<Reply<std::optional<std::string>>> CleanBlackUsersAsync() = 0;
    virtual Engine::Task<Reply<UserIds>> GetFriendsAsync() = 0;
    virtual Engine::Task<Reply<UserIds>> AddFriendsAsync(UserIds users) = 0;
    virtual Engine::Task<Reply<UserIds>> DeleteFriendsAsync(UserIds users) = 0;
    virtual Engine::Task<Reply<std::optional<std::string>>> CleanFriendsAsync() = 0;
    virtual Engine::Task<Reply<ChatSessions>> GetSessionsListAsync() = 0;
    virtual Engine::Task<Reply<UserIds>> DeleteSessionAsync(UserIds users) = 0;
};

// The libstrophe transport (sdk/chat/Xmpp/XmppTransport.cpp).
std::shared_ptr<IChatImplement> DefaultXmppTransport();

class ChatImplement {
public:
    static constexpr const char* NotAvailable = "xmpp chat transport not available";
    static void Install(std::shared_ptr<IChatImplement> transport);
    // The installed XMPP transport (the default one when none was installed), or nullptr.
    static std::shared_ptr<IChatImplement> Get();
    // The transport the SDK's chat transport flag (GlobalUtil::sIsWebsocketChat) picks now:
    // the WebSocket one when it is set, Get() otherwise.
    static std::shared_ptr<IChatImplement> Current();
};

}  // namespace Zel::Chat

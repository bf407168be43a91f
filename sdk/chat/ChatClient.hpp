#pragma once
// The gameplay's door to the SDK's chat service. Every operation goes to exactly one
// transport (IChatImplement), looked up once at the moment of the call by the SDK's chat
// transport flag (GlobalUtil::sIsWebsocketChat, ChatImplement::Current): the WebSocket
// transport when it is set, the XMPP transport otherwise. Results come back as calls on
// the game's IChatClientHandler through the SDK's internal handler. Main thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Task.hpp"
#include "engine/Text/DateTime.hpp"
#include "sdk/chat/ChatImplement.hpp"
#include "sdk/chat/IChatClientHandler.hpp"
#include "sdk/core/Results/Reply.hpp"

namespace Zel::Chat {

class ChatClient {
public:
    static constexpr const char* ServiceClosed = "sdk chat service isn't opened";
    static constexpr const char* NotSupported = "websocket chat not support this method";

    ChatClient(std::shared_ptr<IChatClientHandler> handler, const std::string& savePath,
               bool enableChatInternalLog, bool autoReconnect, int heartbeat, int longterm);

    void Login(const std::string& userID, const std::string& password, const std::string& serverUrl,
               int serverPort, int logintime);
    // With the SDK's own credentials: the discovered endpoint, the game and character
    // ids and the character token.
    void Login(int loginTime);
    void ReConnect();
    bool IsOnline() const;
    void Update();
    void OnApplicationPause(bool focus);
    void SetSessionCacheEnable(bool enable);
    void Disconnect();
    void QuitChat();
    std::string SendMessage(const std::string& to, MsgType messageType,
                            const std::shared_ptr<PayloadValueBase>& payloadValue,
                            const std::optional<std::string>& meta,
                            const std::optional<ChatMessage>& referMsg = std::nullopt,
                            const std::optional<std::string>& msgSubType = std::nullopt);
    void EnterMucRoom(const std::string& roomID, const std::optional<std::string>& password);
    void LeaveMucRoom(const std::string& roomID);
    void GetHistoryMessageByTimeStamp(const std::string& with, const Engine::DateTime& timeStamp,
                                      bool afterTimeStamp, int count);
    void GetReferenceMessage(const std::string& ownId, const std::string& with, const std::string& dbid,
                             int offset, int count);
    void GetStickyAnnouncementMessage(const std::string& with);
    void GetStrangerSwitch();
    void SetStrangerSwitch(bool isOn);
    SessionMap GetSessionList();
    SessionMap GetPrivateSessionList();
    SessionMap GetGroupSessionList();
    // An absent array deletes nothing and asks the server nothing.
    void DeleteSession(const std::optional<std::vector<std::string>>& sessionIDs);
    void GetBlackList();
    void SetBlackList(const std::string& clientID, const std::vector<std::string>& characterIDList);
    static void EnterRoom(const std::string& roomId, const std::optional<std::string>& password);
    static void LeaveRoom(const std::string& roomId);

    Engine::Task<Reply<UserIds>> GetBlackedUsersAsync();
    Engine::Task<Reply<UserIds>> AddBlackUsersAsync(UserIds users);
    Engine::Task<Reply<UserIds>> DeleteBlackUsersAsync(UserIds users);
    Engine::Task<Reply<std::optional<std::string>>> CleanBlackUsersAsync();
    Engine::Task<Reply<UserIds>> GetFriendsAsync();
    Engine::Task<Reply<UserIds>> AddFriendsAsync(UserIds users);
    Engine::Task<Reply<UserIds>> DeleteFriendsAsync(UserIds users);
    Engine::Task<Reply<std::optional<std::string>>> CleanFriendsAsync();
    Engine::Task<Reply<ChatSessions>> GetSessionsListAsync();
    Engine::Task<Reply<UserIds>> DeleteSessionAsync(UserIds users);

    // ---- factories (no service check) ----
    static ChatMessage CreateChatMessage(const std::string& messageID, const std::string& from,
                                         const std::string& to, const std::shared_ptr<Payload>& payload,
                                         MsgType messageType, int64_t timeStamp,
                                         const std::optional<std::string>& historyId,
                                         const std::optional<std::string>& tid,
                                         const std::shared_ptr<Payload>& referPayload);
    static std::shared_ptr<Payload> CreatePayload(const std::shared_ptr<PayloadValueBase>& payloadValue,
                                                  const std::optional<std::string>& meta);
    static std::shared_ptr<TextPayloadVal> CreateTextPayloadValue(
        const std::optional<std::string>& content, const std::optional<TextMap>& contentTranslated);
    static std::shared_ptr<TextPayloadVal> CreateTextPayloadValue(
        const std::optional<std::string>& content, const std::optional<std::string>& sourceLanguage,
        const std::optional<TextMap>& contentTranslated);
    static std::shared_ptr<ImagePayloadVal> CreateImagePayloadValue(
        const std::optional<std::string>& mediaUrl, const std::optional<std::string>& title,
        const std::optional<TextMap>& titleTranslated);
    static std::shared_ptr<AudioPayloadVal> CreateAudioPayloadValue(
        const std::optional<std::string>& mediaUrl, const std::optional<TextMap>& mediaUrlTranslated,
        const std::optional<std::string>& content, const std::optional<TextMap>& contentTranslated);
    static std::shared_ptr<VideoPayloadVal> CreateVideoPayloadValue(
        const std::optional<std::string>& mediaUrl);
    static std::shared_ptr<UserDefinedPayloadVal> CreateUserDefinedPayloadValue(
        const std::optional<std::string>& data, const std::shared_ptr<NeedFilterContent>& needFilterContent);

    // The chat domain that names users and rooms: the SDK setting "chat_domain".
    static std::string ChatDomain();
    // Forgets what the constructors set up (tests).
    static void ResetForTests();
};

}  // namespace Zel::Chat

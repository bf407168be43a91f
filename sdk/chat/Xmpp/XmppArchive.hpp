#pragma once
// The query half of the XMPP chat transport: archived history, reply chains, sticky
// notices, the stranger switch, the blacklist kept as the privacy list "mutelist", and the
// server-side blacklist and contact lists. Installed into the transport as its parts.
//
// History, reply, sticky and switch queries are sent without waiting: their answers come
// back through the transport's stanza-callback table. The privacy and custom-list
// exchanges await the answering iq of their fixed id; its text is parsed on the main
// thread before the awaiting code resumes.
//
// Main thread only, like the transport's tables.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/chat/PrivateChatHistory.hpp"
#include "sdk/chat/Xmpp/XmppExtensions.hpp"
#include "sdk/chat/Xmpp/XmppTransport.hpp"

namespace Zel::Chat {

class XmppArchive final : public XmppParts, public std::enable_shared_from_this<XmppArchive> {
public:
    static constexpr const char* MuteList = "mutelist";
    static constexpr const char* NoBlackListOrServerError = "无黑名单或服务器错误";
    static constexpr const char* ActivatedBlackList = "激活黑名单成功";
    static constexpr const char* NoBlackList = "无黑名单";
    static constexpr const char* BlackListSet = "设置黑名单成功";
    static constexpr const char* BlackListSetFailed = "设置黑名单失败";
    static constexpr const char* UserListEmpty = "User id list empty.";
    static constexpr const char* NotLoginChatSdk = "NOT login chat sdk?";
    static constexpr const char* IqInvalid = "Xmpp iq invalid.";
    static constexpr const char* UnknownError = "Unknown error.";

    explicit XmppArchive(XmppTransport& transport) : m_transport(transport) {}

    // ---- receiving ----
    bool IsHistoryMessage(const Xmpp::Message& message) override;
    bool IsReplyMessageList(const Xmpp::Message& message) override;
    bool IsStickyAnnouncementMsg(const Xmpp::Message& message) override;
    bool IsPrivateHistoryMessage(const Xmpp::Message& message) override;
    void OnReceiveHistoryMessage(const Xmpp::Message& message, ChatMessage& chatMessage,
                                 bool& valid) override;
    void OnReceiveReplyMessageList(const Xmpp::Message& message, ChatMessage& chatMessage,
                                   bool& valid) override;
    void OnReceiveStickyAnnouncementMessage(const Xmpp::Message& message) override;
    void OnGetStickyAnnouncementOver(const std::string& with) override;

    // ---- after each connect ----
    void GetBlackListAsync() override;
    // The server's side of the session list and of the private history.
    void UploadLocalPrivateSessions() override;
    void GetPrivateSessionListFromServer() override;
    void SyncChatHistoryFormServer() override;
    void DeleteSessionFromServer(const std::vector<std::string>& sessionIDs) override;
    Engine::Task<Reply<ChatSessions>> GetSessionsListAsync() override;
    Engine::Task<Reply<UserIds>> DeleteSessionAsync(UserIds users) override;
    // Private entries take the newest stored private message; the changed keys.
    std::vector<std::string> SessionListQueryLastMessage();

    // ---- queries ----
    void GetHistoryMessage(const std::string& with, const Engine::DateTime& timeStamp, bool afterTimeStamp,
                           int count) override;
    // The variant by message id (nothing in the SDK calls it).
    void GetHistoryMessage(const std::string& with, const std::string& messageID, bool afterThisMessage,
                           int count);
    void GetReferenceMessage(const std::string& ownId, const std::string& with, const std::string& dbid,
                             int offset, int count) override;
    void GetStickyAnnouncementMessage(const std::string& with) override;
    void GetStrangerSwitch() override;
    void SetStrangerSwitch(bool isOn) override;
    void GetBlackListItem() override;
    void AddBlacklist(const std::string& clientID, const std::vector<std::string>& characterIDList) override;
    void ActiveBlackList();
    Engine::Task<Reply<UserIds>> GetBlackedUsersAsync() override;
    Engine::Task<Reply<UserIds>> AddBlackUsersAsync(UserIds users) override;
    Engine::Task<Reply<UserIds>> DeleteBlackUsersAsync(UserIds users) override;
    Engine::Task<Reply<std::optional<std::string>>> CleanBlackUsersAsync() override;
    Engine::Task<Reply<UserIds>> GetFriendsAsync() override;
    Engine::Task<Reply<UserIds>> AddFriendsAsync(UserIds users) override;
    Engine::Task<Reply<UserIds>> DeleteFriendsAsync(UserIds users) override;
    Engine::Task<Reply<std::optional<std::string>>> CleanFriendsAsync() override;

    // ---- supporting operations ----
    // The text of every child element of the `tag` child in `xmlns`, blank texts skipped;
    // absent without the iq or without that child.
    static std::optional<std::vector<std::string>> ParseUserIdListFromResult(
        const Xmpp::Iq* iq, const std::string& xmlns, const std::string& tag = "result");
    // (message, user ids) of a list error element.
    static std::pair<std::string, std::optional<std::vector<std::string>>> ParseErrorResult(
        const Xmpp::XmppElement* errorElement);
    std::shared_ptr<Xmpp::PrivacyItem> CreatDefaultItem() const;
    std::shared_ptr<Xmpp::PrivacyItem> CreatItem(const std::string& jid, int order = 1) const;
    std::shared_ptr<Xmpp::PrivacyItem> CreatItem(const std::string& clientID,
                                                 const std::string& characterID) const;
    // The character ids of the items of order "1" of a privacy list.
    static std::vector<std::string> ReadBlackListIds(const Xmpp::PrivacyList& list);

    void RecordHistoryMessage(const std::string& queryID, const ChatMessage& message);
    void RecordReplyMessageList(const std::string& queryID, const ChatMessage& message);
    void RecordStickyAnnouncementMessageList(const StickyAnnounceMsg& notice);
    void OnGetHistoryMessageOver(const std::shared_ptr<Xmpp::Iq>& iq, const std::string& queryID,
                                 const std::string& with);
    void OnGetReferenceMessageOver(const std::shared_ptr<Xmpp::Iq>& iq, const std::string& queryID,
                                   const std::string& with);

    bool IsActiveBlackList() const { return _isActiveBlackList; }
    const std::vector<std::string>& CurrentCharacterList() const { return _currentCharacterList; }

    // Reads one archive or reply item; false when it is invalid (also the WebSocket
    // transport's XML-text mode).
    static bool ReadArchivedItem(const Xmpp::Message& wrapper, const std::optional<std::string>& itemId,
                                 const std::shared_ptr<Xmpp::Forwarded>& forwarded, bool uploadNullPayload,
                                 ChatMessage& chatMessage);
    // The rows of a private-history page (document order).
    static std::vector<PrivateChatHistory::Row> PrivateHistoryRows(const Xmpp::PrivateHistoryResult& result);
    // A sticky-notice result into `notices` (emptied first; left empty for a removed or
    // unreadable notice).
    static void ReadStickyNotice(const Xmpp::Message& message, std::vector<StickyAnnounceMsg>& notices);

private:
    // Sends an iq and resumes with the answer of the same id parsed on the main thread
    // (nullptr when none comes); fails when there is no client.
    Engine::Task<std::shared_ptr<Xmpp::Iq>> AwaitIq(std::shared_ptr<Xmpp::Iq> iq);
    std::shared_ptr<Xmpp::Iq> PrivacyIq(Xmpp::IqType type, const std::string& id) const;
    Engine::Task<void> ReadAllLists();
    Engine::Task<void> ReadListItems();
    Engine::Task<void> ReplaceList(std::shared_ptr<Xmpp::PrivacyList> list);
    Engine::Task<void> Activate();
    Engine::Task<Reply<UserIds>> ReadCustomList(Xmpp::CustomListOp op);
    Engine::Task<Reply<UserIds>> ChangeCustomList(Xmpp::CustomListOp op, UserIds users);
    Engine::Task<Reply<std::optional<std::string>>> ClearCustomList(Xmpp::CustomListOp op);
    // Registers the answer of a history query: (stanza id, query id).
    std::pair<std::string, std::string> RegisterHistoryQuery(const std::string& with);
    Engine::Task<void> UploadSessionsAsync(std::vector<std::string> keys);
    std::string OwnBare() const;
    std::string UserAddress(const std::string& clientID, const std::string& characterID) const;

    XmppTransport& m_transport;
    bool _isActiveBlackList = false;
    std::vector<std::string> _currentCharacterList;
};

}  // namespace Zel::Chat

#pragma once
// The local private-chat history of a chat transport: the character's private messages in
// the SDK's object database (one row per message, keyed by the back end's dbid), filled by
// a page-by-page synchronisation after each login and by every private message received.
// Once a synchronisation has reached its last page, private history is served from here.
// Everything is gated by the switch "enable_sync_private_history" but the clearing.
//
// Main thread for every call. Row writes run on one background worker and report back
// through the SDK's main-thread queue. A database file that cannot be opened (damaged) is
// deleted and started afresh: it only mirrors the server, and the next login refills it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Text/DateTime.hpp"
#include "sdk/chat/ChatMessage.hpp"
#include "sdk/chat/ChatWorker.hpp"
#include "sdk/core/Realm/Realm.hpp"

namespace Zel::Chat {

class PrivateChatHistory {
public:
    using Row = ChatMessageDataBaseModel;

    static bool Enabled();

    bool _IsSyncPrivateHistoryOver = false;
    int32_t _SyncPrivateHistoryCount = 20;
    std::vector<Row> _NeedSavePrivateHistory;

    ~PrivateChatHistory();

    // A live private message with its body and reference texts as received.
    void RecordPrivateMessage(const ChatMessage& message, const std::optional<std::string>& body,
                              const std::optional<std::string>& referMessage);
    // Insert only, in one transaction; a refused row is logged. The completion runs on the
    // main thread.
    void AddPrivateChatToDB(std::vector<Row> rows, std::function<void()> completion);
    // A synchronisation page: its rows and the resume mark (its newest row) in one
    // transaction, so that a kill leaves whole pages only.
    void AddSyncPage(std::vector<Row> rows, std::function<void()> completion);
    // Where the next page starts: the mark of the last whole page, else the dbid of the
    // newest stored row by time, "0" when there is none.
    std::string SyncStart();
    // The end of a page: the next page, or the end of the synchronisation (held messages
    // stored, the state set, `onFinished` run).
    void OnPageStored(bool finished, const std::function<void()>& requestNextPage,
                      const std::function<void()>& onFinished);

    std::vector<Row> GetPrivateMessageWithTimeDesc();
    std::vector<Row> GetPrivateMessage(const std::string& userId, const Engine::DateTime& time,
                                       bool isBefore);
    void GetPrivateChatHistoryFormDB(const std::string& userId, const Engine::DateTime& time, int count,
                                     const std::function<void(const std::vector<ChatMessage>&)>& callback,
                                     bool isBefore);
    // A private partner's history once synchronised (and the switch on): one local page,
    // reported with OnHistoryMessage through the main-thread queue. False: ask the server.
    bool ServeHistoryLocally(const std::string& with, const Engine::DateTime& timeStamp, bool afterTimeStamp,
                             int count);
    // The newest message with the partner at or before now (absent: none).
    std::optional<ChatMessage> NewestMessage(const std::string& partner);
    void DeleteExpiredMessagesAsync();
    // Deletes the database and forgets the synchronisation (not gated by the switch).
    void DeleteDatabase();

    // Rows from a synchronisation page.
    static Row RowFromContent(const WsChatMessageContent& content);
    // Blocks until queued writes are done (tests).
    void Flush();
    // Runs on the writing thread after each row written (tests: a kill at a chosen row).
    static void SetAfterRowForTests(std::function<void()> hook);

private:
    void AddRows(std::vector<Row> rows, std::function<void()> completion, bool page);
    std::shared_ptr<Realm> Database();
    // Work queued on the main thread runs only while this object lives (both main thread).
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    ChatWorker m_worker;
};

}  // namespace Zel::Chat

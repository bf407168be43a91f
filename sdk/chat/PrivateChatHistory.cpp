/*
 * Keeps a local copy of private messages in the user's database and answers history requests from
 * it. Pages fetched from the server arrive through AddSyncPage, which also stores where to resume;
 * live messages arrive through RecordPrivateMessage and are held in memory until OnPageStored
 * reports the end of synchronisation. Only then does ServeHistoryLocally answer from the database.
 * Writes start on the main thread, where the database is opened, and run on m_worker; completions
 * return to the main thread. Most entry points do nothing while the feature switch is off.
 */
#include "sdk/chat/PrivateChatHistory.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/SessionList.hpp"
#include "sdk/chat/WebSocket/WsChatMessage.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Realm/RealmManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"

namespace Zel::Chat {
namespace {

using ZelThreadMgr = Zel::Chat::Utils::ZelThreadMgr;
using Row = ChatMessageDataBaseModel;

// The logger may not exist, in which case the text is dropped.
void Log(const std::string& message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(message);
}
void LogError(const std::string& message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->LogError(message);
}

// Stores absent text as a null column, so that it does not come back as an empty string.
RealmValue OptValue(const std::optional<std::string>& text) {
    if (!text) return std::monostate{};
    return *text;
}
// Gives nothing for a missing column, a null or a value of another type, so callers need one
// fallback for all three.
std::optional<std::string> OptText(const RealmRow& row, const char* column) {
    auto it = row.find(column);
    if (it == row.end()) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::nullopt;
}

// A static inside the function is built on first use, which avoids depending on the order in which
// globals are initialised.
std::function<void()>& AfterRowHook() {
    static std::function<void()> hook;
    return hook;
}

// Where the next synchronisation resumes: the newest row of the last page stored whole,
// written in the page's own transaction.
struct SyncMark {
    // One fixed key, so the table holds a single row that each new page replaces.
    static constexpr const char* Key = "private_history";
    std::string Name = Key;
    std::string Dbid;
    static const RealmObjectSchema& Schema() {
        static const RealmObjectSchema schema{
            "PrivateHistorySyncMark",
            {{"Name", RealmColumnType::Text}, {"Dbid", RealmColumnType::Text}},
            "Name"};
        return schema;
    }
    RealmRow ToRow() const { return {{"Name", Name}, {"Dbid", Dbid}}; }
    static SyncMark FromRow(const RealmRow& row) {
        SyncMark mark;
        mark.Name = OptText(row, "Name").value_or("");
        mark.Dbid = OptText(row, "Dbid").value_or("");
        return mark;
    }
};

// Rows with equal times keep the order the database gave them. Times 10, 30, 20 become 30, 20, 10.
void SortNewestFirst(std::vector<Row>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.TimeStamp > b.TimeStamp; });
}

}  // namespace

const RealmObjectSchema& ChatMessageDataBaseModel::Schema() {
    static const RealmObjectSchema schema{"ChatMessageDataBaseModel",
                                          {{"Dbid", RealmColumnType::Text},
                                           {"Tid", RealmColumnType::Text},
                                           {"TimeStamp", RealmColumnType::Integer},
                                           {"From", RealmColumnType::Text},
                                           {"To", RealmColumnType::Text},
                                           {"MessageSubType", RealmColumnType::Text},
                                           {"Body", RealmColumnType::Text},
                                           {"ReferMessage", RealmColumnType::Text},
                                           {"MessageType", RealmColumnType::Text}},
                                          "Dbid"};
    // Built once and then shared. The column names here, in ToRow and in FromRow must match
    // exactly, since rows are maps keyed by name.
    return schema;
}

// Id, time and message type are always stored as values; the optional texts may become nulls.
RealmRow ChatMessageDataBaseModel::ToRow() const {
    return {{"Dbid", Dbid},
            {"Tid", Tid},
            {"TimeStamp", TimeStamp},
            {"From", OptValue(From)},
            {"To", OptValue(To)},
            {"MessageSubType", OptValue(MessageSubType)},
            {"Body", OptValue(Body)},
            {"ReferMessage", OptValue(ReferMessage)},
            {"MessageType", MessageType}};
}

ChatMessageDataBaseModel ChatMessageDataBaseModel::FromRow(const RealmRow& row) {
    Row m;
    m.Dbid = OptText(row, "Dbid").value_or("");
    m.Tid = OptText(row, "Tid").value_or("");
    // A missing or non-integer time leaves the member at its default instead of failing the whole
    // row.
    if (auto it = row.find("TimeStamp"); it != row.end()) {
        if (auto* v = std::get_if<int64_t>(&it->second)) m.TimeStamp = *v;
    }
    m.From = OptText(row, "From");
    m.To = OptText(row, "To");
    m.MessageSubType = OptText(row, "MessageSubType");
    m.Body = OptText(row, "Body");
    m.ReferMessage = OptText(row, "ReferMessage");
    // A row without a type counts as private, the only type this store writes.
    m.MessageType = OptText(row, "MessageType").value_or("PeerToPeer");
    return m;
}

// Read anew on each call, so a change of the switch takes effect at the next operation. It counts
// as off unless set.
bool PrivateChatHistory::Enabled() {
    return ZelSwitch::GetSwitch(ZelSwitch::Key_PrivateChatHistorySync, false);
}

// Queued writes are finished before the members go away. Jobs still waiting on the main thread are
// covered separately: they check m_alive and give up.
PrivateChatHistory::~PrivateChatHistory() { m_worker.Drain(); }

void PrivateChatHistory::Flush() { m_worker.Drain(); }

// The hook runs after each row within the transaction; passing an empty function removes it.
void PrivateChatHistory::SetAfterRowForTests(std::function<void()> hook) { AfterRowHook() = std::move(hook); }

std::shared_ptr<Realm> PrivateChatHistory::Database() {
    auto& store = RealmManager::Instance();
    // Registered at first use; a database opened before that lacks the table: reopen.
    if (!RealmSchema::IsRegistered(Row::Schema().name) ||
        !RealmSchema::IsRegistered(SyncMark::Schema().name)) {
        RealmSchema::Register<Row>();
        RealmSchema::Register<SyncMark>();
        // The next GetRealmInstance then opens the file with both tables known. Realms opened
        // earlier must not be used past this point.
        store.CloseAllRealms();
    }
    auto realm = store.GetRealmInstance();
    const auto userId = store.UserId();
    if (!realm && userId) {
        std::error_code ec;
        // Only an existing file that fails to open is deleted; with no file there is nothing to
        // replace. The error_code form does not throw, and an error counts as not existing, so the
        // file is kept.
        if (std::filesystem::exists(store.DatabasePath(*userId), ec)) {
            LogError("The local chat history cannot be opened; it starts afresh.");
            // The resume mark lives in the same file and goes with it, so the next synchronisation
            // starts from the beginning and can fetch the lost rows again.
            store.DeleteRealmInstance();
            realm = store.GetRealmInstance();
        }
    }
    // The history holds message text: the database is the user's own (its journal files take
    // the database's mode).
    if (realm && userId) {
        const std::string path = store.DatabasePath(*userId);
        struct stat st {};
        // 077 selects the group and other bits: mode 0644 leaves 044 and is reset to 0600, while
        // 0600 leaves 0 and is untouched.
        if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(path.c_str(), 0600);
    }
    return realm;
}

Row PrivateChatHistory::RowFromContent(const WsChatMessageContent& content) {
    Row row;
    // Ids are numbers on this path but text in the table, where Dbid is the key.
    row.Dbid = std::to_string(content.Dbid);
    row.From = content.SenderJid;
    row.To = content.ReceiveJid;
    // Checked: an outside time far off the calendar throws instead of overflowing.
    row.TimeStamp = Engine::DateTime::UnixEpoch()
                        .AddMilliseconds(static_cast<double>(content.MessagePublishTime))
                        .Ticks();
    row.MessageType = "PeerToPeer";
    row.Body = content.Body;
    row.Tid = std::to_string(content.Tid);
    row.ReferMessage = content.ReferMessage;
    row.MessageSubType = content.MessageSubType;
    return row;
}

void PrivateChatHistory::RecordPrivateMessage(const ChatMessage& message,
                                              const std::optional<std::string>& body,
                                              const std::optional<std::string>& referMessage) {
    // Group messages are never recorded, and nothing is held in memory while the switch is off.
    if (message.messageType != MsgType::PeerToPeer || !Enabled()) return;
    Row row;
    row.Dbid = message.dbid.value_or("");
    row.Tid = message.tid.value_or("");
    row.TimeStamp = message.timeStamp;
    row.From = message.from;
    row.To = message.to;
    row.Body = body;
    row.ReferMessage = referMessage;
    row.MessageSubType = message.messageSubType;
    row.MessageType = "PeerToPeer";
    // Before synchronisation ends the row must wait. With no mark stored yet, SyncStart falls back
    // to the newest row, so a live message saved early would become the resume point and the older
    // messages not yet fetched would be skipped.
    if (_IsSyncPrivateHistoryOver) {
        AddPrivateChatToDB({row}, nullptr);
    } else {
        _NeedSavePrivateHistory.push_back(row);
    }
}

// For rows that must not move the resume mark: live messages are newer than pages still to come.
void PrivateChatHistory::AddPrivateChatToDB(std::vector<Row> rows, std::function<void()> completion) {
    AddRows(std::move(rows), std::move(completion), false);
}

// For a page from the server: the mark moves to the newest row of the page in the same
// transaction.
void PrivateChatHistory::AddSyncPage(std::vector<Row> rows, std::function<void()> completion) {
    AddRows(std::move(rows), std::move(completion), true);
}

void PrivateChatHistory::AddRows(std::vector<Row> rows, std::function<void()> completion, bool page) {
    if (!Enabled()) return;
    // Also protects the page branch below, which reads the newest row and needs at least one.
    if (rows.empty()) {
        Log("AddPrivateChatToDB error,messages is empty");
        if (completion) completion();
        return;
    }
    try {
        // The lambda is mutable so that the rows can be moved on to the worker instead of copied.
        ZelThreadMgr::RunInMainThread(
            [this, alive = std::weak_ptr<int>(m_alive), rows = std::move(rows), completion, page]() mutable {
                // The job may run after this object is destroyed; the weak pointer shows that
                // before any member is touched.
                if (alive.expired()) return;
                std::shared_ptr<Realm> realm = Database();
                // The worker job captures the realm and the rows but not this object.
                m_worker.Post([realm, rows = std::move(rows), completion, page] {
                    // One transaction: a page is stored whole with its resume mark, or not at all.
                    auto insertAll = [&] {
                        for (const Row& row : rows) {
                            // Caught per row, so one row that cannot be inserted is logged and the
                            // loop goes on to the next.
                            try {
                                realm->Insert(Row::Schema(), row.ToRow());
                            } catch (const std::exception& e) {
                                Log(std::string("Failed to add message: ") + e.what());
                            }
                            // Outside the inner try: an exception from the hook leaves insertAll
                            // and reaches the outer handler, unlike a failed insert.
                            if (AfterRowHook()) AfterRowHook()();
                        }
                        if (!page) return;
                        // The newest by time, not the last in the list: for ids 41, 42, 43 with
                        // times 100, 300, 200 the mark becomes 42.
                        const auto newest = std::max_element(
                            rows.begin(), rows.end(),
                            [](const Row& a, const Row& b) { return a.TimeStamp < b.TimeStamp; });
                        SyncMark mark;
                        mark.Dbid = newest->Dbid;
                        // Replace rather than Insert, because the row with this key exists from
                        // the second page on.
                        realm->Replace(SyncMark::Schema(), mark.ToRow());
                    };
                    try {
                        // A null realm is turned into the same logged failure as a write error, so
                        // the completion below still runs.
                        if (!realm) throw std::runtime_error("no database");
                        realm->Write(insertAll);
                    } catch (const std::exception& e) {
                        Log(std::string("Failed to add message: ") + e.what());
                    }
                    // Runs after a failed write as well, so it tells that the attempt is over, not
                    // that the rows are stored.
                    if (completion) ZelThreadMgr::RunInMainThread(completion);
                });
            });
    } catch (const std::exception& e) {
        Log(std::string("AddPrivateChatToDB error:") + e.what());
        if (completion) completion();
    }
}

// Loads and sorts the whole table, so its cost grows with the history; SyncStart needs it only
// when no mark is found.
std::vector<Row> PrivateChatHistory::GetPrivateMessageWithTimeDesc() {
    auto realm = Database();
    if (!realm) throw std::runtime_error("no database");
    std::vector<Row> rows;
    for (const auto& r : realm->All(Row::Schema())) rows.push_back(Row::FromRow(r));
    SortNewestFirst(rows);
    return rows;
}

// Gives the id after which to ask the server, trying the mark, then the newest row, then "0".
// After the page in the example above it returns "42".
std::string PrivateChatHistory::SyncStart() {
    try {
        auto realm = Database();
        if (realm) {
            if (auto mark = realm->Find(SyncMark::Schema(), SyncMark::Key)) {
                const std::string dbid = SyncMark::FromRow(*mark).Dbid;
                if (!dbid.empty()) return dbid;
            }
        }
        // A database written before the mark existed: the newest row.
        const auto rows = GetPrivateMessageWithTimeDesc();
        if (!rows.empty()) return rows.front().Dbid;
    } catch (const std::exception&) {
    }
    // Reached with an empty table, and also after an exception such as having no database:
    // synchronisation then starts from the beginning.
    return "0";
}

// Called once a page has been handled. It either asks for the next page or closes the
// synchronisation and releases the live messages held meanwhile.
void PrivateChatHistory::OnPageStored(bool finished, const std::function<void()>& requestNextPage,
                                      const std::function<void()>& onFinished) {
    if (!finished) {
        ZelThreadMgr::RunInMainThread(requestNextPage);
        return;
    }
    Log("SyncChatHistoryFormServer end.");
    std::vector<Row> held = std::move(_NeedSavePrivateHistory);
    // A moved-from vector has unspecified content, so it is cleared explicitly before reuse.
    _NeedSavePrivateHistory.clear();
    AddPrivateChatToDB(std::move(held), nullptr);
    // From here on RecordPrivateMessage writes directly and ServeHistoryLocally may answer.
    _IsSyncPrivateHistoryOver = true;
    if (onFinished) onFinished();
}

// Returns all messages exchanged with one user up to or from a time, newest first. The time limit
// is applied by the database, the user filter here. Throws when there is no database.
std::vector<Row> PrivateChatHistory::GetPrivateMessage(const std::string& userId,
                                                       const Engine::DateTime& time, bool isBefore) {
    auto realm = Database();
    if (!realm) throw std::runtime_error("no database");
    std::vector<Row> rows;
    // Both comparisons include the limit, so a message exactly at the given time is found in
    // either direction.
    for (const auto& r : realm->Where(Row::Schema(), "TimeStamp",
                                      isBefore ? Realm::Op::LessOrEqual : Realm::Op::GreaterOrEqual,
                                      RealmValue(time.Ticks()))) {
        Row row = Row::FromRow(r);
        // The user may be sender or receiver. An absent address never equals a string, so such a
        // side does not match.
        if (row.To == userId || row.From == userId) rows.push_back(std::move(row));
    }
    SortNewestFirst(rows);
    return rows;
}

void PrivateChatHistory::GetPrivateChatHistoryFormDB(
    const std::string& userId, const Engine::DateTime& time, int count,
    const std::function<void(const std::vector<ChatMessage>&)>& callback, bool isBefore) {
    if (!Enabled()) return;
    std::vector<ChatMessage> messages;
    try {
        // A count of 0 or -5 becomes 1. Without the lower bound a negative count would turn into a
        // huge unsigned number and lift the limit.
        const size_t limit = static_cast<size_t>(std::max(count, 1));
        const auto rows = GetPrivateMessage(userId, time, isBefore);
        for (size_t i = 0; i < rows.size() && i < limit; ++i) {
            ChatMessage message = ChatMessage::CreateChatMessage(rows[i]);
            // Skipped rows still use up the limit, so fewer messages than requested can come back.
            if (!message.dbid || message.dbid->empty()) continue;
            // Inserting at the front reverses the order: rows at 30, 20, 10 with a count of 2 give
            // messages at 20, 30, oldest first.
            messages.insert(messages.begin(), std::move(message));
        }
    } catch (const std::exception& e) {
        Log(std::string("GetPrivateChatHistoryFormDB failed.Exception: ") + e.what());
        // Drops what was converted before the exception, so the callback gets an empty list and
        // never a partial one.
        messages.clear();
    }
    if (callback) callback(messages);
}

// True means the answer will come through OnHistoryMessage; false means nothing was started and
// the caller has to get the history another way.
bool PrivateChatHistory::ServeHistoryLocally(const std::string& with, const Engine::DateTime& timeStamp,
                                             bool afterTimeStamp, int count) {
    if (SessionList::ConvertSessionType(with) != MsgType::PeerToPeer || !_IsSyncPrivateHistoryOver ||
        !Enabled())
        return false;
    Log("GetHistoryMessage from local db.");
    GetPrivateChatHistoryFormDB(
        with, timeStamp, count,
        [with](const std::vector<ChatMessage>& messages) {
            // The handler is called through the main thread queue; the partner and messages are
            // captured by value because this call's own variables may be gone by then.
            ZelThreadMgr::RunInMainThread([with, messages] {
                GlobalValues::chatClientHandler()->OnHistoryMessage(with, messages, true, "");
            });
        },
        !afterTimeStamp);
    // The lookup works with "before", so the caller's "after" flag is negated above.
    return true;
}

// Unlike the callback lookup, this lets an exception, such as having no database, reach the
// caller.
std::optional<ChatMessage> PrivateChatHistory::NewestMessage(const std::string& partner) {
    // The upper limit is the current time, so a row stamped in the future is not picked.
    const auto rows = GetPrivateMessage(partner, Zel::Utils::SdkClock::UtcNow(), true);
    if (rows.empty()) return std::nullopt;
    return ChatMessage::CreateChatMessage(rows.front());
}

void PrivateChatHistory::DeleteExpiredMessagesAsync() {
    if (!Enabled()) return;
    ZelThreadMgr::RunInMainThread([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.expired()) return;
        std::shared_ptr<Realm> realm = Database();
        // Three calendar months, not a fixed number of days: on 15 June the limit is 15 March at
        // the same time of day.
        const int64_t limit = Zel::Utils::SdkClock::UtcNow().AddMonths(-3).Ticks();
        m_worker.Post([realm, limit] {
            if (!realm) return;
            try {
                int removed = 0;
                realm->Write([&] {
                    for (const auto& r :
                         realm->Where(Row::Schema(), "TimeStamp", Realm::Op::Less, RealmValue(limit))) {
                        // Strictly older rows are removed, so one exactly at the limit stays. Only
                        // removals that succeed are counted.
                        if (realm->Remove(Row::Schema(), Row::FromRow(r).Dbid)) ++removed;
                    }
                });
                Log("Deleted " + std::to_string(removed) + " expired messages.");
            } catch (const std::exception& e) {
                Log(std::string("Deleting expired messages failed: ") + e.what());
            }
        });
    });
}

void PrivateChatHistory::DeleteDatabase() {
    m_worker.Drain();  // a write still queued would land in the deleted file
    RealmManager::Instance().DeleteRealmInstance();
    // Live messages are held again and history is no longer served locally until another
    // synchronisation has finished.
    _IsSyncPrivateHistoryOver = false;
}

}  // namespace Zel::Chat

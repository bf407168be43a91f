#pragma once
// The private session list of a chat transport: one entry per conversation (a partner or
// a room) by its session key, the bare chat address, holding the latest message seen.
// The list is mirrored into "<savePath>/sessionList_<user>": one line per change (key,
// entry JSON and delete flag, each escaped so that no tab or line feed appears), read and
// merged back at the next start and then rewritten whole, atomically. A damaged line is
// skipped; a torn last line from a crash never swallows the next one.
//
// Threads: the game, the transports and server answers use it on the main thread; the
// start-up read and every file write run on one background worker, in order. One mutex
// guards the entries, so the worker's merge never meets an update half done. Handler
// callbacks run outside that lock.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/chat/ChatImplement.hpp"
#include "sdk/chat/ChatMessage.hpp"
#include "sdk/chat/ChatWorker.hpp"

namespace Zel::Chat {

class SessionList {
public:
    static constexpr const char* sessionFileName = "sessionList";
    static constexpr char invalidFileNameChars[3] = {'|', '@', '/'};
    static constexpr const char* InitSucceeded = "初始化成功";
    static constexpr const char* WriteBackFailed = "write back session list fail! exception:";

    struct Parsed {
        std::string key;
        std::shared_ptr<SessionInfo> info;
        bool deleted = false;
    };

    // `afterRewrite` runs (on the worker) once a start-up read was merged and written back.
    explicit SessionList(std::function<void()> afterRewrite = {});
    ~SessionList();

    void SetSavePath(const std::string& path);
    const std::string& SavePath() const { return savePath; }
    std::string SessionFilePath() const;

    void InitSessionList(const std::string& userName);
    bool HasList() const;
    void SetSessionCacheEnable(bool enable);
    bool SessionCacheEnable() const;

    SessionMap GetSessionList() const;
    std::optional<SessionMap> GetSessionList(MsgType msgType) const;
    bool HasSession(const std::string& key) const;
    // ownAddress: the login's own bare address (the partner is the other side).
    void UpdateSessionList(const ChatMessage& message, const std::string& ownAddress);
    void UpdateSessionList(const std::string& key);
    // Removes the entries locally; the caller asks the server. True when one was removed.
    bool RemoveSessions(const std::vector<std::string>& keys);
    // Partners the server listed: entries without a latest message, not written to the file.
    void AddServerSessions(const std::vector<std::string>& keys);
    // Keys of the private entries, in the list's order.
    std::vector<std::string> PrivateKeys() const;
    // For each private entry: the newest message the lookup gives (absent: none); an entry
    // whose dbid differs takes it. Answers the changed keys; nothing is written.
    std::vector<std::string> RefreshLatestMessages(
        const std::function<std::optional<ChatMessage>(const std::string& key)>& newest);

    static MsgType ConvertSessionType(const std::optional<std::string>& key);
    static std::string BareAddress(const std::string& address);

    // ---- the file form ----
    static std::string ConvertStringToValidFileName(const std::string& text);
    static std::string Escape(std::string_view text);
    static std::string Unescape(std::string_view text);
    static std::string SerializeSessionInfo(const std::string& key, const std::shared_ptr<SessionInfo>& info,
                                            bool deleteFlag);
    static std::optional<Parsed> DeserializeSessionInfo(const std::string& line);

    // Blocks until queued file work is done (tests, shutdown).
    void Flush();

private:
    void SyncListToFile(const std::string& line);
    void UpdateSession(const std::string& path);  // worker: read, merge, rewrite
    void WriteEntry(const std::string& key);

    mutable std::mutex m_mutex;  // everything below but the worker
    std::shared_ptr<SessionMap> sessionList;
    std::string savePath;
    std::string sessionFilePath;
    bool sessionCacheEnable = true;
    std::function<void()> m_afterRewrite;
    ChatWorker m_worker;  // last: joined before the state above goes away
};

}  // namespace Zel::Chat

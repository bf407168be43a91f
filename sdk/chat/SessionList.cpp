#include "sdk/chat/SessionList.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/File/AtomicFile.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Text/Hex.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Chat {
namespace {

namespace fs = std::filesystem;

void Log(const std::string& message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(message);
}
void LogError(const std::string& message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->LogError(message);
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

const char* BoolText(bool v) { return v ? "True" : "False"; }

IChatClientHandler& Handler() { return *GlobalValues::chatClientHandler(); }

bool WriteSessionLines() { return !ZelSwitch::GetSwitch("disable_write_sessionList", false); }

// Appends one line, first ending a torn last line so the two never merge into one.
void AppendLine(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    std::string out;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, size - 1) == 1 && last != '\n') out.push_back('\n');
    }
    out += line;
    out.push_back('\n');
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string error = std::strerror(errno);
            ::close(fd);
            throw std::runtime_error("cannot write " + path + ": " + error);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::fdatasync(fd);
    ::close(fd);
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

SessionList::SessionList(std::function<void()> afterRewrite) : m_afterRewrite(std::move(afterRewrite)) {}

SessionList::~SessionList() { m_worker.Drain(); }

void SessionList::Flush() { m_worker.Drain(); }

void SessionList::SetSavePath(const std::string& path) {
    std::lock_guard lock(m_mutex);
    savePath = path;
}

std::string SessionList::SessionFilePath() const {
    std::lock_guard lock(m_mutex);
    return sessionFilePath;
}

bool SessionList::HasList() const {
    std::lock_guard lock(m_mutex);
    return sessionList != nullptr;
}

void SessionList::SetSessionCacheEnable(bool enable) {
    std::lock_guard lock(m_mutex);
    sessionCacheEnable = enable;
}

bool SessionList::SessionCacheEnable() const {
    std::lock_guard lock(m_mutex);
    return sessionCacheEnable;
}

// ---- file form ----

std::string SessionList::ConvertStringToValidFileName(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        for (char bad : invalidFileNameChars) {
            if (c == bad) c = '_';
        }
    }
    return out;
}

std::string SessionList::Escape(std::string_view text) {
    return Engine::Hex::PercentEncode(text, Engine::Hex::kSdkQueryValue);
}

std::string SessionList::Unescape(std::string_view text) {
    return *Engine::Hex::PercentDecode(text, true, Engine::Hex::BadEscape::Lenient);
}

std::string SessionList::SerializeSessionInfo(const std::string& key,
                                              const std::shared_ptr<SessionInfo>& info, bool deleteFlag) {
    return Escape(key) + "\t" + Escape(info ? info->ToJson() : "null") + "\t" + Escape(BoolText(deleteFlag));
}

std::optional<SessionList::Parsed> SessionList::DeserializeSessionInfo(const std::string& line) {
    std::vector<std::string_view> parts;
    std::string_view rest = line;
    while (parts.size() < 2) {
        const size_t tab = rest.find('\t');
        if (tab == std::string_view::npos) break;
        parts.push_back(rest.substr(0, tab));
        rest.remove_prefix(tab + 1);
    }
    parts.push_back(rest);
    if (parts.size() < 3) return std::nullopt;
    try {
        Parsed parsed;
        parsed.key = Unescape(parts[0]);
        const ChatJson::Json json = ChatJson::Parse(Unescape(parts[1]));
        if (!json.is_null()) parsed.info = SessionInfo::FromJsonValue(json);
        const std::string flag = Unescape(parts[2]);
        if (strcasecmp(flag.c_str(), "true") == 0) {
            parsed.deleted = true;
        } else if (strcasecmp(flag.c_str(), "false") != 0) {
            throw std::runtime_error("the delete flag \"" + flag + "\" is not a bool");
        }
        return parsed;
    } catch (const std::exception& e) {
        Log(std::string("deserialize sessionInfo fail! exception:") + e.what());
        return std::nullopt;
    }
}

// ---- kinds and keys ----

MsgType SessionList::ConvertSessionType(const std::optional<std::string>& key) {
    if (!key || IsBlank(*key)) return MsgType::Error;
    const std::string domain = SdkSettings::Current().chatDomain;
    if (key->find("@muc." + domain) != std::string::npos) return MsgType::PeerToGroup;
    if (key->find("@" + domain) != std::string::npos) return MsgType::PeerToPeer;
    Log("Fail convert session type while session id type unknown.");
    return MsgType::Invalid;
}

std::string SessionList::BareAddress(const std::string& address) {
    return address.substr(0, address.find('/'));
}

// ---- start-up ----

void SessionList::InitSessionList(const std::string& userName) {
    std::string path;
    bool cache = false;
    {
        std::lock_guard lock(m_mutex);
        Log(std::string("chat=>InitSessionList.") + BoolText(sessionCacheEnable));
        sessionFilePath.clear();
        if (!IsBlank(savePath)) {
            const std::string name =
                std::string(sessionFileName) + "_" + ConvertStringToValidFileName(userName);
            // The user name comes from the server: the file must stay one name in the folder.
            if (Engine::PathSafety::IsSafeComponent(name)) {
                sessionFilePath = savePath + (savePath.ends_with('/') ? "" : "/") + name;
            } else {
                LogError("chat=>InitSessionList: the user name makes no plain file name");
            }
        }
        sessionList = std::make_shared<SessionMap>();
        cache = sessionCacheEnable;
        path = sessionFilePath;
    }
    if (!cache) return;
    std::error_code ec;
    if (!path.empty() && fs::is_regular_file(path, ec)) {
        m_worker.Post([this, path] { UpdateSession(path); });
    }
    Log("chat<=InitSessionList." + path);
}

void SessionList::UpdateSession(const std::string& path) {
    try {
        Log("chat=>UpdateSession");
        try {
            const std::string text = ReadWhole(path);
            // The upload reads the SDK's state: it runs on the main thread.
            ThreadManager::RunInMainThread(
                [text] { Zel::UploadLogUtil::Instance().UploadSessionListCache(text); });
            size_t start = 0;
            while (start <= text.size()) {
                size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                const std::string piece = text.substr(start, end - start);
                start = end + 1;
                auto parsed = DeserializeSessionInfo(piece);
                if (!parsed || IsBlank(parsed->key)) continue;
                std::lock_guard lock(m_mutex);
                if (!sessionList) continue;
                auto& list = *sessionList;
                auto it = list.find(parsed->key);
                if (parsed->info && !parsed->deleted) {
                    if (it == list.end()) {
                        list[parsed->key] = parsed->info;
                    } else if (parsed->info->hasLatestMessage &&
                               (!it->second->hasLatestMessage || parsed->info->latestMessage.timeStamp >=
                                                                     it->second->latestMessage.timeStamp)) {
                        it->second = parsed->info;
                    }
                } else if (parsed->deleted && it != list.end()) {
                    list.erase(it);
                }
            }
        } catch (const std::exception& e) {
            Log(std::string("chat<=UpdateSession error: ") + e.what());
        }
        Log("chat<=UpdateSession");
        std::string content;
        {
            std::lock_guard lock(m_mutex);
            if (sessionList) {
                for (const auto& [key, info] : *sessionList)
                    content += SerializeSessionInfo(key, info, false) + "\n";
            }
        }
        const std::string error = Engine::WriteFileAtomic(path, content);
        if (!error.empty()) throw std::runtime_error(error);
        if (m_afterRewrite) m_afterRewrite();
    } catch (const std::exception& e) {
        const std::string text = std::string(WriteBackFailed) + e.what();
        LogError(text);
        ThreadManager::RunInMainThread([text] { Handler().OnSessionListInit(false, text); });
    }
}

void SessionList::SyncListToFile(const std::string& line) {
    std::string folder, path;
    {
        std::lock_guard lock(m_mutex);
        folder = savePath;
        path = sessionFilePath;
    }
    m_worker.Post([folder, path, line] {
        try {
            if (path.empty()) throw std::runtime_error("no session list file");
            fs::create_directories(folder);
            AppendLine(path, line);
        } catch (const std::exception& e) {
            Log(std::string("chat...SyncListToFile ex:") + e.what());
        }
    });
}

void SessionList::WriteEntry(const std::string& key) {
    std::string line;
    {
        std::lock_guard lock(m_mutex);
        if (!sessionCacheEnable || !sessionList) return;
        auto it = sessionList->find(key);
        if (it == sessionList->end()) return;
        line = SerializeSessionInfo(key, it->second, false);
    }
    if (WriteSessionLines()) SyncListToFile(line);
}

// ---- reading and changing ----

SessionMap SessionList::GetSessionList() const {
    std::lock_guard lock(m_mutex);
    return sessionList ? *sessionList : SessionMap{};
}

std::optional<SessionMap> SessionList::GetSessionList(MsgType msgType) const {
    Log("chat=>GetSessionList msgType:" + MsgTypeName(msgType));
    try {
        SessionMap out;
        std::lock_guard lock(m_mutex);
        if (sessionList) {
            for (const auto& [key, info] : *sessionList) {
                if (info->latestMessage.messageType == msgType || ConvertSessionType(key) == msgType)
                    out[key] = info;
            }
        }
        Log("chat<=GetSessionList count:" + std::to_string(out.size()));
        return out;
    } catch (const std::exception& e) {
        Log(std::string("chat<=GetSessionList ex:") + e.what());
        return std::nullopt;
    }
}

bool SessionList::HasSession(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    return sessionList && sessionList->contains(key);
}

void SessionList::UpdateSessionList(const ChatMessage& message, const std::string& ownAddress) {
    Log("UpdateSessionList...message:" + message.ToString());
    const std::string key = BareAddress(BareAddress(message.from) == ownAddress ? message.to : message.from);
    bool added = false;
    {
        std::lock_guard lock(m_mutex);
        if (!sessionList) return;
        auto it = sessionList->find(key);
        if (it == sessionList->end()) {
            (*sessionList)[key] = SessionInfo::CreateSessionInfo(message, std::nullopt);
            added = true;
        } else if (it->second->hasLatestMessage && it->second->latestMessage.timeStamp >= message.timeStamp) {
            return;
        } else {
            it->second->latestMessage = message;
            it->second->hasLatestMessage = true;
        }
    }
    WriteEntry(key);
    if (added) {
        Handler().OnSessionListUpdate();
    } else {
        Handler().OnSessionUpdate({key});
    }
}

void SessionList::UpdateSessionList(const std::string& key) {
    Log("chat=>UpdateSessionList");
    if (IsBlank(key)) {
        Log("chat=>UpdateSessionList...channelID is null, return");
        return;
    }
    bool added = false;
    {
        std::lock_guard lock(m_mutex);
        if (sessionList && !sessionList->contains(key)) {
            (*sessionList)[key] = SessionInfo::CreateSessionInfo(std::nullopt);
            added = true;
        }
    }
    if (added) {
        WriteEntry(key);
        Handler().OnSessionListUpdate();
    }
    Log("chat<=UpdateSessionList");
}

bool SessionList::RemoveSessions(const std::vector<std::string>& keys) {
    bool removed = false;
    for (const std::string& key : keys) {
        if (IsBlank(key)) continue;
        bool cache = false;
        {
            std::lock_guard lock(m_mutex);
            if (!sessionList || sessionList->erase(key) == 0) continue;
            cache = sessionCacheEnable;
        }
        removed = true;
        if (cache) SyncListToFile(SerializeSessionInfo(key, nullptr, true));
    }
    if (removed) Handler().OnSessionListUpdate();
    return removed;
}

void SessionList::AddServerSessions(const std::vector<std::string>& keys) {
    std::lock_guard lock(m_mutex);
    if (!sessionList) return;
    for (const std::string& key : keys) {
        if (!sessionList->contains(key)) (*sessionList)[key] = SessionInfo::CreateSessionInfo(std::nullopt);
    }
}

std::vector<std::string> SessionList::PrivateKeys() const {
    std::vector<std::string> out;
    std::lock_guard lock(m_mutex);
    if (!sessionList) return out;
    for (const auto& [key, info] : *sessionList) {
        if (IsBlank(key)) continue;
        if (info->latestMessage.messageType == MsgType::PeerToPeer ||
            ConvertSessionType(key) == MsgType::PeerToPeer)
            out.push_back(key);
    }
    return out;
}

std::vector<std::string> SessionList::RefreshLatestMessages(
    const std::function<std::optional<ChatMessage>(const std::string& key)>& newest) {
    std::vector<std::string> changed;
    std::vector<std::pair<std::string, std::shared_ptr<SessionInfo>>> entries;
    {
        std::lock_guard lock(m_mutex);
        if (!sessionList) return changed;
        for (const auto& [key, info] : *sessionList) {
            if (ConvertSessionType(key) == MsgType::PeerToPeer) entries.emplace_back(key, info);
        }
    }
    try {
        for (const auto& [key, info] : entries) {
            const std::optional<ChatMessage> message = newest(key);
            if (!message || message->dbid.empty()) continue;
            std::lock_guard lock(m_mutex);
            if (message->dbid == info->latestMessage.dbid) continue;
            info->latestMessage = *message;
            info->hasLatestMessage = true;
            changed.push_back(key);
        }
    } catch (const std::exception& e) {
        Log(std::string("SessionListQueryLastMessage Exception: ") + e.what());
    }
    return changed;
}

}  // namespace Zel::Chat

#include "sdk/services/mail/MailCacheManager.hpp"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <variant>

#include "engine/Application.hpp"
#include "engine/Crypto/AesGcm.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Prefs.hpp"
#include "engine/ProtectedStorage.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {

namespace fs = std::filesystem;
using Entry = MailCacheManager::BoxEntry;
using Table = MailCacheManager::BoxTable;
using IdList = MailCacheManager::MailIdList;

namespace {

void Info(const std::string& message) {
    if (auto* log = Utils::LogUtil::I()) log->Log(message);
}
void Error(const std::string& message) {
    if (auto* log = Utils::LogUtil::I()) log->LogError(message);
}

// ---- record encoding: little-endian, every count checked against the bytes left ----

constexpr uint8_t kTableTag = 'T', kListTag = 'L', kMailTag = 'M';

class Writer {
public:
    std::string out;
    template <class T>
    void Put(T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
        out.append(bytes, sizeof(T));
    }
    void Text(const std::optional<std::string>& text) {
        if (!text) {
            Put<int32_t>(-1);
            return;
        }
        Put<int32_t>(static_cast<int32_t>(text->size()));
        out += *text;
    }
};

class Reader {
public:
    explicit Reader(std::string_view data) : m_data(data) {}
    template <class T>
    T Get() {
        if (m_data.size() - m_pos < sizeof(T)) throw std::runtime_error("record is truncated");
        char bytes[sizeof(T)];
        std::memcpy(bytes, m_data.data() + m_pos, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
        m_pos += sizeof(T);
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    size_t Count(size_t itemSize) {
        auto n = Get<uint32_t>();
        if (n > (m_data.size() - m_pos) / itemSize) throw std::runtime_error("record count is too large");
        return n;
    }
    std::optional<std::string> Text() {
        auto n = Get<int32_t>();
        if (n == -1) return std::nullopt;
        if (n < 0 || static_cast<size_t>(n) > m_data.size() - m_pos)
            throw std::runtime_error("bad text length");
        std::string text(m_data.substr(m_pos, static_cast<size_t>(n)));
        m_pos += static_cast<size_t>(n);
        return text;
    }
    void End() const {
        if (m_pos != m_data.size()) throw std::runtime_error("trailing bytes after the record");
    }

private:
    std::string_view m_data;
    size_t m_pos = 0;
};

using Record = std::variant<Table, IdList, MailData>;

std::string Encode(const Record& record) {
    Writer w;
    if (const auto* table = std::get_if<Table>(&record)) {
        w.Put(kTableTag);
        w.Put(static_cast<uint32_t>(table->size()));
        for (const auto& [boxId, entries] : *table) {
            w.Put(boxId);
            w.Put(static_cast<uint32_t>(entries.size()));
            for (const auto& e : entries) {
                w.Put(e.MailId);
                w.Put(e.CreateTime);
                w.Put(e.Flags);
            }
        }
    } else if (const auto* list = std::get_if<IdList>(&record)) {
        w.Put(kListTag);
        w.Put(static_cast<uint32_t>(list->size()));
        for (auto id : *list) w.Put(id);
    } else {
        const auto& m = std::get<MailData>(record);
        w.Put(kMailTag);
        w.Text(m.Brief);
        w.Put(m.HasAttachment);
        w.Put(m.MailContentId);
        w.Text(m.Body);
        w.Text(m.Attachment);
        w.Text(m.Extdata);
        w.Put<uint8_t>(m.Base ? 1 : 0);
        if (m.Base) {
            const auto& b = *m.Base;
            w.Put(b.MailId);
            w.Put(b.Flags);
            w.Put(b.Type);
            w.Put(b.BoxId);
            w.Text(b.GroupId);
            w.Put(b.RelationId);
            w.Put(b.CreateTime);
            w.Text(b.Head.From);
            w.Text(b.Head.To);
            w.Text(b.Head.Subject);
        }
    }
    return w.out;
}

Record Decode(std::string_view data) {
    Reader r(data);
    auto tag = r.Get<uint8_t>();
    if (tag == kTableTag) {
        Table table;
        size_t boxes = r.Count(8);
        for (size_t i = 0; i < boxes; ++i) {
            auto boxId = r.Get<int32_t>();
            size_t n = r.Count(20);
            auto& entries = table[boxId];
            for (size_t k = 0; k < n; ++k) {
                Entry e;
                e.MailId = r.Get<int64_t>();
                e.CreateTime = r.Get<double>();
                e.Flags = r.Get<int32_t>();
                entries.push_back(e);
            }
        }
        r.End();
        return table;
    }
    if (tag == kListTag) {
        IdList list;
        size_t n = r.Count(8);
        for (size_t i = 0; i < n; ++i) list.push_back(r.Get<int64_t>());
        r.End();
        return list;
    }
    if (tag != kMailTag) throw std::runtime_error("unknown record type");
    MailData m;
    m.Brief = r.Text();
    m.HasAttachment = r.Get<int32_t>();
    m.MailContentId = r.Get<int64_t>();
    m.Body = r.Text();
    m.Attachment = r.Text();
    m.Extdata = r.Text();
    if (r.Get<uint8_t>() != 0) {
        MailData::MailBase b;
        b.MailId = r.Get<int64_t>();
        b.Flags = r.Get<int32_t>();
        b.Type = r.Get<int32_t>();
        b.BoxId = r.Get<int32_t>();
        b.GroupId = r.Text();
        b.RelationId = r.Get<int64_t>();
        b.CreateTime = r.Get<double>();
        b.Head.From = r.Text();
        b.Head.To = r.Text();
        b.Head.Subject = r.Text();
        m.Base = std::move(b);
    }
    r.End();
    return m;
}

// ---- cipher ----

struct CryptoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string HexEncode(const unsigned char* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::optional<std::string> HexDecode(const std::string& text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// The per-install key, made on first need and kept in the protected storage.
std::optional<std::string> CacheKey() {
    static std::mutex keyMutex;
    std::lock_guard lock(keyMutex);
    if (auto stored = Engine::ProtectedStorage::Get(MailCacheManager::MailCacheKeyName)) {
        if (auto key = HexDecode(*stored); key && key->size() == Engine::AesGcm::KeyBytes) return key;
    }
    auto key = Engine::AesGcm::NewKey();
    if (!key || !Engine::ProtectedStorage::Set(
                    MailCacheManager::MailCacheKeyName,
                    HexEncode(reinterpret_cast<const unsigned char*>(key->data()), key->size()))) {
        return std::nullopt;
    }
    return key;
}

// Sealed files start with their format version.
constexpr char kFileVersion = 1;
constexpr std::string_view kPrefix{&kFileVersion, 1};

std::string Seal(std::string_view plain, std::string_view aad) {
    auto key = CacheKey();
    if (!key) throw CryptoError("no cache key");
    auto sealed = Engine::AesGcm::Seal(*key, plain, kPrefix, aad);
    if (!sealed) throw CryptoError("encryption failed");
    return *sealed;
}

std::string Open(std::string_view file, std::string_view aad) {
    if (!Engine::AesGcm::LooksSealed(file, kPrefix)) throw CryptoError("not a cache file");
    auto key = CacheKey();
    if (!key) throw CryptoError("no cache key");
    auto plain = Engine::AesGcm::Open(*key, file, kPrefix, aad);
    if (!plain) throw CryptoError("the file does not decrypt with the cache key");
    return *plain;
}

// ---- state ----

struct SerializeTask {
    std::string filePath;
    std::optional<Record> data;  // none: delete the file
    bool stop = false;
    std::string aad;  // the path below the cache root, taken when queued
};

struct State {
    std::recursive_mutex mutex;
    std::atomic<int64_t> biggestMailId{0};
    std::atomic<int32_t> cryptoFailedCount{-1};
    IdList mailIdList;
    std::map<int64_t, MailData> mailDataCache;
    std::optional<Table> boxTable;
    std::string persistentPath;
    bool persistentKnown = false;
    MailCacheManager::MissingMailFetcher fetcher;

    std::mutex queueMutex;
    std::condition_variable queueCv, idleCv;
    std::deque<SerializeTask> tasks;
    bool busy = false;
    std::thread writer;
    std::optional<Engine::EventHandle> quitting;

    ~State() { StopWriter(); }

    void StopWriter() {
        if (!writer.joinable()) return;
        {
            std::lock_guard lock(queueMutex);
            tasks.push_back(SerializeTask{{}, std::nullopt, true, {}});
        }
        queueCv.notify_all();
        writer.join();
    }
};

State& S() {
    static State state;
    return state;
}

std::string CharacterId() {
    auto info = V3SDKManager::Instance().CharacterInfo();
    return info ? info->CharacterId : std::string();
}

std::string Relative(const std::string& path) {
    std::string root = MailCacheManager::CachingDataPath();
    return path.starts_with(root) ? path.substr(root.size()) : path;
}

bool IsBoxTablePath(const std::string& path) {
    return !path.empty() &&
           path == MailCacheManager::GetCachingDataPath(MailCacheManager::MailBoxCacheKey, true);
}

void StoreCryptoCount(bool failed) {
    int32_t count = S().cryptoFailedCount.load();
    Chat::Utils::ZelThreadMgr::RunInMainThread([count, failed] {
        Engine::Prefs::SetInt(MailCacheManager::MailCryptoFailedKey, count);
        Engine::Prefs::Save();
        if (failed) Info("[MailCacheManager] RecordCryptoFailedCount.Count = " + std::to_string(count));
    });
}

void ResetCryptoFailedCount(const std::string& path) {
    if (!IsBoxTablePath(path)) return;
    Info("[MailCacheManager] ResetCryptoFailedCount.");
    S().cryptoFailedCount = 0;
    StoreCryptoCount(false);
}

void RecordCryptoFailedCount(const std::string& path) {
    if (!IsBoxTablePath(path)) return;
    int32_t count = S().cryptoFailedCount.load();
    S().cryptoFailedCount = (count < 0 ? 0 : count) + 1;
    StoreCryptoCount(true);
}

std::optional<Record> DeserializeObject(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        Info("[MailCacheManager] File not found: " + path);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string plain;
    try {
        plain = Open(bytes.str(), Relative(path));
    } catch (const CryptoError& e) {
        RecordCryptoFailedCount(path);
        Info("[MailCacheManager] Fail to deserialize crypto file " + path + ": " + e.what() +
             "  path=" + path);
        return std::nullopt;
    }
    try {
        Record record = Decode(plain);
        ResetCryptoFailedCount(path);
        return record;
    } catch (const std::exception& e) {
        Error("[MailCacheManager] Fail to deserialize file " + path + ": " + e.what() + "  path=" + path);
        return std::nullopt;
    }
}

void SerializeObject(const Record& data, const std::string& path, const std::string& aad) {
    std::string sealed;
    try {
        sealed = Seal(Encode(data), aad);
    } catch (const std::exception& e) {
        std::error_code ec;
        Error("[MailCacheManager] Fail to serialize crypto object to path " + path + ": " + e.what() + " " +
              (fs::exists(path, ec) ? "True" : "False") + " path=" + path);
        return;
    }
    std::error_code ec;
    fs::path target(path);
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        Error("[MailCacheManager] Failed to create mail caching directory: " + target.parent_path().string() +
              ", error: " + ec.message());
    }
    std::string failure = Engine::WriteFileAtomic(target, sealed);
    if (!failure.empty()) throw std::runtime_error(failure);
}

void DeleteFile(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    fs::remove(path, ec);
    if (ec) {
        bool table = fs::path(path).filename() == MailCacheManager::MailBoxCacheKey;
        Error(std::string(table ? "[MailCacheManager] Fail to remove box mail id list caching file: "
                                : "[MailCacheManager] Fail to remove mail id list caching file: ") +
              path + ", error: " + ec.message());
    }
}

void CheckSaveTask() {
    State& s = S();
    for (;;) {
        SerializeTask task;
        {
            std::unique_lock lock(s.queueMutex);
            s.queueCv.wait(lock, [&] { return !s.tasks.empty(); });
            task = std::move(s.tasks.front());
            s.tasks.pop_front();
            s.busy = !task.stop;
        }
        if (task.stop) break;
        try {
            if (task.data) {
                if (!task.filePath.empty()) SerializeObject(*task.data, task.filePath, task.aad);
            } else if (!task.filePath.empty()) {
                DeleteFile(task.filePath);
            }
        } catch (const std::exception& e) {
            Error(std::string("[MailCacheManager] Fail to save mail message: ") + e.what());
        }
        {
            std::lock_guard lock(s.queueMutex);
            s.busy = false;
        }
        s.idleCv.notify_all();
    }
    s.idleCv.notify_all();
    Info("Mail cache manager's save task circle is END.");
}

void Queue(std::string path, std::optional<Record> data) {
    State& s = S();
    std::string aad = Relative(path);
    {
        std::lock_guard lock(s.queueMutex);
        s.tasks.push_back(SerializeTask{std::move(path), std::move(data), false, std::move(aad)});
    }
    s.queueCv.notify_one();
}

Table& BoxTableLocked() {
    State& s = S();
    if (!s.boxTable) {
        auto record =
            DeserializeObject(MailCacheManager::GetCachingDataPath(MailCacheManager::MailBoxCacheKey, true));
        if (record && std::holds_alternative<Table>(*record)) {
            s.boxTable = std::get<Table>(std::move(*record));
        } else {
            s.boxTable = Table{};
        }
    }
    return *s.boxTable;
}

std::string MailFilePath(int64_t mailId, int32_t boxId) {
    return MailCacheManager::GetMailCachingDataPath("mail_" + std::to_string(mailId), boxId);
}

void EraseEntries(std::vector<Entry>& entries, int64_t mailId) {
    std::erase_if(entries, [&](const Entry& e) { return e.MailId == mailId; });
}

// Groups mail ids by the box that lists them, boxes in order of first appearance.
std::vector<std::pair<int32_t, IdList>> ParseSameBoxMailIds(const IdList& mailIds,
                                                            std::string_view notFound) {
    std::vector<std::pair<int32_t, IdList>> groups;
    for (auto id : mailIds) {
        int32_t boxId = MailCacheManager::GetBoxID(id);
        if (boxId == MailCacheManager::BoxIdNotFound) {
            Info(std::string(notFound) + std::to_string(id));
            continue;
        }
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == boxId; });
        if (it == groups.end()) {
            groups.emplace_back(boxId, IdList{id});
        } else {
            it->second.push_back(id);
        }
    }
    return groups;
}

void ApplyFlagChange(const IdList& mailIds, std::string_view notFound,
                     const std::function<void(MailData&)>& change) {
    std::lock_guard lock(S().mutex);
    auto groups = ParseSameBoxMailIds(mailIds, notFound);
    if (groups.empty()) return;
    for (const auto& [boxId, ids] : groups) {
        auto mails = MailCacheManager::LoadMails(ids, boxId);
        for (auto& mail : mails) {
            if (!mail.Base) continue;
            change(mail);
            auto& entries = BoxTableLocked()[boxId];
            for (auto& e : entries) {
                if (e.MailId == mail.Base->MailId) {
                    e = Entry{mail.Base->MailId, mail.Base->CreateTime, mail.Base->Flags};
                    break;
                }
            }
            MailCacheManager::UpdateMail(mail);
        }
    }
    MailCacheManager::SaveBoxMailIDList();
}

}  // namespace

// ---- paths ----

std::string MailCacheManager::CachingDataPath() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.persistentKnown) {
        s.persistentPath = Engine::Application::PersistentDataPath();
        s.persistentKnown = true;
    }
    return s.persistentPath + "/zel/mail";
}

std::string MailCacheManager::GetCachingDataPath(std::string_view name, bool playerSpecified) {
    std::string path = CachingDataPath() + "/";
    if (playerSpecified) {
        std::string id = CharacterId();
        // The id names a folder: only one plain path component is accepted.
        if (!id.empty() && !Engine::PathSafety::IsSafeComponent(id)) {
            Error("[MailCacheManager] Failed to create mail caching directory: character_" + id);
            return {};
        }
        path += "character_" + id + "/";
    }
    return path + std::string(name);
}

std::string MailCacheManager::GetMailCachingDataPath(std::string_view name, int32_t boxId) {
    std::string box = GetCachingDataPath("box_" + std::to_string(boxId), true);
    return box.empty() ? box : box + "/" + std::string(name);
}

// ---- lifecycle ----

void MailCacheManager::Init() {
    State& s = S();
    {
        std::lock_guard lock(s.mutex);
        // The host may have moved the data folder since the last run of the service.
        s.persistentKnown = false;
    }
    s.cryptoFailedCount = Engine::Prefs::GetInt(MailCryptoFailedKey, 0);
    if (s.writer.joinable()) return;
    s.writer = std::thread(CheckSaveTask);
    if (!s.quitting) s.quitting = Engine::Application::Quitting().Add([] { DeInit(); });
    Info("Initialed zel sdk mail cache manager.");
}

void MailCacheManager::DeInit() {
    State& s = S();
    // Queued changes are written before the writer ends: nothing is lost at quit.
    s.StopWriter();
    Info("DeInitialed zel sdk mail cache manager.");
}

void MailCacheManager::Flush() {
    State& s = S();
    if (!s.writer.joinable()) return;
    std::unique_lock lock(s.queueMutex);
    s.idleCv.wait(lock, [&] { return s.tasks.empty() && !s.busy; });
}

int32_t MailCacheManager::CryptoFailedCount() { return S().cryptoFailedCount.load(); }

void MailCacheManager::SetMissingMailFetcher(MissingMailFetcher fetcher) {
    std::lock_guard lock(S().mutex);
    S().fetcher = std::move(fetcher);
}

// ---- box table ----

void MailCacheManager::UpdateBoxMailIDList() {
    State& s = S();
    // Files of the previous character may still be queued; the new table is read after them.
    Flush();
    std::lock_guard lock(s.mutex);
    s.boxTable.reset();
    // Records of another character must not answer this one's pages.
    s.mailDataCache.clear();
    s.mailIdList.clear();
    BoxTableLocked();
}

MailCacheManager::BoxTable MailCacheManager::LoadBoxMailIDList() {
    std::lock_guard lock(S().mutex);
    return BoxTableLocked();
}

void MailCacheManager::SaveBoxMailIDList() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Table& table = BoxTableLocked();
    for (auto& [boxId, entries] : table) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.CreateTime > b.CreateTime; });
        if (!entries.empty()) {
            int64_t first = entries.front().MailId;
            int64_t current = s.biggestMailId.load();
            while (first > current && !s.biggestMailId.compare_exchange_weak(current, first)) {
            }
        }
    }
    Queue(GetCachingDataPath(MailBoxCacheKey, true), Record(table));
}

void MailCacheManager::AddBoxMailID(int64_t mailId, int32_t boxId, double createTime, int32_t flags) {
    std::lock_guard lock(S().mutex);
    auto& entries = BoxTableLocked()[boxId];
    if (std::none_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.MailId == mailId; })) {
        entries.push_back(Entry{mailId, createTime, flags});
    }
}

void MailCacheManager::RemoveBoxMailID(int64_t mailId, int32_t boxId) {
    std::lock_guard lock(S().mutex);
    Table& table = BoxTableLocked();
    auto it = table.find(boxId);
    if (it == table.end()) {
        Info("[MailCacheManager] RemoveBoxMailID faild,boxId is null");
        return;
    }
    EraseEntries(it->second, mailId);
}

int32_t MailCacheManager::GetBoxID(int64_t mailId) {
    std::lock_guard lock(S().mutex);
    for (const auto& [boxId, entries] : BoxTableLocked()) {
        for (const auto& e : entries) {
            if (e.MailId == mailId) return boxId;
        }
    }
    return BoxIdNotFound;
}

bool MailCacheManager::CheckMailIDIsExistInCache(int64_t mailId, int32_t boxId) {
    std::lock_guard lock(S().mutex);
    Table& table = BoxTableLocked();
    auto it = table.find(boxId);
    return it != table.end() && std::any_of(it->second.begin(), it->second.end(),
                                            [&](const Entry& e) { return e.MailId == mailId; });
}

std::vector<BoxInfo> MailCacheManager::GetBoxInfo() {
    std::lock_guard lock(S().mutex);
    std::vector<BoxInfo> out;
    for (const auto& [boxId, entries] : BoxTableLocked()) {
        if (entries.empty()) continue;
        BoxInfo info;
        info.BoxId = boxId;
        info.TotalNum = static_cast<int32_t>(entries.size());
        info.UnReadNum = static_cast<int32_t>(std::count_if(
            entries.begin(), entries.end(), [](const Entry& e) { return !MailData::IsRead(e.Flags); }));
        out.push_back(info);
    }
    return out;
}

MailCacheManager::MailIdList MailCacheManager::LoadAllBoxMailIDList() {
    std::lock_guard lock(S().mutex);
    IdList out;
    for (const auto& [boxId, entries] : BoxTableLocked()) {
        for (const auto& e : entries) out.push_back(e.MailId);
    }
    return out;
}

MailCacheManager::MailIdList MailCacheManager::GetMailIdsWithNeedUpdateStatus() {
    std::lock_guard lock(S().mutex);
    IdList out;
    for (const auto& [boxId, entries] : BoxTableLocked()) {
        for (const auto& e : entries) {
            if (!MailData::IsRead(e.Flags) || !MailData::IsGetAttachment(e.Flags)) out.push_back(e.MailId);
        }
    }
    return out;
}

MailCacheManager::MailIdList MailCacheManager::GetMailIDListWith(int32_t boxId, int64_t startMailId,
                                                                 int32_t pageSize) {
    std::lock_guard lock(S().mutex);
    Table& table = BoxTableLocked();
    auto it = table.find(boxId);
    if (it == table.end()) {
        Info("[MailCacheManager] GetMailIDListWith faild,boxId query mail null,boxId:" +
             std::to_string(boxId));
        return {};
    }
    const auto& entries = it->second;
    if (pageSize <= 0) return {};
    auto start =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.MailId == startMailId; });
    size_t from = start == entries.end() ? 0 : static_cast<size_t>(start - entries.begin()) + 1;
    IdList out;
    for (size_t i = from; i < entries.size() && out.size() < static_cast<size_t>(pageSize); ++i) {
        out.push_back(entries[i].MailId);
    }
    return out;
}

int64_t MailCacheManager::GetBiggestMailID() { return S().biggestMailId.load(); }
std::optional<std::string> MailCacheManager::ReencodeRecord(std::string_view plain) {
    try {
        return Encode(Decode(plain));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void MailCacheManager::ResetBiggestMailIdForTests() { S().biggestMailId = 0; }

// ---- mail records ----

void MailCacheManager::SaveMail(const MailData& mail) {
    if (!mail.Base) return;
    std::lock_guard lock(S().mutex);
    S().mailDataCache[mail.MailId()] = mail;
    AddBoxMailID(mail.MailId(), mail.BoxId(), mail.Base->CreateTime, mail.Base->Flags);
    Queue(MailFilePath(mail.MailId(), mail.BoxId()), Record(mail));
}

void MailCacheManager::UpdateMail(const MailData& mail) {
    if (!mail.Base) return;
    std::lock_guard lock(S().mutex);
    S().mailDataCache[mail.MailId()] = mail;
    Queue(MailFilePath(mail.MailId(), mail.BoxId()), Record(mail));
}

std::vector<MailData> MailCacheManager::LoadMails(const MailIdList& mailIds, int32_t boxId) {
    State& s = S();
    std::vector<MailData> found;
    IdList missing;
    MissingMailFetcher fetcher;
    {
        std::lock_guard lock(s.mutex);
        for (auto id : mailIds) {
            if (auto it = s.mailDataCache.find(id); it != s.mailDataCache.end()) {
                found.push_back(it->second);
                continue;
            }
            auto record = DeserializeObject(MailFilePath(id, boxId));
            if (record && std::holds_alternative<MailData>(*record) && std::get<MailData>(*record).Base &&
                std::get<MailData>(*record).MailId() == id) {
                auto& mail = std::get<MailData>(*record);
                s.mailDataCache[id] = mail;
                found.push_back(std::move(mail));
            } else {
                missing.push_back(id);
            }
        }
        if (missing.empty()) return found;
        Table& table = BoxTableLocked();
        if (auto it = table.find(boxId); it != table.end()) {
            for (auto id : missing) EraseEntries(it->second, id);
        }
        SaveBoxMailIDList();
        fetcher = s.fetcher;
    }
    if (fetcher) fetcher(missing);
    return found;
}

std::optional<std::vector<MailData>> MailCacheManager::LoadMails(int32_t boxId, int64_t startMailId,
                                                                 int32_t pageSize) {
    IdList page = GetMailIDListWith(boxId, startMailId, pageSize);
    if (page.empty()) return std::nullopt;
    return LoadMails(page, boxId);
}

std::vector<MailData> MailCacheManager::LoadMailsPublic(const MailIdList& mailIds, int32_t boxId) {
    IdList listed;
    for (auto id : mailIds) {
        if (CheckMailIDIsExistInCache(id, boxId)) listed.push_back(id);
    }
    if (listed.empty()) return {};
    return LoadMails(listed, boxId);
}

void MailCacheManager::RemoveMail(const MailIdList& mailIds) {
    if (mailIds.empty()) return;
    State& s = S();
    std::lock_guard lock(s.mutex);
    for (auto id : mailIds) {
        int32_t boxId = GetBoxID(id);
        if (boxId == BoxIdNotFound) {
            Info("[MailCacheManager] Failed remove mail,mailId: " + std::to_string(id) + " is not found");
            continue;
        }
        EraseEntries(BoxTableLocked()[boxId], id);
        s.mailDataCache.erase(id);
        Queue(MailFilePath(id, boxId), std::nullopt);
    }
    SaveBoxMailIDList();
}

void MailCacheManager::RemoveMailWithBoxId(int32_t boxId) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Table& table = BoxTableLocked();
    auto it = table.find(boxId);
    if (it == table.end()) {
        Info("[MailCacheManager] RemoveMailWithBoxId faild,boxId query mail null,boxId:" +
             std::to_string(boxId));
        return;
    }
    for (const auto& e : it->second) {
        s.mailDataCache.erase(e.MailId);
        Queue(MailFilePath(e.MailId, boxId), std::nullopt);
    }
    it->second.clear();
    SaveBoxMailIDList();
}

void MailCacheManager::MoveMail(const MailIdList& mailIds, int32_t targetBoxId) {
    std::lock_guard lock(S().mutex);
    auto groups = ParseSameBoxMailIds(mailIds, "MoveMail,Not found mailId's box.");
    for (const auto& [boxId, ids] : groups) {
        auto mails = LoadMails(ids, boxId);
        RemoveMail(ids);
        for (auto& mail : mails) {
            if (!mail.Base) continue;
            mail.Base->BoxId = targetBoxId;
            SaveMail(mail);
        }
    }
    if (!groups.empty()) SaveBoxMailIDList();
}

void MailCacheManager::CheckMailIsDeleteInServer(const MailIdList& requested,
                                                 const std::vector<MailData>& answered) {
    IdList gone;
    for (auto id : requested) {
        if (std::none_of(answered.begin(), answered.end(),
                         [&](const MailData& m) { return m.Base && m.MailId() == id; })) {
            gone.push_back(id);
        }
    }
    RemoveMail(gone);
}

std::optional<MailCacheManager::MailIdList> MailCacheManager::FilterUnreadMailIds(
    const std::optional<MailIdList>& mailIds) {
    if (!mailIds || mailIds->empty()) return mailIds;
    State& s = S();
    std::lock_guard lock(s.mutex);
    IdList out;
    for (auto id : *mailIds) {
        auto it = s.mailDataCache.find(id);
        if (it != s.mailDataCache.end() && it->second.Base && it->second.Base->IsRead()) continue;
        out.push_back(id);
    }
    return out;
}

// ---- flag updates ----

void MailCacheManager::UpdateMailFlags(const MailIdList& mailIds,
                                       const std::function<void(MailData&)>& change) {
    ApplyFlagChange(mailIds, "Update mail flag,Not found mailId's box.", [&](MailData& m) {
        if (change) change(m);
    });
}

void MailCacheManager::UpdateIsShared(const MailIdList& mailIds, bool value) {
    ApplyFlagChange(mailIds, "Update mail flag,Not found mailId's box.",
                    [value](MailData& m) { m.Base->SetIsShared(value); });
}

void MailCacheManager::UpdateIsRead(const MailIdList& mailIds, bool value) {
    ApplyFlagChange(mailIds, "UpdateIsRead,Not found mailId's box.",
                    [value](MailData& m) { m.Base->SetIsRead(value); });
}

void MailCacheManager::UpdateGetAttachment(const MailIdList& mailIds, bool value) {
    ApplyFlagChange(mailIds, "UpdateGetAttachment,Not found mailId's box.",
                    [value](MailData& m) { m.Base->SetIsGetAttachment(value); });
}

void MailCacheManager::UpdateFlags(const std::vector<MailStatusChangeNotification>& notifications) {
    IdList ids;
    for (const auto& n : notifications) ids.push_back(n.nmid);
    ApplyFlagChange(ids, "UpdateFlags,Not found mailId's box.", [&](MailData& m) {
        for (const auto& n : notifications) {
            if (n.nmid == m.MailId()) {
                m.Base->SetFlag(n.flags);
                return;
            }
        }
    });
}

// ---- mail id list ----

void MailCacheManager::SaveMailIDList(const std::optional<MailIdList>& mailIds) {
    if (!mailIds) {
        Info("[MailCacheManager] save mail id list failed,id list is null");
        return;
    }
    std::lock_guard lock(S().mutex);
    S().mailIdList = *mailIds;
    Queue(GetCachingDataPath(MailIDListCacheKey, true), Record(*mailIds));
}

void MailCacheManager::RemoveMailIDList() {
    std::lock_guard lock(S().mutex);
    S().mailIdList.clear();
    Queue(GetCachingDataPath(MailIDListCacheKey, true), std::nullopt);
}

void MailCacheManager::RemoveBoxMailIDList() {
    std::lock_guard lock(S().mutex);
    S().boxTable = Table{};
    Queue(GetCachingDataPath(MailBoxCacheKey, true), std::nullopt);
}

}  // namespace Zel

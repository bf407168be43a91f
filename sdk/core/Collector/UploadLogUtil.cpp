/*
 * Keeps log records in a local store that survives crashes and uploads them in batches, and also
 * sends single log entries straight to the server. The store is an in-memory list backed by a
 * snapshot file and a journal of later adds and removals; a start loads the snapshot, replays the
 * journal and folds both together. Store changes run as jobs on one worker and take m_storeMutex,
 * and the methods ending in Locked expect the caller to hold it. An upload marks records as in
 * flight, sends them from the main thread, and removes or releases them once the answer arrives.
 */
#include "sdk/core/Collector/UploadLogUtil.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <thread>

#include "engine/File/AtomicFile.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "engine/Text/JsonText.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "engine/ThreadPool.hpp"
#include "sdk/core/Collector/BatchLogGraph.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogScrubber.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {

// The instance is allocated once and not deleted, so jobs that captured this can still run while
// the process shuts down. The static makes the first call safe from several threads.
UploadLogUtil& UploadLogUtil::Instance() {
    static UploadLogUtil* instance = new UploadLogUtil();
    return *instance;
}

namespace {

void BatchLog(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "UploadLogUtil");
}

// The store's snapshot: the list of records as an object graph (BatchLogGraph).
std::string StorePath() { return Utils::GlobalUtil::sLogInfoPath(); }

// Names the snapshot a journal was started on (FNV-1a of its bytes; no file: of none).
std::string SnapshotName(std::span<const uint8_t> bytes) {
    // The name is 16 hex digits, hence the 17-byte buffer with its terminator. With no bytes the
    // loop does not run and the name is cbf29ce484222325, so a journal begun before any snapshot
    // exists still has a base to match.
    uint64_t hash = 14695981039346656037ull;
    for (const uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The journal is folded into a new snapshot once it holds this many bytes and twice as many
// as the snapshot: a fold rewrites the whole list, so each journal byte costs at most half a
// snapshot byte more, and a start replays at most twice the snapshot.
constexpr uint64_t kMinJournalBytesToFold = 256 * 1024;
constexpr uint64_t kJournalToSnapshotFold = 2;

// Guards g_pendingStoreJobs, which counts jobs queued and running. It is separate from
// m_storeMutex, so waiting for the count does not keep a job from taking the store.
std::mutex g_pendingMutex;
std::condition_variable g_pendingDone;
int g_pendingStoreJobs = 0;

// Runs after the job has returned and let go of its locks. A waiter woken at zero therefore finds
// the store changes of the counted jobs complete.
void JobDone() {
    std::lock_guard lock(g_pendingMutex);
    if (--g_pendingStoreJobs == 0) g_pendingDone.notify_all();
}

// Counts the job before queueing it, so that WaitForStoreJobs cannot see zero between the call and
// the start of the job. Callers must not hold m_storeMutex: the jobs lock it, and a job may run
// right here on the calling thread.
void RunOnWorker(std::function<void()> job) {
    {
        std::lock_guard lock(g_pendingMutex);
        ++g_pendingStoreJobs;
    }
    auto counted = [job = std::move(job)] {
        job();
        JobDone();
    };
    // One worker: store changes keep the order of the calls.
    static Engine::ThreadPool* worker = new Engine::ThreadPool(1, "ZelBatchLog");
    // When the pool refuses the job it runs here instead of being lost. That is why counted is
    // passed without being moved: it may still be needed after the call.
    if (!worker->Enqueue(counted)) counted();
}

std::mutex g_hookMutex;
std::function<void(UploadLogUtil::StorePoint)> g_storeHook;

// Lets AppendLocked split its write only while a hook is installed; without one a line goes out in
// a single piece.
bool HookSet() {
    std::lock_guard lock(g_hookMutex);
    return static_cast<bool>(g_storeHook);
}

// The hook is copied under the lock and called outside it, so a hook may replace itself without a
// deadlock. Its callers hold m_storeMutex, so a hook must not call back into methods that lock the
// store, such as StoredBatchLogs.
void AtPoint(UploadLogUtil::StorePoint point) {
    std::function<void(UploadLogUtil::StorePoint)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_storeHook;
    }
    if (hook) hook(point);
}

// Indent -1 keeps the document on one line and line breaks inside strings are escaped, which the
// journal relies on because a newline ends an entry there. Invalid UTF-8 is replaced; the default
// handler would throw and the entry would be lost.
std::string Dump(const nlohmann::ordered_json& doc) {
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A journal line adding a record: {"record": [[name, value], ...]}, the bytes Dump gives,
// written directly: one line per add, no document.
std::string RecordLine(const UploadLogUtil::BatchRecord& record) {
    std::string line = "{\"record\":[";
    for (const auto& [name, value] : record) {
        // Only the first pair finds the opening bracket of the list at the end; after a pair the
        // line ends in ']'. Two fields give {"record":[["action","x"],["timestamp","5"]]} and a
        // newline.
        if (line.back() != '[') line += ',';
        line += '[';
        Engine::JsonText::AppendString(line, name);
        line += ',';
        Engine::JsonText::AppendString(line, value);
        line += ']';
    }
    line += "]}\n";
    return line;
}

// [[name, value], ...]; none when it is not that.
std::optional<UploadLogUtil::BatchRecord> ReadPairs(const nlohmann::json& record) {
    if (!record.is_array()) return std::nullopt;
    UploadLogUtil::BatchRecord fields;
    for (const auto& pair : record) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            return std::nullopt;
        fields.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    return fields;
}

// One record of the earlier JSON store {"id": i, "record": [[name, value], ...]}; none when
// it is not one.
std::optional<std::pair<uint64_t, UploadLogUtil::BatchRecord>> ReadRecordItem(const nlohmann::json& item) {
    if (!item.is_object()) return std::nullopt;
    const auto id = item.find("id");
    const auto record = item.find("record");
    // An id at the top of the range would leave no next id.
    if (id == item.end() || !id->is_number_unsigned() || id->get<uint64_t>() == UINT64_MAX ||
        record == item.end())
        return std::nullopt;
    auto fields = ReadPairs(*record);
    if (!fields) return std::nullopt;
    return std::make_pair(id->get<uint64_t>(), std::move(*fields));
}

// A write may take fewer bytes than asked, so the rest is written in further rounds. An
// interrupted call is repeated; a result of zero counts as failure, since retrying it could loop
// forever. After a failure part of the data may already be in the file, and the caller has to cut
// it back.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Syncing a file does not make its directory entry durable; that takes an fsync of the folder.
// This is best effort: a folder that cannot be opened is passed over.
void SyncFolder(const std::filesystem::path& file) {
    const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

// Made once per process on first use, so the records saved in one run share the same id. The
// hyphens are taken out of the GUID.
const std::string& UploadLogUtil::TraceId() {
    static const std::string id = [] {
        std::string guid = SDKCore::NewGuid();
        std::erase(guid, '-');
        return guid;
    }();
    return id;
}

// Accepts the text only as a whole: one bad record gives none, and LoadLocked then tries the file
// as an object graph.
std::optional<UploadLogUtil::StoredLog> UploadLogUtil::ReadStore(std::string_view text) {
    // {"next_id": n, "records": [{"id": i, "record": [[name, value], ...]}, ...]}; three levels
    // below the records, so anything deeper is not a store.
    const auto doc = Engine::ParseOutsideJson(text, 5);
    if (!doc.is_object()) return std::nullopt;
    const auto next = doc.find("next_id");
    const auto records = doc.find("records");
    if (next == doc.end() || !next->is_number_unsigned() || records == doc.end() || !records->is_array())
        return std::nullopt;
    StoredLog log;
    log.nextId = next->get<uint64_t>();
    for (const auto& item : *records) {
        auto read = ReadRecordItem(item);
        if (!read) return std::nullopt;
        // A stored next_id that is too low must not lead to an id being given twice. With next_id
        // 3 and a record of id 7, the next id becomes 8. The addition cannot wrap because
        // ReadRecordItem refuses the highest id.
        log.nextId = std::max(log.nextId, read->first + 1);
        log.records.push_back(std::move(*read));
    }
    return log;
}

namespace {

// Returns a pointer into the record, valid only while the record is neither changed nor moved. The
// first field of that name counts; null means there is none.
const std::string* TimestampText(const UploadLogUtil::BatchRecord& record) {
    for (const auto& [name, value] : record)
        if (name == "timestamp") return &value;
    return nullptr;
}

// A missing or unreadable timestamp counts as 0, so it does not raise m_lastTimestamp when records
// are loaded.
int64_t TimestampOf(const UploadLogUtil::BatchRecord& record) {
    const std::string* text = TimestampText(record);
    return text ? Engine::ParseStrictInt64(*text).value_or(0) : 0;
}

}  // namespace

// The pointers lead into m_entries, so the line must be built before those entries are erased. An
// entry without a timestamp adds nothing to it. Two entries give
// {"remove_timestamps":["1000","1001"]} and a newline.
std::string UploadLogUtil::RemovalLine(const std::vector<const Entry*>& entries) {
    // Records are named by their timestamp in the journal, as in the store's own lookup.
    nlohmann::ordered_json stamps = nlohmann::ordered_json::array();
    for (const Entry* entry : entries)
        if (const std::string* text = TimestampText(entry->record)) stamps.push_back(*text);
    return Dump({{"remove_timestamps", std::move(stamps)}}) + "\n";
}

// Raises m_lastTimestamp along with the list, so that stamps given after a restart stay above
// those already stored. Loaded entries start as not in flight: a record whose upload had no answer
// before the process ended is offered again.
void UploadLogUtil::AddLoadedLocked(uint64_t id, BatchRecord record) {
    m_lastTimestamp = std::max(m_lastTimestamp, TimestampOf(record));
    m_entries.push_back({id, std::move(record), false});
}

std::string UploadLogUtil::JournalPath() { return StorePath() + ".journal"; }

// An empty function removes the hook, after which journal writes are no longer split.
void UploadLogUtil::SetStoreHookForTests(std::function<void(StorePoint)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_storeHook = std::move(hook);
}

// Loads once, on the first store job or read, and later calls return at once. The order matters:
// the snapshot is read first, then named, then the journal is replayed on top, because the replay
// compares names and removes entries the snapshot brought in.
void UploadLogUtil::LoadLocked() {
    if (m_loaded) return;
    m_loaded = true;
    m_entries.clear();
    m_snapshotBytes = 0;
    // Temporary copies a crash left behind (the store is written through a temporary file).
    Engine::RemoveAtomicLeftovers(StorePath());
    bool fold = false;
    // Journal lines in the earlier format carry ids, and those below this value are taken as
    // already held by the snapshot. Without a snapshot it stays 1.
    uint64_t snapshotNextId = 1;
    std::string bytes;
    std::ifstream in(StorePath(), std::ios::binary);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        bytes = text.str();
        m_snapshotBytes = bytes.size();
        if (auto stored = ReadStore(bytes)) {
            // The JSON store of the releases before: moved into the object graph below.
            m_nextId = snapshotNextId = stored->nextId;
            for (auto& [id, record] : stored->records) AddLoadedLocked(id, std::move(record));
            fold = true;
        } else if (auto graph = Utils::CommonUtil::DeserializeObject<BatchLogGraph>(StorePath())) {
            // The graph stores no ids, so its items are numbered in file order as they load. The
            // ids serve to match entries within this run; the journal names records by timestamp
            // instead.
            for (const auto& item : graph->Items)
                AddLoadedLocked(m_nextId++, BatchRecord(item.begin(), item.end()));
            snapshotNextId = m_nextId;
        } else {
            // A damaged store reads as missing.
            BatchLog("Batch log store unreadable, starting a new list.");
            fold = true;  // the new list replaces the damaged file
        }
    }
    // Must be set before the replay, which refuses a journal that names a different snapshot. The
    // hash covers the file's bytes as read, also when they could not be parsed.
    m_snapshotName = SnapshotName(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ReplayJournalLocked(snapshotNextId);
    // A fresh journal per process: a line a crash cut short is never written after.
    if (fold || m_journalBytes > 0) CompactLocked();
}

// Applies the journal line by line to the loaded list. The variable good moves past a line once it
// is understood, so on a break it marks the start of the first bad line. Whatever follows that
// line is dropped too, since later lines may depend on it.
void UploadLogUtil::ReplayJournalLocked(uint64_t snapshotNextId) {
    std::ifstream in(JournalPath(), std::ios::binary);
    m_journalBytes = 0;
    if (!in) return;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    m_journalBytes = text.size();
    size_t good = 0;  // the end of the last whole line
    while (good < text.size()) {
        const size_t end = text.find('\n', good);
        if (end == std::string::npos) break;  // cut short: never acknowledged
        const std::string_view line(text.data() + good, end - good);
        // {"snapshot": name}, {"record": [...]}, {"remove_timestamps": [t, ...]}, or the earlier
        // {"id": i, "record": [...]} and {"remove": [i, ...]}; nothing deeper.
        const auto doc = Engine::ParseOutsideJson(line, 4);
        if (!doc.is_object()) break;
        if (const auto base = doc.find("snapshot"); base != doc.end()) {
            if (!base->is_string() || good != 0) break;
            // Started on another snapshot: a crash came after the snapshot that holds these
            // lines was renamed, before the journal was emptied.
            if (base->get<std::string>() != m_snapshotName) return;
            good = end + 1;
            continue;
        }
        if (const auto removed = doc.find("remove_timestamps"); removed != doc.end()) {
            if (!removed->is_array()) break;
            for (const auto& stamp : *removed) {
                if (!stamp.is_string()) continue;
                // One stamp removes one entry, the first that carries it. If two loaded records
                // share a stamp, the second stays until another stamp names it.
                const auto first = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
                    const std::string* stampText = TimestampText(entry.record);
                    return stampText && *stampText == stamp.get<std::string>();
                });
                if (first != m_entries.end()) m_entries.erase(first);
            }
            good = end + 1;
            continue;
        }
        if (const auto removed = doc.find("remove"); removed != doc.end()) {
            if (!removed->is_array()) break;
            for (const auto& id : *removed)
                if (id.is_number_unsigned())
                    std::erase_if(m_entries,
                                  [&](const Entry& entry) { return entry.id == id.get<uint64_t>(); });
            good = end + 1;
            continue;
        }
        // A line without an id is the current format. It gets the next free id of this run, just
        // as the snapshot's items did.
        if (!doc.contains("id")) {
            const auto record = doc.find("record");
            auto fields = record == doc.end() ? std::nullopt : ReadPairs(*record);
            if (!fields) break;
            good = end + 1;
            AddLoadedLocked(m_nextId++, std::move(*fields));
            continue;
        }
        auto read = ReadRecordItem(doc);
        if (!read) break;
        // The line counts as good before the check below, so a skipped duplicate is not mistaken
        // for damage. With a snapshot up to id 4, lines with ids 3, 4 and 5 add only 5, and
        // m_nextId becomes 6.
        good = end + 1;
        // Lines already in the snapshot (a crash between its rename and the journal's reset).
        if (read->first < snapshotNextId || read->first < m_nextId) continue;
        m_nextId = read->first + 1;
        AddLoadedLocked(read->first, std::move(read->second));
    }
    if (good < text.size()) {
        // Cut the damaged tail off first, so that nothing is ever appended behind it.
        BatchLog("Batch log journal ends in a damaged line, ignored.");
        // The length is lowered only when both the cut and its sync worked. Otherwise
        // m_journalBytes keeps the full size and LoadLocked folds the list. If the very first line
        // was bad the length becomes 0, and the next append begins with a new snapshot line.
        if (OpenJournalLocked() && ::ftruncate(m_journalFd, static_cast<off_t>(good)) == 0 &&
            ::fdatasync(m_journalFd) == 0)
            m_journalBytes = good;
    }
}

// Opens the journal on first need and keeps the descriptor for later appends.
bool UploadLogUtil::OpenJournalLocked() {
    if (m_journalFd >= 0) return true;
    const std::string path = JournalPath();
    const bool existed = std::filesystem::exists(path);
    // O_APPEND makes a write go to the current end of the file, so after an ftruncate no seek is
    // needed and no gap appears. O_NOFOLLOW makes the open fail if the path itself is a symbolic
    // link, and mode 0600 limits a newly created file to its owner.
    m_journalFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_journalFd < 0) {
        BatchLog(std::string("Exception save log info async.e=") + path + ": " + std::strerror(errno));
        return false;
    }
    if (!existed) SyncFolder(path);  // the new name survives a crash too
    return true;
}

void UploadLogUtil::CloseJournalLocked() {
    if (m_journalFd >= 0) ::close(m_journalFd);
    m_journalFd = -1;
}

// Makes a change durable. Callers update m_entries first, because a fold started from here writes
// the list as it stands and must already contain the change. The lines must be whole and end in a
// newline.
void UploadLogUtil::AppendLocked(std::string lines) {
    // A journal that could not be emptied still names an old snapshot, and a replay would ignore
    // lines added to it. Emptying is therefore tried again first; if it fails, the change stays in
    // memory only.
    if (m_journalStale && !ResetJournalLocked()) return;
    if (!OpenJournalLocked()) return;
    // Each journal starts with the name of the snapshot it follows.
    if (m_journalBytes == 0) lines.insert(0, Dump({{"snapshot", m_snapshotName}}) + "\n");
    // One write; in two halves only while a crash test stops the process between them.
    const size_t first = HookSet() ? lines.size() / 2 : lines.size();
    bool ok = WriteAll(m_journalFd, lines.data(), first);
    if (ok && first < lines.size()) {
        AtPoint(StorePoint::AppendHalfWritten);
        ok = WriteAll(m_journalFd, lines.data() + first, lines.size() - first);
    }
    if (!ok || ::fdatasync(m_journalFd) != 0) {
        BatchLog(std::string("Exception save log info async.e=") + JournalPath() + ": " +
                 std::strerror(errno));
        // The journal may end in part of a line now: cut it back, then fold the list into a snapshot.
        if (::ftruncate(m_journalFd, static_cast<off_t>(m_journalBytes)) == 0) ::fdatasync(m_journalFd);
        CompactLocked();
        return;
    }
    AtPoint(StorePoint::AppendSynced);
    // Counted only after the sync, which keeps this value usable as the point to cut back to.
    m_journalBytes += lines.size();
    // A snapshot of 100 KiB is folded at 256 KiB of journal, the minimum; one of 200 KiB is folded
    // at 400 KiB.
    if (m_journalBytes >= std::max(kMinJournalBytesToFold, kJournalToSnapshotFold * m_snapshotBytes))
        CompactLocked();
}

// Writes the whole list as a new snapshot and then empties the journal. The order must stay: if
// the journal were emptied first, a crash before the rename would lose its records. A failed write
// returns early, leaving the name and size of the old snapshot, which the journal still follows.
void UploadLogUtil::CompactLocked() {
    // Pointers are enough here, as the list does not change while the bytes are built.
    std::vector<const BatchLogFields*> records;
    records.reserve(m_entries.size());
    for (const auto& entry : m_entries) records.push_back(&entry.record);
    std::optional<std::vector<uint8_t>> direct;
    try {
        direct = BatchLogGraphBytes(records);
    } catch (const std::exception&) {
        // Out of memory, say: the generic writer below tries again and reports its failure.
    }
    AtPoint(StorePoint::SnapshotStarting);
    Engine::AtomicWriteOptions options;
    options.mode = 0600;
    // On failure (logged) the journal still holds what the old snapshot lacks.
    std::vector<uint8_t> bytes;
    if (direct) {
        bytes = std::move(*direct);
        const std::string error = Engine::WriteFileAtomic(
            StorePath(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            options);
        if (!error.empty()) {
            if (auto* log = Utils::LogUtil::I())
                log->LogError("Exception serialize object into path. " + error + " path=" + StorePath());
            return;
        }
    } else {
        BatchLogGraph graph;
        for (const auto& entry : m_entries) {
            BatchLogRecord item;
            for (const auto& [name, value] : entry.record) item.InsertOrAssign(name, value);
            graph.Items.push_back(std::move(item));
        }
        if (!Utils::CommonUtil::SerializeObject(&graph, StorePath(), options, &bytes)) return;
    }
    // The name must come from exactly the bytes in the file, since the next start hashes the file
    // itself. That is why the generic writer hands its bytes back too.
    m_snapshotBytes = bytes.size();
    m_snapshotName = SnapshotName(bytes);
    AtPoint(StorePoint::SnapshotRenamed);
    // Every journal line is in the snapshot now; its first line names the old snapshot, so
    // even a journal left as it is would not be replayed onto the new one.
    ResetJournalLocked();
}

// Empties the journal by cutting it to zero, which keeps the open descriptor usable. Returns true
// once the journal is empty or absent; the next AppendLocked then sees a length of 0 and writes
// the name of the current snapshot first.
bool UploadLogUtil::ResetJournalLocked() {
    const std::string journal = JournalPath();
    if (m_journalFd < 0 && !std::filesystem::exists(journal)) {
        m_journalBytes = 0;
        m_journalStale = false;
        return true;
    }
    m_journalStale = true;  // until it is empty: lines appended behind its old first line would be lost
    if (!OpenJournalLocked()) return false;
    if (::ftruncate(m_journalFd, 0) != 0 || ::fdatasync(m_journalFd) != 0) {
        BatchLog("Exception save log info async.e=" + journal + ": " + std::strerror(errno));
        return false;
    }
    m_journalBytes = 0;
    m_journalStale = false;
    return true;
}

// The record is built on the calling thread, so the account, character and time are those of the
// call, not of the moment the worker gets to it. File work is left to the job.
void UploadLogUtil::SaveBatchLog(const std::string& action, const std::string& msg,
                                 const std::string& platform) {
    if (!IsEnableBatchLog) {
        BatchLog("SaveBatchLog return, do nothing, _isEnableBatchLog:False");
        return;
    }
    try {
        auto& manager = V3SDKManager::Instance();
        BatchRecord record = {{"trace_id", TraceId()},
                              {"action", action},
                              {"platform", platform},
                              {"timestamp", std::to_string(Utils::SdkClock::UnixMillis())},
                              {"client_id", manager.appInfo().ClientId()},
                              {"device_id", ZqOpenUDID::GetDeviceUniqueIdentifier()},
                              {"account_id", manager.AccountId()},
                              {"character_id", manager.CharacterInfo()->CharacterId},
                              {"bundle_id", Utils::GlobalUtil::sBundleId.Get()},
                              {"sdk_version", manager.GetSDKVersion()},
                              {"message", msg}};
        if (action == "cp_init_and_login_callback")
            record.emplace_back("device_info", Utils::GlobalUtil::sDeviceInfo.Get());
        // Runs after the last field is added and before the job is queued, so the journal, the
        // snapshot and the upload all get the scrubbed text.
        Utils::LogScrubber::ScrubFields(record);
        RunOnWorker([this, stamped = std::move(record)]() mutable {
            std::lock_guard lock(m_storeMutex);
            LoadLocked();
            // The timestamp names the record: one saved in the same millisecond as the
            // newest gets the next free one.
            for (auto& [name, value] : stamped) {
                if (name != "timestamp") continue;
                const int64_t taken = Engine::ParseStrictInt64(value).value_or(0);
                // Stamps rise strictly even when the clock stands still or goes back. With 1000 as
                // the newest, a record taken at 1000 gets 1001, and one then taken at 900 gets
                // 1002.
                m_lastTimestamp = std::max(taken, m_lastTimestamp + 1);
                value = std::to_string(m_lastTimestamp);
            }
            const uint64_t id = m_nextId++;
            // Built after the stamp is settled and before the record is moved into the list; the
            // journal must carry the final stamp, or a later removal would not find it.
            std::string lines = RecordLine(stamped);
            m_entries.push_back({id, std::move(stamped), false});
            const size_t cap = static_cast<size_t>(SdkSettings::Current().batchLogMaxRecords);
            if (m_entries.size() > cap) {
                // With a cap of 3 and 4 entries, the first one goes. Its removal joins the add in
                // one append and shares its sync. A dropped record may be in flight; its answer
                // then finds no entry with that id.
                const size_t dropped = m_entries.size() - cap;
                std::vector<const Entry*> oldest;
                for (size_t i = 0; i < dropped; ++i) oldest.push_back(&m_entries[i]);
                lines += RemovalLine(oldest);
                m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(dropped));
                BatchLog("Batch log store full, dropped the oldest.count=" + std::to_string(dropped));
            }
            AppendLocked(lines);
            BatchLog("Save log info async.count=" + std::to_string(m_entries.size()));
        });
    } catch (const std::exception& e) {
        BatchLog(std::string("Exception save batch log.e=") + e.what());
    }
}

// Sends the records not yet in flight, in batches of kBatchSize. The job only marks and copies
// them; the requests go out on the main thread, and the answers come back through Finished.
void UploadLogUtil::UploadBatchLog() {
    ++m_batchUploads;
    if (!IsEnableBatchLog) {
        BatchLog("Not need upload batch log while disabled._isEnableBatchLog=False");
        return;
    }
    // The flag outlives this call. It is cleared when there is nothing to send, when the job
    // throws, or when Finished has handled the last open batch.
    if (m_uploading.exchange(true)) return;  // one upload at a time
    RunOnWorker([this] {
        try {
            std::vector<std::pair<std::vector<uint64_t>, std::vector<SDKGateway::BatchRecord>>> batches;
            {
                std::lock_guard lock(m_storeMutex);
                LoadLocked();
                // These pointers are used only inside this locked block, where the list does not
                // change. Ids and record copies are what leave it, so saves can go on during the
                // upload.
                std::vector<Entry*> open;
                for (auto& entry : m_entries)
                    if (!entry.inFlight) open.push_back(&entry);
                if (open.empty()) {
                    BatchLog("Not need upload batch log while enabled but logs empty.");
                    m_uploading = false;
                    return;
                }
                BatchLog("Start upload batch log.count=" + std::to_string(open.size()));
                // Five open records and a batch size of 2 give batches of 2, 2 and 1. The ids and
                // records of a batch are collected side by side, so the answer can be matched to
                // its entries.
                for (size_t at = 0; at < open.size(); at += kBatchSize) {
                    batches.emplace_back();
                    for (size_t i = at; i < std::min(open.size(), at + kBatchSize); ++i) {
                        open[i]->inFlight = true;
                        batches.back().first.push_back(open[i]->id);
                        batches.back().second.push_back(open[i]->record);
                    }
                }
            }
            // Set before the first batch is handed over. An early answer would otherwise count
            // down from a number that is not there yet.
            m_openBatches = static_cast<int>(batches.size());
            size_t sent = 0;
            for (const auto& batch : batches) sent += batch.first.size();
            BatchLog("Finish upload batch log.count=" + std::to_string(sent));
            // Discovery and the request layer are main-thread state.
            for (auto& [ids, records] : batches) {
                Chat::Utils::ZelThreadMgr::RunInMainThread([this, ids = ids, records = records] {
                    SDKGateway::UploadBatchLog(records, [this, ids](bool success, const std::string& message,
                                                                    const std::string& content) {
                        BatchLog(Engine::Format(
                            "Finish upload one batch log.success:{0}, message:{1}, content:{2}", success,
                            message, content));
                        Finished(ids, success);
                    });
                });
            }
        } catch (const std::exception& e) {
            BatchLog(std::string("Exception upload batch log. e=") + e.what());
            m_uploading = false;
        }
    });
}

// Goes back to the worker, so the answer takes its turn among the saves. On success the batch
// leaves the list and the journal records the removal; on failure its entries are released and the
// next UploadBatchLog sends them again.
void UploadLogUtil::Finished(const std::vector<uint64_t>& ids, bool success) {
    RunOnWorker([this, ids, success] {
        try {
            std::lock_guard lock(m_storeMutex);
            LoadLocked();
            if (success && m_entries.empty()) {
                BatchLog("Not need delete log info async while local list is empty.count=" +
                         std::to_string(ids.size()));
            } else if (success) {
                // Matched by id, not position, because saves and drops may have shifted the list
                // since the batch was made.
                auto sent = [&](const Entry& entry) {
                    return std::find(ids.begin(), ids.end(), entry.id) != ids.end();
                };
                std::vector<const Entry*> accepted;
                for (const auto& entry : m_entries)
                    if (sent(entry)) accepted.push_back(&entry);
                // Must come before the erase, as accepted points into m_entries. The append comes
                // after it, so that a fold started there no longer contains the sent records.
                const std::string line = RemovalLine(accepted);
                std::erase_if(m_entries, sent);
                AppendLocked(line);
                BatchLog("Finish delete log info async.count=" + std::to_string(ids.size()));
            } else {
                for (auto& entry : m_entries)
                    if (std::find(ids.begin(), ids.end(), entry.id) != ids.end()) entry.inFlight = false;
            }
        } catch (const std::exception& e) {
            BatchLog(Engine::Format("Exception delete log info async.count={0} e={1}", ids.size(), e.what()));
        }
        // Stands outside the try, so a batch counts as answered even if handling it threw.
        // Otherwise m_uploading would stay set and block later uploads.
        if (--m_openBatches == 0) m_uploading = false;
    });
}

// Must not be called from a store job: that job is itself counted, so the wait would not end. It
// covers queued store work, not uploads whose answer is still to come.
void UploadLogUtil::WaitForStoreJobs() {
    std::unique_lock lock(g_pendingMutex);
    g_pendingDone.wait(lock, [] { return g_pendingStoreJobs == 0; });
}

// Waits first, so records saved before the call are included, then returns copies the caller may
// keep.
std::vector<UploadLogUtil::BatchRecord> UploadLogUtil::StoredBatchLogs() {
    WaitForStoreJobs();
    std::lock_guard lock(m_storeMutex);
    LoadLocked();
    std::vector<BatchRecord> out;
    for (const auto& entry : m_entries) out.push_back(entry.record);
    return out;
}

// Brings the memory back to the state before the first load but leaves the files alone, so the
// next job reads them again as after a restart. It does not wait for queued jobs; a test calls
// WaitForStoreJobs first if some may be pending.
void UploadLogUtil::ResetBatchLogForTests() {
    std::lock_guard lock(m_storeMutex);
    CloseJournalLocked();
    m_loaded = false;
    m_entries.clear();
    m_journalBytes = 0;
    m_snapshotBytes = 0;
    m_snapshotName.clear();
    m_journalStale = false;
    m_nextId = 1;
    m_lastTimestamp = 0;
    m_uploading = false;
    m_openBatches = 0;
}

void UploadLogUtil::UploadCallbackByGameIdWithDefaultSwitchOn(const std::string& action,
                                                              const std::string& code, const std::string& msg,
                                                              const std::string& platform,
                                                              const std::string& extensionParam) {
    std::string game = V3SDKManager::Instance().appInfo().GameId;
    // The cast matters: tolower is undefined for negative values, which a plain char can hold.
    for (auto& c : game) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (game != Utils::GlobalUtil::GAME_ID_R8V5 ||
        ZelSwitch::GetSwitch(ZelSwitch::Key_DisableUploadFailLog, false))
        return;
    UploadCallbackIgnoreEnableLogSwitch(action, code, msg, platform, extensionParam);
}

namespace {

// Shared answer callback of the single uploads. It captures nothing, so it does not matter how
// late the answer comes. A failed upload is only logged here, not stored or retried.
void LogFinished(bool success, const std::string& message, const std::string& content) {
    if (auto* log = Utils::LogUtil::I())
        log->Log(Engine::Format("Finish upload log to server success:{0}, message:{1}, content:{2}", success,
                                message, content));
}

// Invalid UTF-8 in a field is replaced, so such a message is still sent and does not end in the
// caller's catch block.
std::string Compact(const nlohmann::ordered_json& object) {
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Does nothing unless its own switch is on; IsEnableLog plays no part. The message is scrubbed
// before the try, so the catch block can log the same scrubbed text.
void UploadLogUtil::UploadTranslationError(const std::string& code, const std::string& msg) {
    if (!ZelSwitch::GetSwitch(ZelSwitch::Key_TranslationErrror, false)) return;
    const std::string cleanMsg = Utils::LogScrubber::Scrub(msg);
    try {
        if (auto* log = Utils::LogUtil::I())
            log->Log("UploadTranslationError to server. code:" + code + " msg:" + cleanMsg);
        auto& manager = V3SDKManager::Instance();
        nlohmann::ordered_json common;
        common["client_id"] = manager.appInfo().ClientId();
        common["device_id"] = ZqOpenUDID::GetDeviceUniqueIdentifier();
        common["account_id"] = manager.AccountId();
        common["character_id"] = manager.CharacterInfo()->CharacterId;
        common["bundle_id"] = Utils::CommonUtil::GetBundleId();
        common["sdk_version"] = manager.GetSDKVersion();
        common["device_info"] = Utils::GlobalUtil::sDeviceInfo.Get();
        SDKGateway::UploadLogInfo(TranslationError, Utils::LogScrubber::Scrub(code), cleanMsg, "default",
                                  Utils::LogScrubber::Scrub(Compact(common)), LogFinished);
    } catch (const std::exception& e) {
        if (auto* log = Utils::LogUtil::I())
            log->Log(Engine::Format("Exception UploadTranslationError to server. e={0}, code:{1}, msg:{2}",
                                    e.what(), code, cleanMsg));
    }
}

// The cache travels inside the JSON context, while code and message stay empty. It is scrubbed
// together with the other fields after serializing.
void UploadLogUtil::UploadSessionListCache(const std::string& cacheContent) {
    if (!ZelSwitch::GetSwitch(ZelSwitch::Key_UploadSessionList, false)) return;
    try {
        if (auto* log = Utils::LogUtil::I()) log->Log("UploadSessionListCache to server.");
        auto& manager = V3SDKManager::Instance();
        nlohmann::ordered_json cache;
        cache["client_id"] = manager.appInfo().ClientId();
        cache["account_id"] = manager.AccountId();
        cache["character_id"] = manager.CharacterInfo()->CharacterId;
        cache["sdk_version"] = manager.GetSDKVersion();
        cache["cache_content"] = cacheContent;
        SDKGateway::UploadLogInfo(UploadSessionCache, "", "", "default",
                                  Utils::LogScrubber::Scrub(Compact(cache)), LogFinished);
    } catch (const std::exception& e) {
        if (auto* log = Utils::LogUtil::I())
            log->Log(Engine::Format("Exception UploadSessionListCache to server. e={0}", e.what()));
    }
}

// Turns the code into decimal text and goes through the string overload, so the IsEnableLog check
// is in one place.
void UploadLogUtil::UploadCallback(const std::string& action, int32_t code, const std::string& msg,
                                   const std::string& platform, const std::string& extensionParam) {
    UploadCallback(action, std::to_string(code), msg, platform, extensionParam);
}

void UploadLogUtil::UploadCallback(const std::string& action, const std::string& code, const std::string& msg,
                                   const std::string& platform, const std::string& extensionParam) {
    if (!IsEnableLog) return;
    SendSingle(action, code, msg, platform, extensionParam, "UploadCallback");
}

// Takes msg before code, the reverse of UploadCallback. Both are strings, so swapped arguments
// would compile without a complaint.
void UploadLogUtil::UploadApiInvoke(const std::string& action, const std::string& msg,
                                    const std::string& code, const std::string& platform,
                                    const std::string& extensionParam) {
    if (!IsEnableLog) return;
    SendSingle(action, code, msg, platform, extensionParam, "UploadApiInvoke");
}

// Sends even while IsEnableLog is off. It uses the same log type as UploadCallback, so the entries
// do not differ in log_type.
void UploadLogUtil::UploadCallbackIgnoreEnableLogSwitch(const std::string& action, const std::string& code,
                                                        const std::string& msg, const std::string& platform,
                                                        const std::string& extensionParam) {
    if (auto* log = Utils::LogUtil::I()) log->Log("UploadCallbackIgnoreEnableLogSwitch");
    SendSingle(action, code, msg, platform, extensionParam, "UploadCallback");
}

// Common end of the single uploads: scrubs the fields, adds the device and account context as JSON
// and hands everything to the gateway. Exceptions are logged and go no further, so a failed log
// upload does not disturb the caller.
void UploadLogUtil::SendSingle(const std::string& action, const std::string& code, const std::string& msg,
                               const std::string& platform, const std::string& extensionParam,
                               const std::string& logType) {
    // Callers pass answer texts in any field (a gateway answer as the platform, say): every
    // field is scrubbed before anything leaves the device.
    using Utils::LogScrubber;
    // The scrubbed copies are made before the try, because the catch block logs them as well.
    const std::string cleanAction = LogScrubber::Scrub(action);
    const std::string cleanCode = LogScrubber::Scrub(code);
    const std::string cleanMsg = LogScrubber::Scrub(msg);
    const std::string cleanPlatform = LogScrubber::Scrub(platform);
    try {
        if (auto* log = Utils::LogUtil::I())
            log->Log("Upload log to server. action:" + cleanAction + " code:" + cleanCode +
                     " msg:" + cleanMsg + " logType:" + logType + " platform:" + cleanPlatform);
        auto& manager = V3SDKManager::Instance();
        nlohmann::ordered_json common;
        common["client_id"] = manager.appInfo().ClientId();
        common["device_id"] = ZqOpenUDID::GetDeviceUniqueIdentifier();
        common["log_type"] = logType;
        common["account_id"] = manager.AccountId();
        common["character_id"] = manager.CharacterInfo()->CharacterId;
        common["bundle_id"] = Utils::CommonUtil::GetBundleId();
        common["sdk_version"] = manager.GetSDKVersion();
        common["device_info"] = Utils::GlobalUtil::sDeviceInfo.Get();
        // Left out when empty, so the key is present only if the caller passed something. It gets
        // no scrub of its own here; the one over the whole JSON below covers it.
        if (!extensionParam.empty()) common["extension_param"] = extensionParam;
        SDKGateway::UploadLogInfo(cleanAction, cleanCode, cleanMsg, cleanPlatform,
                                  LogScrubber::Scrub(Compact(common)), LogFinished);
    } catch (const std::exception& e) {
        if (auto* log = Utils::LogUtil::I())
            log->Log(Engine::Format(
                "Exception upload log to server. e={0}, action:{1}, code:{2}, msg:{3} logType={4}, "
                "platform:{5}",
                e.what(), cleanAction, cleanCode, cleanMsg, logType, cleanPlatform));
    }
}

}  // namespace Zel

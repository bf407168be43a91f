/*
 * Keeps mails and the table of which box lists which mail in memory, and mirrors them to encrypted
 * files through one background writer. Public methods change memory under a recursive mutex and
 * queue a whole record or a deletion; CheckSaveTask carries the tasks out in order. The box table
 * is looked up in memory, then in the queue, then on disk. Init starts the writer,
 * UpdateBoxMailIDList must follow a change of character, and DeInit drains the queue.
 */
#include "sdk/services/mail/MailCacheManager.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <variant>

#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Prefs.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/services/mail/MailCacheCipher.hpp"
#include "sdk/services/mail/MailRecordCodec.hpp"

namespace Zel {

namespace fs = std::filesystem;
using Entry = MailCacheManager::BoxEntry;
using Table = MailCacheManager::BoxTable;
using IdList = MailCacheManager::MailIdList;

using MailCacheCipher::CryptoError;
using MailCacheCipher::Open;
using MailCacheCipher::Seal;
using MailRecordCodec::Decode;
using MailRecordCodec::Encode;
using MailRecordCodec::Record;

namespace {

void Info(const std::string& message) {
    if (auto* log = Utils::LogUtil::I()) log->Log(message);
}
void Error(const std::string& message) {
    if (auto* log = Utils::LogUtil::I()) log->LogError(message);
}

// ---- state ----

struct SerializeTask {
    std::string filePath;
    std::optional<Record> data;  // none: delete the file
    // Ends the writer once it is reached; the other fields are then ignored.
    bool stop = false;
    std::string aad;  // the path below the cache root, taken when queued
};

// Two locks split the fields: `mutex` guards the mail data and paths, `queueMutex` the writer's
// queue. Where both are needed `mutex` is taken first, and the writer loop takes only
// `queueMutex`, so a slow disk write does not block readers of the mail data.
struct State {
    // Recursive because the methods call each other with it held, for example MoveMail calls
    // RemoveMail, which calls GetBoxID.
    std::recursive_mutex mutex;
    std::atomic<int64_t> biggestMailId{0};
    // -1 means that Init has not yet read the stored count.
    std::atomic<int32_t> cryptoFailedCount{-1};
    IdList mailIdList;
    std::map<int64_t, MailData> mailDataCache;
    // Empty optional: not loaded for this character. An engaged but empty table: loaded, and no
    // mail is listed.
    std::optional<Table> boxTable;
    std::string persistentPath;
    bool persistentKnown = false;
    bool rootCreated = false;
    MailCacheManager::MissingMailFetcher fetcher;

    std::mutex queueMutex;
    std::condition_variable queueCv, idleCv;
    std::deque<SerializeTask> tasks;
    bool busy = false;
    // Tests hold the writer to see what goes on while writes are still queued.
    bool held = false;
    // The task the writer is on (its file may not be in place yet).
    std::optional<SerializeTask> current;
    std::thread writer;
    std::optional<Engine::EventHandle> quitting;

    // The writer works on these members, so it has to end before they are destroyed; destroying a
    // joinable std::thread would also terminate the process.
    ~State() { StopWriter(); }

    void StopWriter() {
        if (!writer.joinable()) return;
        {
            std::lock_guard lock(queueMutex);
            // A writer still held would never reach the stop task, and the join below would hang.
            held = false;
            // Goes to the back, so changes queued earlier are still written.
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

// Makes `folder` when missing; a failure is logged and the caller goes on with its path.
bool CreateCachingDirectoryWithPath(const std::string& folder) {
    // The root is created once and the character and box folders on each path lookup, so an
    // existing folder is the usual case and returns early below.
    if (folder.empty() || folder.find_first_not_of(" \t\r\n") == std::string::npos) {
        Error("[MailCacheManager] Failed to create mail caching directory: " + folder);
        return false;
    }
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    if (ec) {
        Error("[MailCacheManager] Failed to create mail caching directory: " + folder +
              ", error: " + ec.message());
        return false;
    }
    return true;
}

std::string CharacterId() {
    auto info = V3SDKManager::Instance().CharacterInfo();
    return info ? info->CharacterId : std::string();
}

// For the root "/data/zel/mail", the path "/data/zel/mail/character_7/mail_5" gives
// "/character_7/mail_5". This text is authenticated with the file, so the files still open if the
// whole root moves, but not if one file is moved inside it.
std::string Relative(const std::string& path) {
    std::string root = MailCacheManager::CachingDataPath();
    return path.starts_with(root) ? path.substr(root.size()) : path;
}

// Only the box table's file moves the crypto failure count; a single unreadable mail does not. The
// test for an empty path matters because GetCachingDataPath returns an empty path for a refused
// character id, and two empty paths would compare equal.
bool IsBoxTablePath(const std::string& path) {
    return !path.empty() &&
           path == MailCacheManager::GetCachingDataPath(MailCacheManager::MailBoxCacheKey, true);
}

void StoreCryptoCount(bool failed) {
    // The value is taken now and captured, so the main thread stores the count as it stood at this
    // call.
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
    // A count not yet loaded starts from zero: -1 becomes 1, and 2 becomes 3.
    S().cryptoFailedCount = (count < 0 ? 0 : count) + 1;
    StoreCryptoCount(true);
}

void Queue(std::string path, std::optional<Record> data) {
    State& s = S();
    // Worked out before `queueMutex` is taken: Relative locks the state mutex, and other threads
    // take `queueMutex` while holding that one. The opposite order here could deadlock.
    std::string aad = Relative(path);
    {
        std::lock_guard lock(s.queueMutex);
        // With no writer running the task waits in the queue for the next Init. A task with an
        // empty path is taken and dropped by the writer.
        s.tasks.push_back(SerializeTask{std::move(path), std::move(data), false, std::move(aad)});
    }
    s.queueCv.notify_one();
}

// Reads one record file; a missing, undecryptable or undecodable file gives nothing, and the
// callers treat these alike. Only the decryption result touches the failure count, through the two
// functions above.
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
        // Must be the same relative path that Queue recorded for Seal, or the authentication
        // fails.
        plain = Open(bytes.str(), Relative(path));
    } catch (const CryptoError& e) {
        // A file of the earlier format is read once and written again in the current one.
        if (auto earlier = MailCacheCipher::OpenEarlierFormat(bytes.str())) {
            try {
                // Throws when the bytes are no record, and then the count is raised as for any
                // file that fails to decrypt.
                Record record = Decode(*earlier);
                ResetCryptoFailedCount(path);
                Info("[MailCacheManager] rewrite file of the earlier format " + path);
                // Only queued: until the writer gets to it, the disk still holds the earlier
                // format, and reading it again takes this branch again.
                Queue(path, record);
                return record;
            } catch (const std::exception&) {
                // Not a record after all: handled as a file that does not decrypt.
            }
        }
        RecordCryptoFailedCount(path);
        Info("[MailCacheManager] Fail to deserialize crypto file " + path + ": " + e.what() +
             "  path=" + path);
        return std::nullopt;
    }
    try {
        // The bytes are authentic at this point, so a failure to decode is logged as an error and
        // leaves the crypto count alone.
        Record record = Decode(plain);
        ResetCryptoFailedCount(path);
        return record;
    } catch (const std::exception& e) {
        Error("[MailCacheManager] Fail to deserialize file " + path + ": " + e.what() + "  path=" + path);
        return std::nullopt;
    }
}

// Runs on the writer thread. Failures to encode or seal are logged here and leave the existing
// file untouched; a failed write is thrown for CheckSaveTask to log.
void SerializeObject(const Record& data, const std::string& path, const std::string& aad) {
    const auto failed = [&path](const char* what, const std::exception& e) {
        std::error_code ec;
        Error(std::string("[MailCacheManager] Fail to serialize ") + what + " to path " + path + ": " +
              e.what() + " " + (fs::exists(path, ec) ? "True" : "False") + " path=" + path);
    };
    std::string plain, sealed;
    try {
        plain = Encode(data);
    } catch (const std::exception& e) {
        failed("object", e);
        return;
    }
    try {
        // Uses the path text taken when the task was queued, which spares the writer the state
        // mutex.
        sealed = Seal(plain, aad);
    } catch (const std::exception& e) {
        failed("crypto object", e);
        return;
    }
    // Mail contents are the player's own: readable by this user only.
    std::string failure = Engine::WriteFileAtomic(path, sealed, {.mode = 0600});
    if (!failure.empty()) throw std::runtime_error(failure);
}

void DeleteFile(const std::string& path) {
    std::error_code ec;
    // A mail that never reached the disk has no file, and that is no error.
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
            // Tasks leave strictly from the front, so a deletion followed by a write of the same
            // path ends with the file present.
            s.queueCv.wait(lock, [&] { return !s.tasks.empty() && !s.held; });
            task = std::move(s.tasks.front());
            s.tasks.pop_front();
            s.busy = !task.stop;
            // Set under the same lock that removed the task from the queue. Otherwise
            // PendingChange could miss the change between the two and read an old file. It is a
            // copy because the writer uses `task` without the lock.
            if (s.busy) s.current = task;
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
            // Reached after a failure too, or Flush would wait forever.
            s.busy = false;
            s.current.reset();
        }
        s.idleCv.notify_all();
    }
    // The stop task leaves the loop before its notify, so a Flush that was waiting for the queue
    // to empty needs this last wake-up.
    s.idleCv.notify_all();
    Info("Mail cache manager's save task circle is END.");
}

// The newest change of `path` still waiting for the writer (or being written): a record, or
// none for a deletion; nothing when the file on disk is the latest.
std::optional<std::optional<Record>> PendingChange(const std::string& path) {
    State& s = S();
    std::lock_guard lock(s.queueMutex);
    // Searched from the back, since the latest of several changes to one path wins; the task in
    // the writer's hands is older than all queued ones and comes last.
    for (auto it = s.tasks.rbegin(); it != s.tasks.rend(); ++it)
        if (!it->stop && it->filePath == path) return it->data;
    if (s.current && s.current->filePath == path) return s.current->data;
    return std::nullopt;
}

// Loads the table of the current character on first use. Callers hold the state mutex, and the
// reference stays good only while they do, because UpdateBoxMailIDList drops the table.
Table& BoxTableLocked() {
    State& s = S();
    if (!s.boxTable) {
        const std::string path =
            MailCacheManager::GetCachingDataPath(MailCacheManager::MailBoxCacheKey, true);
        // A table still queued (a character logged in again before its files were written)
        // is read from the queue: the switch never waits for the disk.
        auto pending = path.empty() ? std::nullopt : PendingChange(path);
        // A queued deletion is a pending change without a record, so it gives an empty table and
        // the old file is not read.
        auto record = pending ? *pending : DeserializeObject(path);
        if (record && std::holds_alternative<Table>(*record)) {
            s.boxTable = std::get<Table>(std::move(*record));
        } else {
            // Remembered as loaded, so an absent or unreadable file is not tried again on each
            // call.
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
        // With mails 1 and 3 in box 5 and mail 2 in box 6, the ids {1, 2, 3} give (5, {1, 3}) and
        // (6, {2}). Ids that no box lists are logged with the caller's text and left out.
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

// Shared path of all flag updates: groups the ids by box, loads the mails, lets `change` edit each
// copy, then stores the result in the table entry and in the record. `change` runs with the state
// mutex held and is called only for mails that have a Base.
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
            // The entry repeats the time and flags of the record. Unread counts and the list of
            // mails needing an update are worked out from entries alone, so both have to change
            // together.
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
    // One save covers all groups; the entries changed above are only in memory until here.
    MailCacheManager::SaveBoxMailIDList();
}

// Removes the atomic writer's temporary files below `root` (full copies of records).
void SweepTemporaryFiles(const std::string& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;
    // Collected first and removed afterwards, so the folders do not change under the iterator.
    std::vector<fs::path> leftovers;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && Engine::IsAtomicTempName(it->path().filename().string()))
            leftovers.push_back(it->path());
    }
    for (const auto& path : leftovers) {
        fs::remove(path, ec);
        if (ec)
            Error("[MailCacheManager] Fail to remove a temporary file: " + path.string() +
                  ", error: " + ec.message());
    }
}

}  // namespace

// ---- paths ----

std::string MailCacheManager::CachingDataPath() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // The platform is asked once and the answer kept, so paths stay the same for the whole run.
    if (!s.persistentKnown) {
        s.persistentPath = Engine::Application::PersistentDataPath();
        s.persistentKnown = true;
    }
    return s.persistentPath + "/zel/mail";
}

// Builds root/name or root/character_<id>/name and creates the folders on the way. An empty `name`
// gives the folder itself with its closing slash. Callers must expect an empty result, which means
// the character id was refused.
std::string MailCacheManager::GetCachingDataPath(std::string_view name, bool playerSpecified) {
    const std::string root = CachingDataPath();
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        // Marked only on success, so a failed creation is tried again at the next call.
        if (!s.rootCreated) s.rootCreated = CreateCachingDirectoryWithPath(root);
    }
    std::string path = root + "/";
    if (playerSpecified) {
        // Read on each call, so the path follows the current login. With nobody logged in the id
        // is empty and the folder is plain "character_".
        std::string id = CharacterId();
        // The id names a folder: only one plain path component is accepted.
        if (!id.empty() && !Engine::PathSafety::IsSafeComponent(id)) {
            Error("[MailCacheManager] Failed to create mail caching directory: character_" + id);
            return {};
        }
        path += "character_" + id + "/";
        CreateCachingDirectoryWithPath(path);
    }
    return path + std::string(name);
}

// Mail 9 in box 3 of character 42 lands in "character_42/box_3/mail_9" below the root. The box is
// part of the path, so moving a mail means a new file.
std::string MailCacheManager::GetMailCachingDataPath(std::string_view name, int32_t boxId) {
    const std::string character = GetCachingDataPath("", true);
    if (character.empty()) return character;
    const std::string box = character + "box_" + std::to_string(boxId) + "/";
    CreateCachingDirectoryWithPath(box);
    return box + std::string(name);
}

// ---- lifecycle ----

void MailCacheManager::Init() {
    State& s = S();
    // Read again on each call, also when the writer is already running.
    s.cryptoFailedCount = Engine::Prefs::GetInt(MailCryptoFailedKey, 0);
    if (s.writer.joinable()) return;
    // No writer runs: a temporary file left here is a write that a crash cut short.
    SweepTemporaryFiles(MailCacheManager::CachingDataPath());
    s.writer = std::thread(CheckSaveTask);
    // Registered once, even when DeInit and Init are called repeatedly.
    if (!s.quitting) s.quitting = Engine::Application::Quitting().Add([] { DeInit(); });
    Info("Initialed zel sdk mail cache manager.");
}

void MailCacheManager::HoldWriterForTests(bool held) {
    State& s = S();
    {
        std::lock_guard lock(s.queueMutex);
        s.held = held;
    }
    // A release has to wake the writer, which may be waiting with tasks in the queue.
    s.queueCv.notify_all();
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
    // An empty queue is not enough: the last task leaves the queue before its file is written, and
    // `busy` covers that time. A held writer with queued tasks keeps this waiting.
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
    // The previous character's files may still be queued: they are written in the background.
    // Records stay in memory (they are found by mail id).
    std::lock_guard lock(s.mutex);
    // The table carries no character id, so the previous character's entries would stay in use
    // until dropped here. The next line loads the table for whoever is logged in now.
    s.boxTable.reset();
    BoxTableLocked();
}

MailCacheManager::BoxTable MailCacheManager::LoadBoxMailIDList() {
    std::lock_guard lock(S().mutex);
    return BoxTableLocked();
}

// Sorts each box with the newest mail first, raises the biggest mail id and queues the whole
// table. AddBoxMailID and RemoveBoxMailID change memory only, so a caller has to end with this for
// the change to last and for pages to come in order.
void MailCacheManager::SaveBoxMailIDList() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Table& table = BoxTableLocked();
    for (auto& [boxId, entries] : table) {
        // Stable, so mails with equal times keep their order and pages do not shuffle between
        // saves.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.CreateTime > b.CreateTime; });
        if (!entries.empty()) {
            // The front entry is the newest by time. With mail 7 at time 100 and mail 9 at time
            // 200, this is 9, and a stored 4 is raised to 9.
            int64_t first = entries.front().MailId;
            int64_t current = s.biggestMailId.load();
            // A failed exchange reloads `current`, so the loop ends once the stored id is at least
            // `first`; the value never goes down here.
            while (first > current && !s.biggestMailId.compare_exchange_weak(current, first)) {
            }
        }
    }
    // The record is a copy, so the table can change again while the writer works.
    Queue(GetCachingDataPath(MailBoxCacheKey, true), Record(table));
}

void MailCacheManager::AddBoxMailID(int64_t mailId, int32_t boxId, double createTime, int32_t flags) {
    std::lock_guard lock(S().mutex);
    auto& entries = BoxTableLocked()[boxId];
    // An id already in the box keeps its entry, with its old time and flags; ApplyFlagChange is
    // what refreshes them. The new entry goes to the end and is sorted by the next save.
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

// Scans every box and returns the first that lists the mail, so the cost grows with the whole
// table.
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
        // A box whose mails were all removed keeps its empty key in the table and is not reported.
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
            // A mail drops out only when it is read and its attachment is taken; one that is read
            // with the attachment still waiting is listed.
            if (!MailData::IsRead(e.Flags) || !MailData::IsGetAttachment(e.Flags)) out.push_back(e.MailId);
        }
    }
    return out;
}

// Returns the page after `startMailId`. For a box holding 9, 8, 7, 6 and a page size of 2, start 8
// gives {7, 6}, start 6 gives an empty list, and an id not in the box gives {9, 8} from the top.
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
    // A negative size would turn into a huge one in the size_t cast below.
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
// Runs plain record bytes through Decode and Encode without touching files or the cache; bytes
// that do not decode give nothing.
std::optional<std::string> MailCacheManager::ReencodeRecord(std::string_view plain) {
    try {
        return Encode(Decode(plain));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void MailCacheManager::ResetBiggestMailIdForTests() { S().biggestMailId = 0; }

void MailCacheManager::ResetMemoryForTests() {
    // Comes first, so with a running writer the files hold all changes before memory is dropped.
    Flush();
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.boxTable.reset();
    s.mailDataCache.clear();
    s.mailIdList.clear();
    // A new process asks the platform for its data folder again.
    s.persistentKnown = false;
    s.rootCreated = false;
}

// ---- mail records ----

void MailCacheManager::SaveMail(const MailData& mail) {
    if (!mail.Base) return;
    std::lock_guard lock(S().mutex);
    S().mailDataCache[mail.MailId()] = mail;
    // Changes the table in memory only: after saving mails the caller still has to call
    // SaveBoxMailIDList.
    AddBoxMailID(mail.MailId(), mail.BoxId(), mail.Base->CreateTime, mail.Base->Flags);
    Queue(MailFilePath(mail.MailId(), mail.BoxId()), Record(mail));
}

// Replaces the record in memory and on disk but leaves the table as it is; ApplyFlagChange updates
// the entry itself.
void MailCacheManager::UpdateMail(const MailData& mail) {
    if (!mail.Base) return;
    std::lock_guard lock(S().mutex);
    S().mailDataCache[mail.MailId()] = mail;
    Queue(MailFilePath(mail.MailId(), mail.BoxId()), Record(mail));
}

// Returns the mails in the order asked, leaving out those that could not be read. Those are also
// taken out of the box table and passed to the fetcher, so a lost file leads to a new request and
// not to an entry without a mail.
std::vector<MailData> MailCacheManager::LoadMails(const MailIdList& mailIds, int32_t boxId) {
    State& s = S();
    std::vector<MailData> found;
    IdList missing;
    MissingMailFetcher fetcher;
    {
        std::lock_guard lock(s.mutex);
        for (auto id : mailIds) {
            // The cache is keyed by mail id alone; `boxId` only picks the file and the table row.
            if (auto it = s.mailDataCache.find(id); it != s.mailDataCache.end()) {
                found.push_back(it->second);
                continue;
            }
            auto record = DeserializeObject(MailFilePath(id, boxId));
            // A file holding another kind of record, no Base or another mail's id counts as
            // missing.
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
        // Copied under the lock, so SetMissingMailFetcher can replace it without disturbing the
        // call below.
        fetcher = s.fetcher;
    }
    if (fetcher) fetcher(missing);
    return found;
}

std::optional<std::vector<MailData>> MailCacheManager::LoadMails(int32_t boxId, int64_t startMailId,
                                                                 int32_t pageSize) {
    IdList page = GetMailIDListWith(boxId, startMailId, pageSize);
    // Nothing means the page has no ids. An empty vector means there were ids, but none of their
    // mails could be read.
    if (page.empty()) return std::nullopt;
    return LoadMails(page, boxId);
}

std::vector<MailData> MailCacheManager::LoadMailsPublic(const MailIdList& mailIds, int32_t boxId) {
    IdList listed;
    for (auto id : mailIds) {
        // Ids the box does not list are dropped here, because LoadMails would treat them as lost
        // and pass them to the fetcher.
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
        // Looked up per id, so the mails may come from different boxes. An id given twice is no
        // longer listed the second time and is only logged.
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
    // The entries name the files to delete, so this loop has to run before they are cleared.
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
        // Loaded before RemoveMail, which erases the cached records and queues the deletion of
        // their files; `mails` holds copies that outlast both.
        auto mails = LoadMails(ids, boxId);
        RemoveMail(ids);
        for (auto& mail : mails) {
            if (!mail.Base) continue;
            mail.Base->BoxId = targetBoxId;
            // Queued after the deletion. When the target is the mail's present box both tasks name
            // the same file, and this order leaves it in place.
            SaveMail(mail);
        }
    }
    // SaveMail put the entries at the end of the target box; this sorts them in and stores the
    // table.
    if (!groups.empty()) SaveBoxMailIDList();
}

// Treats each requested mail missing from the answer as deleted: {1, 2, 3} asked and 1 and 3
// answered removes 2. An empty answer removes all of them, so call it only with the result of a
// request that succeeded.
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
    // A missing list stays missing and an empty one stays empty.
    if (!mailIds || mailIds->empty()) return mailIds;
    State& s = S();
    std::lock_guard lock(s.mutex);
    IdList out;
    for (auto id : *mailIds) {
        auto it = s.mailDataCache.find(id);
        // Only mails in memory can be known as read; one that is not loaded is kept, and its file
        // is not consulted.
        if (it != s.mailDataCache.end() && it->second.Base && it->second.Base->IsRead()) continue;
        out.push_back(id);
    }
    return out;
}

// ---- flag updates ----

void MailCacheManager::UpdateMailFlags(const MailIdList& mailIds,
                                       const std::function<void(MailData&)>& change) {
    ApplyFlagChange(mailIds, "Update mail flag,Not found mailId's box.", [&](MailData& m) {
        // Calling an empty std::function throws; without a function the flags stay as they are,
        // but the records are still queued.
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
                // With several notifications for one mail the first in the list decides.
                return;
            }
        }
    });
}

// ---- mail id list ----

void MailCacheManager::SaveMailIDList(const std::optional<MailIdList>& mailIds) {
    // A missing list leaves the saved one alone, while an empty list replaces it.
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
    // An engaged empty table, so the next access does not go back to the queue or the disk. The
    // mail records and their files are left alone.
    S().boxTable = Table{};
    Queue(GetCachingDataPath(MailBoxCacheKey, true), std::nullopt);
}

}  // namespace Zel

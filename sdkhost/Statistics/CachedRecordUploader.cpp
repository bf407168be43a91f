#include "sdkhost/Statistics/CachedRecordUploader.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/Runtime/Collection/CachePool.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/StrictNumber.hpp"

namespace Qvn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuffix = ".bin";

using Buffer = std::shared_ptr<std::string>;

const std::vector<std::string> kNoTier;

// A record id read back from a name or key; 0 when it is not a number.
int64_t ReadId(const std::string& text) { return Engine::ParseStrictInt64(text).value_or(0); }

}  // namespace

struct CachedRecordUploader::Pool {
    CachePool<Buffer, int> pool{5, 10, [](const int&) { return std::make_shared<std::string>(); },
                                [](Buffer) {},
                                [](const Buffer& buffer) {
                                    // Emptied whole, so a pooled buffer holds no earlier record's bytes.
                                    buffer->clear();
                                    buffer->shrink_to_fit();
                                    return true;
                                }};
};

std::vector<std::string> CachedRecordUploader::Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

CachedRecordUploader::CachedRecordUploader(Names names, Put put)
    : m_Names(std::move(names)), m_Put(std::move(put)) {}

void CachedRecordUploader::DebugLog(const std::string& line) const {
    if (m_State.debug) Engine::Log::Info(line);
}

std::string CachedRecordUploader::Path(const std::string& fileName) const {
    return (fs::path(m_Names.cacheDir()) / fileName).string();
}

void CachedRecordUploader::Encode(const Record& msg, const std::function<void(std::string_view bytes)>& use) {
    Buffer buffer =
        m_State.buffers ? m_State.buffers->pool.Get(m_Names.bufferKey, 0) : std::make_shared<std::string>();
    auto giveBack = [this, &buffer] {
        if (m_State.buffers && buffer) m_State.buffers->pool.Release(m_Names.bufferKey, std::move(buffer));
    };
    try {
        buffer->clear();
        msg->Encode(*buffer);
        use(*buffer);
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
}

void CachedRecordUploader::LoadRecordId() {
    m_State.recordId = ReadId(Engine::Prefs::GetString(m_Names.recordIdKey, "0"));
    m_State.recordIdLoaded = true;
}

int64_t CachedRecordUploader::NextRecordId() {
    // Also before the uploader starts: the id goes on from the stored one, never back.
    if (!m_State.recordIdLoaded) LoadRecordId();
    ++m_State.recordId;
    Engine::Prefs::SetString(m_Names.recordIdKey, std::to_string(m_State.recordId));
    // The id names the retry files: a reused id after a crash would hide a new record
    // behind an old file of the same name.
    Engine::Prefs::Save();
    return m_State.recordId;
}

bool CachedRecordUploader::HasFreeSlot() const { return m_State.running < m_Names.maxRunningRequests; }

std::vector<std::string> CachedRecordUploader::ListFolder() const {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(m_Names.cacheDir(), error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

bool CachedRecordUploader::IsCacheName(const std::string& name) const {
    return name.rfind(m_Names.filePrefix, 0) == 0 && name.size() >= 4 &&
           name.compare(name.size() - 4, 4, kSuffix) == 0;
}

void CachedRecordUploader::CreatePools() { m_State.buffers = std::make_shared<Pool>(); }

void CachedRecordUploader::RegisterUpdate() {
    FrameUpdateRegistry::RegisterPerSecondUpdate(m_Names.updateName,
                                                 [this](float delta) { DeployCachedRecord(delta); });
}

void CachedRecordUploader::InitCachedRecord() {
    State& s = m_State;
    s.tiers.assign(m_CachedGeneration, {});
    LoadRecordId();
    const std::string dir = m_Names.cacheDir();
    std::error_code error;
    fs::create_directories(dir, error);
    DebugLog(m_Names.service + " CachedDataDir : " + dir);
    for (const std::string& name : ListFolder()) {
        if (IsCacheName(name))
            s.tiers[0].push_back(name);
        else
            fs::remove_all(Path(name), error);
    }
    auto& first = s.tiers[0];
    if (first.size() > static_cast<size_t>(m_MaxCachedDataNum)) {
        const size_t surplus = first.size() - m_MaxCachedDataNum;
        for (size_t i = 0; i < surplus; ++i) fs::remove(Path(first[i]), error);
        first.erase(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(surplus));
    }
    s.cachedNum = static_cast<int>(first.size());
}

std::string CachedRecordUploader::CachedFileName(const std::string& name, const std::string& parameterName,
                                                 const Record& msg, int64_t id) const {
    return m_Names.filePrefix + std::to_string(id) + ";" + name + ";" + parameterName + ";" +
           std::string(msg->TypeName()) + kSuffix;
}

void CachedRecordUploader::PutRecord(const std::string& name, const std::string& parameterName,
                                     const Record& msg, int cachedTimes, int64_t recordID, const Send& send) {
    State& s = m_State;
    const std::string fileName = CachedFileName(name, parameterName, msg, recordID);
    ++s.running;
    const uint64_t generation = s.generation;
    auto fail = [=, this] {
        AddToCachedData(name, parameterName, msg, cachedTimes, recordID);
        UpdateEndCachedRecord(false, fileName);
    };
    auto threw = [=, this](const std::string& what) {
        D::Error("TraceEvent" + m_Names.service + " name: " + name + " Exception: " + what);
        fail();
    };
    try {
        if (s.debug) {
            DebugLog("TraceEvent" + m_Names.service + " name: " + name + " value:" + msg->ToString());
            DebugLog(Engine::Format("{0} CurRunningRequest:{1}  MaxRunningRequest:{2}", m_Names.service,
                                    s.running, m_Names.maxRunningRequests));
        }
        send(msg, [=, this](const Outcome& outcome) {
            if (m_State.generation != generation) return;
            if (outcome.exception) {
                threw(*outcome.exception);
                return;
            }
            if (outcome.success) {
                UpdateEndCachedRecord(true, fileName);
                return;
            }
            if (m_State.debug) {
                const std::string line = "Faild put record with Exception: " + outcome.failure;
                if (m_Names.failureLineIsError)
                    D::Error(line);
                else
                    DebugLog(line);
            }
            fail();
        });
    } catch (const std::exception& e) {
        threw(e.what());
    }
}

void CachedRecordUploader::UpdateEndCachedRecord(bool success, const std::string& fileName) {
    m_State.running = std::max(0, m_State.running - 1);
    if (!success) return;
    std::error_code error;
    if (fs::exists(Path(fileName), error)) DeleteCachedRecord(fileName);
}

void CachedRecordUploader::AddToCachedData(const std::string& name, const std::string& parameterName,
                                           const Record& msg, int cachedTimes, int64_t Id) {
    State& s = m_State;
    if (cachedTimes < m_CachedGeneration) {
        RemoveOldestCachedRecord();
        const std::string fileName = SaveCachedRecord(name, parameterName, msg, Id);
        if (fileName.empty()) return;
        if (s.tiers.size() < static_cast<size_t>(m_CachedGeneration)) s.tiers.assign(m_CachedGeneration, {});
        s.tiers[cachedTimes].push_back(fileName);
        ++s.cachedNum;
    } else if (s.debug) {
        DebugLog(Engine::Format("{0} cached record over max retry times. name:{1} value:{2}", m_Names.service,
                                name, msg->ToString()));
    }
}

std::string CachedRecordUploader::SaveCachedRecord(const std::string& name, const std::string& parameterName,
                                                   const Record& msg, int64_t id) {
    const std::string fileName = CachedFileName(name, parameterName, msg, id);
    const fs::path path = Path(fileName);
    // Names given by callers must not carry the file out of the cache folder.
    if (!Engine::PathSafety::IsSafeComponent(fileName)) {
        D::Error(m_Names.owner + " save cached data failed : " + fileName + " , e = not a file name");
        return {};
    }
    std::error_code error;
    if (fs::exists(path, error)) return fileName;
    fs::create_directories(path.parent_path(), error);
    std::string failure;
    Encode(msg, [&](std::string_view bytes) { failure = Engine::WriteFileAtomic(path, bytes); });
    if (!failure.empty()) {
        // Not kept: nothing on disk to re-send.
        D::Error(m_Names.owner + " save cached data failed : " + path.string() + " , e = " + failure);
        return {};
    }
    return fileName;
}

CachedRecordUploader::Record CachedRecordUploader::LoadCachedRecord(const std::string& fileName,
                                                                    const std::string& msgTyp) {
    const fs::path path = Path(fileName);
    std::error_code error;
    if (!fs::exists(path, error)) return nullptr;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open the file");
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (in.bad()) throw std::runtime_error("cannot read the file");
        Record record = BIRecordRegistry::InstantiateMsg(BIRecordRegistry::MsgName2ID(msgTyp));
        record->Decode(bytes.str());
        return record;
    } catch (const std::exception& e) {
        fs::remove(path, error);
        D::Error(m_Names.owner + " load cached data failed : " + path.string() +
                 " , be deleted, e = " + e.what());
        return nullptr;
    }
}

void CachedRecordUploader::DeleteCachedRecord(const std::string& fileName) {
    std::error_code error;
    fs::remove(Path(fileName), error);
}

void CachedRecordUploader::RemoveCachedDataInfoFromList(const std::string& fileName) {
    State& s = m_State;
    for (auto& tier : s.tiers) {
        auto found = std::find(tier.begin(), tier.end(), fileName);
        if (found != tier.end()) {
            tier.erase(found);
            s.cachedNum = std::max(0, s.cachedNum - 1);
            return;
        }
    }
}

void CachedRecordUploader::RemoveOldestCachedRecord() {
    State& s = m_State;
    if (s.cachedNum < m_MaxCachedDataNum) return;
    // Room for one more below the limit.
    const int before = s.cachedNum;
    for (const std::string& name : ListFolder()) {
        if (s.cachedNum < m_MaxCachedDataNum) break;
        DeleteCachedRecord(name);
        RemoveCachedDataInfoFromList(name);
    }
    const int remaining = s.cachedNum - m_MaxCachedDataNum + 1;
    if (remaining > 0 && !s.memory.empty()) {
        const int dropped = std::min(remaining, static_cast<int>(s.memory.size()));
        s.memory.erase(s.memory.begin(), s.memory.begin() + dropped);
        s.cachedNum = std::max(0, s.cachedNum - dropped);
    }
    if (s.cachedNum == before) D::Error(m_Names.service + " Remove Oldest Cached Record Failed");
}

void CachedRecordUploader::AddToCachedDataInMemory(const std::string& name, const std::string& parameterName,
                                                   Record msg, int64_t recordId) {
    RemoveOldestCachedRecord();
    m_State.memory.emplace_back(Engine::Format("{0};{1};{2}", name, parameterName, recordId), std::move(msg));
    ++m_State.cachedNum;
}

void CachedRecordUploader::DeployCachedRecord(float) {
    State& s = m_State;
    if (!s.memory.empty() && HasFreeSlot()) {
        auto [key, msg] = std::move(s.memory.front());
        s.memory.pop_front();
        s.cachedNum = std::max(0, s.cachedNum - 1);
        PutCachedRecord(key, msg);
    }
    for (int tier = 0; tier < static_cast<int>(s.tiers.size()); ++tier) {
        if (s.tiers[tier].empty() || !HasFreeSlot()) continue;
        const std::string fileName = s.tiers[tier].front();
        s.tiers[tier].erase(s.tiers[tier].begin());
        s.cachedNum = std::max(0, s.cachedNum - 1);
        PutCachedRecord(fileName, tier + 1);
    }
}

void CachedRecordUploader::PutCachedRecord(const std::string& key, const Record& msg) {
    auto parts = Split(key, ';');
    if (parts.size() != 3) {
        D::Error(m_Names.service +
                 " cached data in memory wrong, cannot get correct origin data, Delete this record " + key);
        return;
    }
    const int64_t id = ReadId(parts[2]);
    if (id == 0) {
        D::Error(m_Names.service +
                 " cached data in memory wrong, cannot get correct origin id, Delete this record " + key);
        return;
    }
    m_Put(parts[0], parts[1], msg, 0, id);
}

void CachedRecordUploader::PutCachedRecord(const std::string& fileName, int cachedTimes) {
    std::string core = fileName;
    if (core.rfind(m_Names.filePrefix, 0) == 0) core.erase(0, m_Names.filePrefix.size());
    if (core.size() >= 4 && core.compare(core.size() - 4, 4, kSuffix) == 0) core.erase(core.size() - 4);
    auto parts = Split(core, ';');
    if (parts.size() != 4) {
        D::Error(m_Names.service + " cached data wrong, cannot get correct origin data, Delete this file " +
                 fileName);
        DeleteCachedRecord(fileName);
        return;
    }
    if (Record record = LoadCachedRecord(fileName, parts[3]))
        m_Put(parts[1], parts[2], std::move(record), cachedTimes, ReadId(parts[0]));
}

const std::vector<std::string>& CachedRecordUploader::CachedTier(int tier) const {
    return tier >= 0 && tier < static_cast<int>(m_State.tiers.size()) ? m_State.tiers[tier] : kNoTier;
}

std::vector<std::string> CachedRecordUploader::MemoryQueueKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : m_State.memory) keys.push_back(entry.first);
    return keys;
}

void CachedRecordUploader::ResetForTests() {
    FrameUpdateRegistry::UnregisterPerSecondUpdate(m_Names.updateName);
    const uint64_t next = m_State.generation + 1;
    m_State = State{};
    m_State.generation = next;
}

}  // namespace Qvn

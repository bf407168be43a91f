#include "sdkhost/Statistics/KinesisAnalytics.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "common/Runtime/Collection/CachePool.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "engine/Analytics/DataStream.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "sdkhost/Statistics/KinesisConfig.hpp"

namespace Qvn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordIdKey = "KinesisRecordId";
constexpr const char* kUpdateName = "KinesisCachedRecordUpdate";
constexpr const char* kBufferKey = "KinesisBaseStream";
constexpr const char* kSuffix = ".bin";

using Buffer = std::shared_ptr<std::string>;
using BufferPool = CachePool<Buffer, int>;

struct State {
    bool debug = false;
    std::string poolId, region, identityRegion;
    int64_t recordId = 0;
    bool recordIdLoaded = false;
    std::deque<std::pair<std::string, KinesisAnalytics::Record>> memory;
    std::vector<std::vector<std::string>> tiers;
    int cachedNum = 0;
    int running = 0;
    std::shared_ptr<Engine::DataStream::StreamClient> client;
    std::unique_ptr<BufferPool> buffers;
    // Continuations of requests sent before a reset find another generation and stop.
    uint64_t generation = 1;
};

State& S() {
    static State state;
    return state;
}

const std::vector<std::string> kNoTier;

void DebugLog(const std::string& line) {
    if (S().debug) Engine::Log::Info(line);
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// A record id read back from a name or key; 0 when it is not a number.
int64_t ReadId(const std::string& text) { return Engine::ParseStrictInt64(text).value_or(0); }

fs::path CachePath(const std::string& fileName) {
    return fs::path(QvnConfig::KinesisConfig::KinesisCachedDataDir()) / fileName;
}

Buffer TakeBuffer() {
    if (!S().buffers) return std::make_shared<std::string>();
    return S().buffers->Get(kBufferKey, 0);
}

void GiveBack(Buffer buffer) {
    if (S().buffers && buffer) S().buffers->Release(kBufferKey, std::move(buffer));
}

std::string Encode(const KinesisAnalytics::Record& msg) {
    Buffer buffer = TakeBuffer();
    buffer->clear();
    msg->Encode(*buffer);
    std::string bytes = *buffer;
    GiveBack(std::move(buffer));
    return bytes;
}

int32_t DrawBucket() {
    static std::mt19937 engine{std::random_device{}()};
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    auto bucket = static_cast<int32_t>(uniform(engine) * 10000);
    return bucket == 10000 ? 0 : bucket;
}

void LoadRecordId() {
    S().recordId = ReadId(Engine::Prefs::GetString(kRecordIdKey, "0"));
    S().recordIdLoaded = true;
}

void StoreRecordId() {
    Engine::Prefs::SetString(kRecordIdKey, std::to_string(S().recordId));
    // The id names the retry files: a reused id after a crash would hide a new record
    // behind an old file of the same name.
    Engine::Prefs::Save();
}

std::vector<std::string> ListFolder() {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(QvnConfig::KinesisConfig::KinesisCachedDataDir(), error), end;
         !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

bool IsCacheName(const std::string& name) {
    return name.rfind(KinesisAnalytics::m_CachedRecordNameStart, 0) == 0 && name.size() >= 4 &&
           name.compare(name.size() - 4, 4, kSuffix) == 0;
}

}  // namespace

void KinesisAnalytics::Init(bool debugMode) {
    State& s = S();
    s.debug = debugMode;
    if (s.client) {
        D::Error("[KinesisAnalytics] InitKinesis KinesisClient != null Aready Init?");
        return;
    }
    const std::string poolId = QvnConfig::KinesisConfig::PoolId();
    const std::string region = QvnConfig::KinesisConfig::Region();
    if (poolId.empty() || region.empty()) {
        D::Error("[KinesisAnalytics] Some Param is Null! poolId = " + poolId + ", region = " + region);
        return;
    }
    std::string identityRegion = region, streamRegion = region;
    if (region.find(';') != std::string::npos) {
        auto regs = Split(region, ';');
        if (regs.size() != 2) {
            D::Error("[KinesisAnalytics] regs == null || regs.Length != 2!");
            return;
        }
        identityRegion = regs[0];
        streamRegion = regs[1];
    }
    s.poolId = poolId;
    s.region = streamRegion;
    s.identityRegion = identityRegion;
    auto credentials = std::make_shared<Engine::DataStream::IdentityPoolCredentials>(poolId, identityRegion);
    s.client = std::make_shared<Engine::DataStream::StreamClient>(credentials, streamRegion, 5);
    InitCachedRecord();
    s.buffers = std::make_unique<BufferPool>(
        5, 10, [](const int&) { return std::make_shared<std::string>(); }, [](Buffer) {},
        [](const Buffer& buffer) {
            // Emptied whole, so a pooled buffer holds no earlier record's bytes.
            buffer->clear();
            buffer->shrink_to_fit();
            return true;
        });
    Engine::Log::Info(Engine::Format("Kinesis Init Result : {0}", s.client != nullptr));
    FrameUpdateRegistry::RegisterPerSecondUpdate(kUpdateName, [](float delta) { DeployCachedRecord(delta); });
}

void KinesisAnalytics::InitCachedRecord() {
    State& s = S();
    s.tiers.assign(m_CachedGeneration, {});
    LoadRecordId();
    const std::string dir = QvnConfig::KinesisConfig::KinesisCachedDataDir();
    std::error_code error;
    fs::create_directories(dir, error);
    DebugLog("Kinesis CachedDataDir : " + dir);
    for (const std::string& name : ListFolder()) {
        if (IsCacheName(name))
            s.tiers[0].push_back(name);
        else
            fs::remove_all(CachePath(name), error);
    }
    auto& first = s.tiers[0];
    if (first.size() > static_cast<size_t>(m_MaxCachedDataNum)) {
        const size_t surplus = first.size() - m_MaxCachedDataNum;
        for (size_t i = 0; i < surplus; ++i) fs::remove(CachePath(first[i]), error);
        first.erase(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(surplus));
    }
    s.cachedNum = static_cast<int>(first.size());
}

void KinesisAnalytics::TraceEvent(const std::string& name, const std::string& parameterName, Record msg) {
    State& s = S();
    // Also before Init: the id goes on from the stored one, never back.
    if (!s.recordIdLoaded) LoadRecordId();
    ++s.recordId;
    StoreRecordId();
    const std::string partitionKey = Engine::Format("{0:D4}-{1}", DrawBucket(), name);
    if (s.running < m_MaxRunningRequestNum)
        PutRecord(partitionKey, parameterName, std::move(msg), 0, s.recordId);
    else
        AddToCachedDataInMemory(partitionKey, parameterName, std::move(msg), s.recordId);
}

std::string KinesisAnalytics::CachedFileName(const std::string& name, const std::string& parameterName,
                                             const Record& msg, int64_t id) {
    return std::string(m_CachedRecordNameStart) + std::to_string(id) + ";" + name + ";" + parameterName +
           ";" + std::string(msg->TypeName()) + kSuffix;
}

void KinesisAnalytics::PutRecord(const std::string& name, const std::string& parameterName, Record msg,
                                 int cachedTimes, int64_t recordID) {
    State& s = S();
    if (!s.client || !msg) {
        DebugLog("TraceEventKinesis name: " + name + " Kinesis not init?");
        return;
    }
    const std::string fileName = CachedFileName(name, parameterName, msg, recordID);
    ++s.running;
    const uint64_t generation = s.generation;
    auto fail = [=](const std::string& partitionKey) {
        if (S().generation != generation) return;
        AddToCachedData(partitionKey, parameterName, msg, cachedTimes, recordID);
        UpdateEndCachedRecord(false, fileName);
    };
    std::string bytes;
    try {
        if (s.debug) {
            DebugLog("TraceEventKinesis name: " + name + " value:" + msg->ToString());
            DebugLog(Engine::Format("Kinesis CurRunningRequest:{0}  MaxRunningRequest:{1}", s.running,
                                    m_MaxRunningRequestNum));
        }
        bytes = Encode(msg);
    } catch (const std::exception& e) {
        D::Error("TraceEventKinesis name: " + name + " Exception: " + e.what());
        fail(name);
        return;
    }
    s.client->PutRecordAsync(
        parameterName, name, std::vector<uint8_t>(bytes.begin(), bytes.end()),
        [=](const Engine::DataStream::PutRecordResponse& response) {
            if (S().generation != generation) return;
            if (response.Exception) {
                D::Error("TraceEventKinesis name: " + name + " Exception: " + *response.Exception);
                fail(name);
                return;
            }
            if (response.HttpStatusCode == 200) {
                DebugLog("Successfully put record with sequence number: " + response.SequenceNumber);
                DebugLog("Successfully put record with sequence HttpStatusCode: " +
                         Engine::DataStream::StatusName(response.HttpStatusCode));
                UpdateEndCachedRecord(true, fileName);
                return;
            }
            DebugLog("Faild put record with Exception: " +
                     Engine::DataStream::StatusName(response.HttpStatusCode));
            fail(name);
        });
}

void KinesisAnalytics::UpdateEndCachedRecord(bool success, const std::string& fileName) {
    State& s = S();
    s.running = std::max(0, s.running - 1);
    if (!success) return;
    std::error_code error;
    if (fs::exists(CachePath(fileName), error)) DeleteCachedRecord(fileName);
}

void KinesisAnalytics::AddToCachedData(const std::string& name, const std::string& parameterName,
                                       const Record& msg, int cachedTimes, int64_t Id) {
    State& s = S();
    if (cachedTimes < m_CachedGeneration) {
        RemoveOldestCachedRecord();
        const std::string fileName = SaveCachedRecord(name, parameterName, msg, Id);
        if (fileName.empty()) return;
        if (s.tiers.size() < static_cast<size_t>(m_CachedGeneration)) s.tiers.assign(m_CachedGeneration, {});
        s.tiers[cachedTimes].push_back(fileName);
        ++s.cachedNum;
    } else if (s.debug) {
        DebugLog(Engine::Format("Kinesis cached record over max retry times. name:{0} value:{1}", name,
                                msg->ToString()));
    }
}

std::string KinesisAnalytics::SaveCachedRecord(const std::string& name, const std::string& parameterName,
                                               const Record& msg, int64_t id) {
    const std::string fileName = CachedFileName(name, parameterName, msg, id);
    const fs::path path = CachePath(fileName);
    std::error_code error;
    if (fs::exists(path, error)) return fileName;
    fs::create_directories(path.parent_path(), error);
    const std::string failure = Engine::WriteFileAtomic(path, Encode(msg));
    if (!failure.empty()) {
        // Not kept: nothing on disk to re-send.
        D::Error("[KinesisAnalytics] save cached data failed : " + path.string() + " , e = " + failure);
        return {};
    }
    return fileName;
}

KinesisAnalytics::Record KinesisAnalytics::LoadCachedRecord(const std::string& fileName,
                                                            const std::string& msgTyp) {
    const fs::path path = CachePath(fileName);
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
        D::Error("[KinesisAnalytics] load cached data failed : " + path.string() +
                 " , be deleted, e = " + e.what());
        return nullptr;
    }
}

void KinesisAnalytics::DeleteCachedRecord(const std::string& fileName) {
    std::error_code error;
    fs::remove(CachePath(fileName), error);
}

void KinesisAnalytics::RemoveCachedDataInfoFromList(const std::string& fileName) {
    State& s = S();
    for (auto& tier : s.tiers) {
        auto found = std::find(tier.begin(), tier.end(), fileName);
        if (found != tier.end()) {
            tier.erase(found);
            s.cachedNum = std::max(0, s.cachedNum - 1);
            return;
        }
    }
}

void KinesisAnalytics::RemoveOldestCachedRecord() {
    State& s = S();
    if (s.cachedNum < m_MaxCachedDataNum) return;
    // Room for one more below the limit.
    const int before = s.cachedNum;
    for (const std::string& name : ListFolder()) {
        if (s.cachedNum < m_MaxCachedDataNum) break;
        DeleteCachedRecord(name);
        RemoveCachedDataInfoFromList(name);
    }
    int remaining = s.cachedNum - m_MaxCachedDataNum + 1;
    if (remaining > 0 && !s.memory.empty()) {
        const int dropped = std::min(remaining, static_cast<int>(s.memory.size()));
        s.memory.erase(s.memory.begin(), s.memory.begin() + dropped);
        s.cachedNum = std::max(0, s.cachedNum - dropped);
        remaining -= dropped;
    }
    if (s.cachedNum == before) D::Error("Kinesis Remove Oldest Cached Record Failed");
}

void KinesisAnalytics::AddToCachedDataInMemory(const std::string& name, const std::string& parameterName,
                                               Record msg, int64_t recordId) {
    RemoveOldestCachedRecord();
    S().memory.emplace_back(Engine::Format("{0};{1};{2}", name, parameterName, recordId), std::move(msg));
    ++S().cachedNum;
}

void KinesisAnalytics::DeployCachedRecord(float delta) {
    State& s = S();
    if (!s.memory.empty() && s.running < m_MaxRunningRequestNum) {
        auto [key, msg] = std::move(s.memory.front());
        s.memory.pop_front();
        s.cachedNum = std::max(0, s.cachedNum - 1);
        PutCachedRecord(key, msg);
    }
    for (int tier = 0; tier < static_cast<int>(s.tiers.size()); ++tier) {
        if (s.tiers[tier].empty() || s.running >= m_MaxRunningRequestNum) continue;
        const std::string fileName = s.tiers[tier].front();
        s.tiers[tier].erase(s.tiers[tier].begin());
        s.cachedNum = std::max(0, s.cachedNum - 1);
        PutCachedRecord(fileName, tier + 1);
    }
}

void KinesisAnalytics::PutCachedRecord(const std::string& key, const Record& msg) {
    auto parts = Split(key, ';');
    if (parts.size() != 3) {
        D::Error("Kinesis cached data in memory wrong, cannot get correct origin data, Delete this record " +
                 key);
        return;
    }
    const int64_t id = ReadId(parts[2]);
    if (id == 0) {
        D::Error("Kinesis cached data in memory wrong, cannot get correct origin id, Delete this record " +
                 key);
        return;
    }
    PutRecord(parts[0], parts[1], msg, 0, id);
}

void KinesisAnalytics::PutCachedRecord(const std::string& fileName, int cachedTimes) {
    std::string core = fileName;
    const std::string prefix = m_CachedRecordNameStart;
    if (core.rfind(prefix, 0) == 0) core.erase(0, prefix.size());
    if (core.size() >= 4 && core.compare(core.size() - 4, 4, kSuffix) == 0) core.erase(core.size() - 4);
    auto parts = Split(core, ';');
    if (parts.size() != 4) {
        D::Error("Kinesis cached data wrong, cannot get correct origin data, Delete this file " + fileName);
        DeleteCachedRecord(fileName);
        return;
    }
    if (Record record = LoadCachedRecord(fileName, parts[3]))
        PutRecord(parts[1], parts[2], std::move(record), cachedTimes, ReadId(parts[0]));
}

bool KinesisAnalytics::sDebugModeKinesis() { return S().debug; }
bool KinesisAnalytics::HasClient() { return S().client != nullptr; }
const std::string& KinesisAnalytics::KinesisPoolId() { return S().poolId; }
const std::string& KinesisAnalytics::KinesisRegion() { return S().region; }
const std::string& KinesisAnalytics::KinesisCognitoIdentityRegion() { return S().identityRegion; }
int64_t KinesisAnalytics::KinesisRecordId() { return S().recordId; }
int KinesisAnalytics::CurCachedDataNum() { return S().cachedNum; }
int KinesisAnalytics::CurRunningRequestNum() { return S().running; }
const std::vector<std::string>& KinesisAnalytics::CachedTier(int tier) {
    return tier >= 0 && tier < static_cast<int>(S().tiers.size()) ? S().tiers[tier] : kNoTier;
}
std::vector<std::string> KinesisAnalytics::MemoryQueueKeys() {
    std::vector<std::string> keys;
    for (const auto& entry : S().memory) keys.push_back(entry.first);
    return keys;
}

void KinesisAnalytics::ResetForTests() {
    FrameUpdateRegistry::UnregisterPerSecondUpdate(kUpdateName);
    State& s = S();
    const uint64_t next = s.generation + 1;
    s = State{};
    s.generation = next;
}

}  // namespace Qvn

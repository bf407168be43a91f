/*
 * Connects BI records to a cloud data stream. Init reads the settings, builds the stream client
 * and starts the retry machinery; TraceEvent then gives a record its id and partition key and
 * either sends it or queues it in memory. Fresh and re-sent records both go through PutRecord,
 * which hands the actual request to one shared uploader. That uploader holds the queues, tiers,
 * counters and record id, while the state here is just the client and the settings it was built
 * from. Without a client, PutRecord drops the record.
 */
#include "sdkhost/Statistics/KinesisAnalytics.hpp"

#include <random>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Analytics/DataStream.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"
#include "sdkhost/Statistics/CachedRecordUploader.hpp"
#include "sdkhost/Statistics/KinesisConfig.hpp"

namespace Qvn {

namespace {

struct State {
    std::string poolId, region, identityRegion;
    std::shared_ptr<Engine::DataStream::StreamClient> client;
};

State& S() {
    static State state;
    return state;
}

// Built on first use. The second argument leads re-sent records back into PutRecord, so they pass
// the same client check and request code as fresh ones. It must not run while the uploader is
// still being constructed, because PutRecord calls U() again.
CachedRecordUploader& U() {
    static CachedRecordUploader uploader(
        {"Kinesis", "[KinesisAnalytics]", "KinesisRecordId", KinesisAnalytics::m_CachedRecordNameStart,
         "KinesisBaseStream", "KinesisCachedRecordUpdate", KinesisAnalytics::m_MaxRunningRequestNum, false,
         [] { return QvnConfig::KinesisConfig::KinesisCachedDataDir(); }},
        [](const std::string& name, const std::string& parameterName, KinesisAnalytics::Record msg,
           int cachedTimes, int64_t recordID) {
            KinesisAnalytics::PutRecord(name, parameterName, std::move(msg), cachedTimes, recordID);
        });
    return uploader;
}

int32_t DrawBucket() {
    static std::mt19937 engine{std::random_device{}()};
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    auto bucket = static_cast<int32_t>(uniform(engine) * 10000);
    return bucket == 10000 ? 0 : bucket;
}

}  // namespace

void KinesisAnalytics::Init(bool debugMode) {
    State& s = S();
    // Set ahead of the client check, so a repeated Init still changes the debug mode, and nothing
    // else.
    U().SetDebug(debugMode);
    if (s.client) {
        D::Error("[KinesisAnalytics] InitKinesis KinesisClient != null Aready Init?");
        return;
    }
    const std::string poolId = QvnConfig::KinesisConfig::PoolId();
    const std::string region = QvnConfig::KinesisConfig::Region();
    // The returns from here down to the client's creation leave the state untouched, so a later
    // Init can try again with better settings.
    if (poolId.empty() || region.empty()) {
        D::Error("[KinesisAnalytics] Some Param is Null! poolId = " + poolId + ", region = " + region);
        return;
    }
    std::string identityRegion = region, streamRegion = region;
    // "us-east-1;us-west-2" takes the identity pool from us-east-1 and writes to the stream in
    // us-west-2; a text without ';' serves for both.
    if (region.find(';') != std::string::npos) {
        auto regs = CachedRecordUploader::Split(region, ';');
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
    // Process-wide, as the stream client shares the HTTP client with every other caller.
    Engine::Http::Defaults http = Engine::Http::GetDefaults();
    // Changes one field of the defaults just read, so the settings other callers rely on are
    // written back as they were.
    http.maxConnectionsPerHost = 3;
    Engine::Http::SetDefaults(http);
    // The cache files are listed and the buffer pool exists before the update is registered below,
    // so its first tick finds both ready.
    InitCachedRecord();
    U().CreatePools();
    Engine::Log::Info(Engine::Format("Kinesis Init Result : {0}", s.client != nullptr));
    U().RegisterUpdate();
}

void KinesisAnalytics::InitCachedRecord() { U().InitCachedRecord(); }

// The id is taken before the slot check, so a queued record has one too and can be named in a
// cache file later. The partition key is also fixed here: bucket 42 and "pb_user_fte" give
// "0042-pb_user_fte". The random prefix spreads records of one event over many keys, and so over
// the stream's shards.
void KinesisAnalytics::TraceEvent(const std::string& name, const std::string& parameterName, Record msg) {
    const int64_t id = U().NextRecordId();
    const std::string partitionKey = Engine::Format("{0:D4}-{1}", DrawBucket(), name);
    if (U().HasFreeSlot())
        PutRecord(partitionKey, parameterName, std::move(msg), 0, id);
    else
        AddToCachedDataInMemory(partitionKey, parameterName, std::move(msg), id);
}

std::string KinesisAnalytics::CachedFileName(const std::string& name, const std::string& parameterName,
                                             const Record& msg, int64_t id) {
    return U().CachedFileName(name, parameterName, msg, id);
}

void KinesisAnalytics::PutRecord(const std::string& name, const std::string& parameterName, Record msg,
                                 int cachedTimes, int64_t recordID) {
    // The send function captures this copy of the pointer, which keeps the client alive even if
    // ResetForTests drops the shared one.
    auto client = S().client;
    // Leaves before the uploader is involved: no slot is taken and no cache file is written for
    // this record.
    if (!client || !msg) {
        U().DebugLog("TraceEventKinesis name: " + name + " Kinesis not init?");
        return;
    }
    U().PutRecord(
        name, parameterName, msg, cachedTimes, recordID,
        [client, name, parameterName](const Record& record, CachedRecordUploader::Done done) {
            std::vector<uint8_t> blob;
            // The bytes belong to a pooled buffer and are valid only inside the callback, while
            // the request runs on after it, hence the copy.
            U().Encode(record, [&blob](std::string_view bytes) { blob.assign(bytes.begin(), bytes.end()); });
            // The stream goes first and the partition key second, the reverse of this method's own
            // parameter order.
            client->PutRecordAsync(
                parameterName, name, std::move(blob),
                [done = std::move(done)](const Engine::DataStream::PutRecordResponse& response) {
                    CachedRecordUploader::Outcome outcome;
                    outcome.exception = response.Exception;
                    // Only status 200 counts as delivered. The status name is filled in either
                    // way, since the debug line for a success prints it too.
                    outcome.success = response.HttpStatusCode == 200;
                    outcome.failure = Engine::DataStream::StatusName(response.HttpStatusCode);
                    if (!outcome.exception && outcome.success) {
                        U().DebugLog("Successfully put record with sequence number: " +
                                     response.SequenceNumber);
                        U().DebugLog("Successfully put record with sequence HttpStatusCode: " +
                                     outcome.failure);
                    }
                    // Must be reached on every path: it ends the request and frees its slot, and
                    // with a single slot a missed call would hold up all later records.
                    done(outcome);
                });
        });
}

// This and the following methods pass straight through to the shared uploader, so its rules on
// tiers, files and counting apply unchanged.
void KinesisAnalytics::UpdateEndCachedRecord(bool success, const std::string& fileName) {
    U().UpdateEndCachedRecord(success, fileName);
}

void KinesisAnalytics::AddToCachedData(const std::string& name, const std::string& parameterName,
                                       const Record& msg, int cachedTimes, int64_t Id) {
    U().AddToCachedData(name, parameterName, msg, cachedTimes, Id);
}

std::string KinesisAnalytics::SaveCachedRecord(const std::string& name, const std::string& parameterName,
                                               const Record& msg, int64_t id) {
    return U().SaveCachedRecord(name, parameterName, msg, id);
}

KinesisAnalytics::Record KinesisAnalytics::LoadCachedRecord(const std::string& fileName,
                                                            const std::string& msgTyp) {
    return U().LoadCachedRecord(fileName, msgTyp);
}

void KinesisAnalytics::DeleteCachedRecord(const std::string& fileName) { U().DeleteCachedRecord(fileName); }

void KinesisAnalytics::RemoveCachedDataInfoFromList(const std::string& fileName) {
    U().RemoveCachedDataInfoFromList(fileName);
}

void KinesisAnalytics::RemoveOldestCachedRecord() { U().RemoveOldestCachedRecord(); }

void KinesisAnalytics::AddToCachedDataInMemory(const std::string& name, const std::string& parameterName,
                                               Record msg, int64_t recordId) {
    U().AddToCachedDataInMemory(name, parameterName, std::move(msg), recordId);
}

void KinesisAnalytics::DeployCachedRecord(float delta) { U().DeployCachedRecord(delta); }

void KinesisAnalytics::PutCachedRecord(const std::string& key, const Record& msg) {
    U().PutCachedRecord(key, msg);
}

// Re-sends from a cache file, where the overload above re-sends a record still held in memory.
void KinesisAnalytics::PutCachedRecord(const std::string& fileName, int cachedTimes) {
    U().PutCachedRecord(fileName, cachedTimes);
}

bool KinesisAnalytics::sDebugModeKinesis() { return U().Debug(); }
bool KinesisAnalytics::HasClient() { return S().client != nullptr; }
// Empty until an Init has passed its checks. The reference stays valid after ResetForTests, but
// its text is then cleared.
const std::string& KinesisAnalytics::KinesisPoolId() { return S().poolId; }
const std::string& KinesisAnalytics::KinesisRegion() { return S().region; }
const std::string& KinesisAnalytics::KinesisCognitoIdentityRegion() { return S().identityRegion; }
int64_t KinesisAnalytics::KinesisRecordId() { return U().RecordId(); }
int KinesisAnalytics::CurCachedDataNum() { return U().CurCachedDataNum(); }
int KinesisAnalytics::CurRunningRequestNum() { return U().CurRunningRequestNum(); }
const std::vector<std::string>& KinesisAnalytics::CachedTier(int tier) { return U().CachedTier(tier); }
std::vector<std::string> KinesisAnalytics::MemoryQueueKeys() { return U().MemoryQueueKeys(); }

// With the client gone, Init can run in full again. The values in KinesisSettings are kept; they
// have a reset of their own.
void KinesisAnalytics::ResetForTests() {
    U().ResetForTests();
    S() = State{};
}

}  // namespace Qvn

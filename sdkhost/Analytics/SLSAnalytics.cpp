#include "sdkhost/Analytics/SLSAnalytics.hpp"

#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Debug/StringBuilderCache.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Text/Hex.hpp"
#include "sdk/core/Http/SdkRequests.hpp"

namespace Qvn {

namespace {

struct State {
    bool debug = false;
    std::string projectName, serviceAddr;
    std::shared_ptr<SLSConfig> config;
};

State& S() {
    static State state;
    return state;
}

CachedRecordUploader& U() {
    static CachedRecordUploader uploader(
        {"SLS", "[SLSAnalytics]", "SLSRecordId", SLSAnalytics::m_CachedRecordNameStart, "SLSBaseStream",
         "SLSRecordUpdate", SLSAnalytics::m_MaxRunningRequestNum, true,
         [] { return SLSConfig::CachedDataDir(); }},
        [](const std::string& name, const std::string& parameterName, SLSAnalytics::Record msg,
           int cachedTimes, int64_t recordID) {
            SLSAnalytics::PutRecord(name, parameterName, std::move(msg), cachedTimes, recordID);
        });
    return uploader;
}

bool Enabled() { return S().config && S().config->enabled; }

// A name that becomes part of the retry file's name.
bool IsNamePart(const std::string& name) {
    return Engine::PathSafety::IsSafeComponent(name) && name.find(';') == std::string::npos;
}

// Keeps letters, digits and `keep` as they are; every other byte (blanks, '#', '%', '+',
// quotes, braces, non-ASCII) becomes %XX.
constexpr std::string_view kQueryKeeps = "-._~&=,:;/@!$'()*";  // '&' and '=' are the item structure
constexpr std::string_view kSegmentKeeps = "-._~";

void AppendEscaped(StringBuilder& builder, std::string_view text, std::string_view keep) {
    builder.Append(Engine::Hex::PercentEncode(text, {keep, false, Engine::Hex::Case::Upper}));
}

}  // namespace

void SLSAnalytics::Init(bool debug) {
    State& s = S();
    s.config = Settings::ProjectSettings::Get<SLSConfig>();
    if (!s.config) {
        D::Error("SLSConfig not found!");
        return;
    }
    if (!s.config->enabled) return;
    s.projectName = s.config->projectName;
    s.serviceAddr = s.config->serviceAddr;
    s.debug = debug;
    U().SetDebug(debug);
    U().InitCachedRecord();
    U().CreatePools();
    U().RegisterUpdate();
}

void SLSAnalytics::TraceEvent(const std::string& logstore, const std::string& parameterName, Record msg) {
    if (!Enabled() || !msg) return;
    if (!IsNamePart(logstore) || !IsNamePart(parameterName)) {
        D::Error("TraceEventSLS name: " + logstore +
                 " Exception: the log store and the second argument must be "
                 "one file-name part without ';'");
        return;
    }
    const int64_t id = U().NextRecordId();
    if (U().HasFreeSlot())
        PutRecord(logstore, parameterName, std::move(msg), 0, id);
    else
        U().AddToCachedDataInMemory(logstore, parameterName, std::move(msg), id);
}

std::string SLSAnalytics::RequestUrl(const std::string& logstore, const Record& msg) {
    auto sb = StringBuilderCache::Acquire(256);
    sb->Append("http://").Append(S().projectName).Append(".").Append(S().serviceAddr).Append("/logstores/");
    AppendEscaped(*sb, logstore, kSegmentKeeps);
    sb->Append("/track?APIVersion=0.6.0");
    AppendEscaped(*sb, msg->ToString(), kQueryKeeps);
    return StringBuilderCache::GetStringAndRelease(sb);
}

void SLSAnalytics::PutRecord(const std::string& logstore, const std::string& parameterName, Record msg,
                             int cachedTimes, int64_t recordID) {
    if (!msg) return;
    U().PutRecord(logstore, parameterName, msg, cachedTimes, recordID,
                  [logstore](const Record& record, CachedRecordUploader::Done done) {
                      auto request = Zel::SdkRequests::Get(RequestUrl(logstore, record));
                      request->OnCompleted([request, done = std::move(done)] {
                          CachedRecordUploader::Outcome outcome;
                          outcome.success = request->Succeeded();
                          outcome.failure = request->Error();
                          done(outcome);
                      });
                      if (!request->Send()) throw std::runtime_error("the request was sent before");
                  });
}

void SLSAnalytics::DeployCachedRecord(float delta) { U().DeployCachedRecord(delta); }

bool SLSAnalytics::Debug() { return S().debug; }
const std::string& SLSAnalytics::ProjectName() { return S().projectName; }
const std::string& SLSAnalytics::ServiceAddr() { return S().serviceAddr; }
std::shared_ptr<SLSConfig> SLSAnalytics::Config() { return S().config; }
CachedRecordUploader& SLSAnalytics::Cache() { return U(); }

void SLSAnalytics::ResetForTests() {
    U().ResetForTests();
    S() = State{};
}

}  // namespace Qvn

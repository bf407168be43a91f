#include "sdkhost/SDK/Entrance.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Net/NetUtils.hpp"
#include "engine/Application.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Cancellation.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdkhost/SDK/SDKProviders.hpp"
#include "sdkhost/SDK/StatisticsModule.hpp"

namespace Qvn {
namespace {

using Result = Entrance::Result;
using Json = Entrance::Json;

constexpr int kAttemptTimeoutMs = 6000;
constexpr int kRetryPauseMs = 2000;
constexpr int kMaxAttempts = 3;  // the counter may pass this once more: four attempts
// Deeper configs are refused before they are parsed.
constexpr size_t kMaxConfigDepth = 64;

struct EntranceState {
    std::optional<Result> entranceInfo;
    std::optional<Json> sdkConfig;
    bool fetched = false;
    std::optional<std::string> errorMsg;
    bool isLocal = false;
    Entrance::Source source;
};

EntranceState& State() {
    static EntranceState state;
    return state;
}

void Trace(const std::string& eventName, const std::string& parameter) {
    if (auto* statistics = StatisticsModule::Statistics())
        statistics->TraceApplicationLog(eventName, parameter);
}

// An exception's text with the place it was caught.
std::string FullText(const std::exception& error) {
    return std::string(error.what()) + "\n" + Engine::CurrentBacktrace(1);
}

void Ask(Entrance::AnswerCallback callback) {
    auto& state = State();
    if (state.source) return state.source(std::move(callback));
    Zel::V3SDKManager::Instance().GetPackagedEntrance(std::move(callback), "");
}

// A failed answer: its message kept for the boot flow to show.
void OnFailedAnswer(bool status, const std::string& message) {
    if (status) Trace("SDKEntranceReq", "status && data == null");
    Engine::Log::Error(message);
    auto& state = State();
    state.errorMsg = message;
    if (message.empty()) {
        Trace("SDKEntranceReq", "ErrorMsg is null");
        state.errorMsg = "Get PackagedEntrance failed.";
    }
}

}  // namespace

const Result* Entrance::EntranceResult() {
    const auto& info = State().entranceInfo;
    return info ? &*info : nullptr;
}
const std::optional<std::string>& Entrance::ErrorMsg() { return State().errorMsg; }
void Entrance::ErrorMsg(std::optional<std::string> message) { State().errorMsg = std::move(message); }
bool Entrance::EntranceFetched() { return State().fetched; }
bool Entrance::IsLocal() { return State().isLocal; }
std::string Entrance::LocalEntranceFile() {
    return Engine::Application::PersistentDataPath() + "/Entrance.json";
}
const std::optional<Json>& Entrance::SDKConfig() { return State().sdkConfig; }

std::string Entrance::ClientIP() {
    const auto* info = EntranceResult();
    if (info && info->ClientIp) return *info->ClientIp;
    return NetUtils::GetIPAddress();
}

std::optional<std::string> Entrance::GatewayAddress() {
    const auto* info = EntranceResult();
    return info ? info->GateAddr : std::nullopt;
}

std::string Entrance::LocaleCountryCode() {
    const auto* info = EntranceResult();
    if (info && info->IsoCode) return *info->IsoCode;
    return Zel::Foundation::LocaleCountryCode();
}

std::string Entrance::BackupGatewayAddress() {
    return GetValueFromSDKConfig<std::string>("back_up_gate_addr", "");
}
bool Entrance::EnableDomesticAnonymousLogin() {
    return GetValueFromSDKConfig<bool>("enable_cn_anonymous_login", false);
}
bool Entrance::EnableDomesticCertification() {
    return GetValueFromSDKConfig<bool>("enable_cn_certification", true);
}
bool Entrance::EnableAccountSwitch() { return GetValueFromSDKConfig<bool>("enable_account_switch", true); }
float Entrance::CDNDelayThreshold() { return GetValueFromSDKConfig<float>("cdn_delay_threshold", 0.0f); }
bool Entrance::EnableDownloadStatistics() {
    return GetValueFromSDKConfig<bool>("enable_download_statistics", false);
}
bool Entrance::EarlyPatch() { return GetValueFromSDKConfig<bool>("early_patch", false); }
bool Entrance::InitCacheDataSync() {
    return GetValueFromSDKConfig<bool>("cache_watcher_collect_sync", false);
}
std::optional<std::map<std::string, std::string>> Entrance::PreDownloadingConfig() {
    return GetValueFromSDKConfig<std::optional<std::map<std::string, std::string>>>("bundle_source",
                                                                                    std::nullopt);
}
std::optional<std::vector<int32_t>> Entrance::GPMEnabledServers() {
    return GetValueFromSDKConfig<std::optional<std::vector<int32_t>>>("gpm_enabled_servers", std::nullopt);
}

bool Entrance::GetLocalEntranceInfo() {
    QVN_ASSERT_MAIN_THREAD();
    const std::string path = LocalEntranceFile();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (text.empty()) throw std::runtime_error("Get local entrance info failed, the file is empty.");
    // Text the reader refuses reads as no object.
    Json json = Engine::ParseOutsideJson<Json>(text, kMaxConfigDepth);
    if (json.is_discarded() || !json.is_object() || json.empty())
        throw std::runtime_error("Get local entrance info failed, parse json error.");
    if (json.contains("error_code")) {
        const auto msg = json.find("error_msg");
        throw std::runtime_error("Get local entrance info failed, error: " +
                                 (msg != json.end() && msg->is_string() ? msg->get<std::string>() : ""));
    }
    const Result result = Result::FromJson(json);
    if (D::IsEnabled()) D::Log("Get local entrance info succeed: " + text);
    OnEntranceAck(result);
    auto& state = State();
    state.fetched = true;
    state.isLocal = true;
    RequestEntranceFinished().Raise(true);
    return true;
}

Engine::Task<void> Entrance::EntranceReq() {
    QVN_ASSERT_MAIN_THREAD();
    auto& state = State();
    state.fetched = false;
    int counter = 0;
    if (D::IsEnabled()) D::Log("EntranceReq");
    for (;;) {
        if (state.fetched || counter > kMaxAttempts) {
            RequestEntranceFinished().Raise(state.fetched);
            if (state.fetched) co_return;
            throw EntranceTimeOutException("Network Timeout");
        }
        ++counter;
        std::optional<std::string> failure;
        try {
            co_await SDKEntranceReq();
        } catch (const std::exception& error) {
            failure = FullText(error);
        }
        if (failure) {
            Trace("EntranceReq", "SDKEntranceReq failed." + *failure);
            Engine::Log::Error(*failure);
        }
        if (counter >= kMaxAttempts && !state.fetched) {
            RequestEntranceFailedAfterRetries().Raise();
            co_await Engine::Delay(kRetryPauseMs, Engine::DelayType::DeltaTime);
        }
    }
}

Engine::Task<void> Entrance::SDKEntranceReq() {
    QVN_ASSERT_MAIN_THREAD();
    State().errorMsg.reset();
    Engine::TaskCompletionSource<void> signal;
    Engine::CancellationTokenSource timeout;
    timeout.CancelAfter(kAttemptTimeoutMs, Engine::DelayType::DeltaTime);
    const auto registration = timeout.Token().Register([signal]() mutable { signal.TrySetCanceled(); });
    Ask([signal](bool status, const std::string& message, const std::optional<Result>& data) mutable {
        auto& state = State();
        if (status && data) {
            if (D::IsEnabled()) D::Log("OnEntranceAck:" + message);
            // A config the reader refuses leaves here; the SDK answers the request again as a
            // failed answer with the reason, the answer itself already kept.
            OnEntranceAck(*data);
        } else {
            OnFailedAnswer(status, message);
        }
        state.fetched = true;
        // Ignored when the attempt has already timed out.
        signal.TrySetResult();
    });
    co_await signal.Task();
}

void Entrance::OnEntranceAck(const Result& result) {
    auto& state = State();
    state.entranceInfo = result;
    if (result.SdkConfig && !result.SdkConfig->empty()) {
        const std::string& text = *result.SdkConfig;
        try {
            Json parsed =
                Engine::ParseOutsideJsonOrThrow<Json>(text, kMaxConfigDepth, "the config nests too deeply");
            if (parsed.is_object()) state.sdkConfig = std::move(parsed);
        } catch (const std::exception&) {
            Trace("OnEntranceAck", "Deserialize SdkConfig failed: " + text);
            throw;
        }
    }
    OnEntrance().Raise(result);
}

Engine::Event<const Result&>& Entrance::OnEntrance() {
    static Engine::Event<const Result&> event;
    return event;
}
Engine::Event<>& Entrance::RequestEntranceFailedAfterRetries() {
    static Engine::Event<> event;
    return event;
}
Engine::Event<bool>& Entrance::RequestEntranceFinished() {
    static Engine::Event<bool> event;
    return event;
}

void Entrance::SetSourceForTests(Source source) { State().source = std::move(source); }

void Entrance::ResetForTests() {
    auto source = std::move(State().source);
    State() = EntranceState{};
    (void)source;
}

}  // namespace Qvn

// The choice of content host: one timed manifest download per host, a quick choice as soon
// as one answers and a final choice once all have.
#include <limits>
#include <stdexcept>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Time.hpp"
#include "infrastructure/Boot/BootTrace.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"
#include "sdkhost/SDK/Entrance.hpp"

namespace Qvn {

namespace {

constexpr int kQuickWaitMs = 3000;
constexpr float kGoodDelaySeconds = 10;
constexpr int kProbeTimeoutSeconds = 10;
constexpr const char* kProbeSource = "dynamic";

using BootTrace::Trace;

// Split at "," with nothing trimmed and empty pieces kept.
std::vector<std::string> SplitUrls(const std::string& text) {
    // A text without a comma gives one piece and an empty text gives one empty piece, so the
    // result is never empty; "a,,b" gives "a", "" and "b".
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return pieces;
        start = comma + 1;
    }
}

// Hosts reach logs and uploaded records without a query string.
std::string ForLog(const std::string& url) { return Engine::Http::UrlForLog(url); }

std::string Message(const std::exception& error) { return error.what(); }

// Each probe writes only its own slot, so the slots keep the order of the host list whichever
// probe ends first.
Engine::Task<void> StoreDelay(Engine::Task<float> probe, std::shared_ptr<std::vector<float>> delays,
                              size_t index) {
    const float delay = co_await probe;
    (*delays)[index] = delay;
}

}  // namespace

Engine::Task<void> GameBoot::DetermineCDNUrl(Engine::CancellationToken token) {
    const auto* answer = Entrance::entranceInfo();
    m_CDNUrls = SplitUrls(answer && answer->CdnUrl ? *answer->CdnUrl : std::string());
    // Cleared before any probe of this run starts; a value left true by an earlier run would make
    // the last step here drop this run's quick choice.
    m_CdnFinalChosen = false;
    // A single host needs no probe. The root path is not set here in that case; GetVersion later
    // takes the first entry of the list instead.
    if (m_CDNUrls.size() == 1) co_return;
    std::string url;
    try {
        const int32_t index = co_await PingBundleManifests(token);
        url = m_CDNUrls.at(static_cast<size_t>(index));
        Engine::Log::Info(Engine::Format("Quick selected CDN: {0}, delay threshold: {1}", ForLog(url),
                                         Entrance::CDNDelayThreshold()));
        Trace("CDN Select(Quick)", ForLog(url));
    } catch (const std::exception& error) {
        // SplitUrls never returns an empty list, so front() is valid. The 3 s timeout also lands
        // here, as a cancellation exception, so the boot goes on with a host in either case.
        url = m_CDNUrls.front();
        D::Error("Failed to determine cdn url: " + Message(error) + "\n" + Engine::CurrentBacktrace());
        Trace("CDN Select(Quick) Failed", Message(error));
    }
    // The final choice can finish first, when the last probe ends between the quick check and
    // this step; its answer must not be overwritten by the quick one.
    if (!m_CdnFinalChosen) ResourceMgr::SetRootPath(url);
}

Engine::Task<int32_t> GameBoot::PingBundleManifests(Engine::CancellationToken token) {
    auto remote = ResourceManagement::BundleSourceMgr::Remote();
    auto source = remote ? remote->Get(kProbeSource) : nullptr;
    if (!source) throw std::runtime_error("The remote bundle sources have no source \"dynamic\"");
    const std::string version = source->version;

    const auto urls = m_CDNUrls;
    // Shared, since the probes and the final choice go on using the delays after this call has
    // returned its quick answer. 0 marks a probe that has not ended.
    auto delays = std::make_shared<std::vector<float>>(urls.size(), 0.0f);
    std::vector<Engine::Task<void>> tasks;
    tasks.reserve(urls.size());
    for (size_t i = 0; i < urls.size(); ++i)
        tasks.push_back(StoreDelay(PingBundleManifest(urls[i], kProbeSource, version), delays, i));

    Engine::CancellationTokenSource quickWait;
    quickWait.CancelAfter(kQuickWaitMs, Engine::DelayType::Realtime);
    int32_t index = -1;
    // On timeout the wait throws, so the final choice below is not started and index never leaves
    // as -1.
    co_await Engine::WaitUntil(
        [&] {
            for (size_t i = 0; i < delays->size(); ++i) {
                const float delay = (*delays)[i];
                // Above 0 skips probes still running, below 10 skips failed ones, which hold the
                // float maximum. With {0, maximum, 1.2} the answer is index 2; if two are ready at
                // the same check, the earlier in the list wins, not the faster.
                if (delay > 0 && delay < kGoodDelaySeconds) {
                    index = static_cast<int32_t>(i);
                    return true;
                }
            }
            return false;
        },
        quickWait.Token());

    DetermineCdnUrl(std::move(tasks), delays, token).Forget();
    co_return index;
}

Engine::Task<float> GameBoot::PingBundleManifest(std::string url, std::string sourceName,
                                                 std::string version) {
    const std::string path =
        ResourceManagement::BundleUtility::GetBundleManifestPath(url, sourceName, version);
    const double start = Engine::Time::RealtimeSinceStartup();
    bool succeeded = false;
    try {
        auto request = Engine::Http::Request::Get(path);
        request->SetTimeout(kProbeTimeoutSeconds);
        request->Send();
        co_await request->WaitAsync();
        succeeded = request->Succeeded();
        if (!succeeded)
            D::Error("PingBundleManifest Failed: " + ForLog(url) + "\r\n" + request->Error() + "\r\n" +
                     Engine::CurrentBacktrace());
    } catch (const std::exception& error) {
        D::Error("PingBundleManifest Failed: " + ForLog(url) + "\r\n" + Message(error) + "\r\n" +
                 Engine::CurrentBacktrace());
    }
    // A failed request and a thrown exception both end as the float maximum rather than as an
    // error, so one dead host does not break the WhenAll over the probes.
    const float delay = succeeded ? static_cast<float>(Engine::Time::RealtimeSinceStartup() - start)
                                  : std::numeric_limits<float>::max();
    const std::string text = Engine::Format("{0} -> {1}", ForLog(url), delay);
    Engine::Log::Info("CDN Delay: " + text);
    Trace("CDN Delay", text);
    co_return delay;
}

Engine::Task<void> GameBoot::DetermineCdnUrl(std::vector<Engine::Task<void>> tasks,
                                             std::shared_ptr<std::vector<float>> delays,
                                             Engine::CancellationToken token) {
    token.ThrowIfCancellationRequested();
    co_await Engine::WhenAll(std::move(tasks));
    // Checked again after the wait: a restart meanwhile may have begun a new run, whose host list
    // and root path this old run must not touch.
    token.ThrowIfCancellationRequested();
    try {
        const std::string url = DetermineCdnUrlByDelay(m_CDNUrls, *delays, Entrance::CDNDelayThreshold());
        ResourceMgr::SetRootPath(url);
        m_CdnFinalChosen = true;
        Engine::Log::Info(Engine::Format("Selected CDN: {0}, delay threshold: {1}", ForLog(url),
                                         Entrance::CDNDelayThreshold()));
        Trace("CDN Select", ForLog(url));
    } catch (const std::exception& error) {
        D::Error(Message(error) + "\r\n" + Engine::CurrentBacktrace());
        Trace("CDN Select Failed", Message(error));
    }
}

std::string GameBoot::DetermineCdnUrlByDelay(const std::vector<std::string>& urls,
                                             const std::vector<float>& delays, float threshold) {
    const size_t count = std::min(urls.size(), delays.size());
    // List order beats speed here: with threshold 0.5 and delays {0.8, 0.4, 0.2} the second host
    // wins, though the third is faster. With threshold 0.1 none passes and the search below picks
    // the third.
    for (size_t i = 0; i < count; ++i)
        if (threshold >= delays[i]) return urls[i];
    size_t best = count;
    float bestDelay = std::numeric_limits<float>::max();
    for (size_t i = 0; i < count; ++i) {
        // Strictly less keeps the earliest of equal delays and never accepts the float maximum, so
        // best stays at count when every probe failed.
        if (delays[i] < bestDelay) {
            best = i;
            bestDelay = delays[i];
        }
    }
    if (best == count) throw std::runtime_error("All cdn url is unreachable.");
    return urls[best];
}

}  // namespace Qvn

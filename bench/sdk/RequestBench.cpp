// Building one bridge request (URL with its request id, headers, multipart body, the JSON
// description with the Base64 body), as an absolute figure; one round trip through the
// bridge to the local back end (the network library's stand-in, the loop and the SDK pump
// stepped back to back, the main thread idle only while nothing is queued for it) against a
// plain libcurl GET of the same URL on a reused handle; and the same round trip through the
// SDK's own HTTP wrapper (Http2, the engine's HTTP client: its network thread and the answer
// on the loop) against the same floor. Counters: ours_ns / ref_ns per request, ratio.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <functional>

#include "BenchBackend.hpp"
#include "BenchReport.hpp"
#include "apps/DemoPhone/NetworkFakes.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Loop.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"

namespace {

using namespace Zel::Network::Http;

void BM_BuildOneRequest(benchmark::State& state) {
    // No floor does this work short of building the same request, so the figure stands alone:
    // ours_ns per request and the body's size (memcpy and Base64 of the body alone were too
    // cheap a reference to say anything).
    const std::string value(200, 'v');
    double oursNs = 0;
    size_t bodyBytes = 0;
    for (auto _ : state) {
        auto t0 = ZelBench::Clock::now();
        const std::string url =
            Zel::SDKCore::ProcessUrl("https://localhost:1/zel/auth2/authorize?client_id=g:1");
        ZelHttpRequest::HeaderTable headers;
        headers["User-Agent"] = {"ZELNetwork/4.11.14 (Android)"};
        headers["udid"] = {"udid-1"};
        headers["Bundle-Id"] = {"com.zel.bench"};
        headers["Device-Id"] = {"device-1"};
        auto request = std::make_shared<ZelHttpRequest>(Zel::SDKCore::Method::Post);
        for (const char* name : {"client_id", "user", "password", "scope", "device_id", "udid", "bundle_id"})
            request->AddField(name, value);
        const std::string description =
            ZelHttpManager::BuildDescription(url, Zel::SDKCore::Method::Post, headers, RequestParam(request));
        benchmark::DoNotOptimize(description.data());
        auto t1 = ZelBench::Clock::now();
        oursNs += ZelBench::Ns(t1 - t0);
        if (bodyBytes == 0) bodyBytes = request->SelectFormImplementation()->GetData().size();
    }
    state.counters["ours_ns"] = oursNs / static_cast<double>(state.iterations());
    state.counters["body_bytes"] = static_cast<double>(bodyBytes);
}
BENCHMARK(BM_BuildOneRequest);

// Alternates one of ours with one libcurl GET of the URL on a reused handle; a round trip of
// each first (connections made, first-use set-up done) outside the timer.
void TimeAgainstCurl(benchmark::State& state, const std::function<bool()>& ours, const std::string& url) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ZelBench::Discard);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    ours();
    curl_easy_perform(curl);
    double oursNs = 0, refNs = 0;
    int failures = 0;
    for (auto _ : state) {
        auto t0 = ZelBench::Clock::now();
        const bool ok = ours();
        auto t1 = ZelBench::Clock::now();
        curl_easy_perform(curl);
        auto t2 = ZelBench::Clock::now();
        failures += ok ? 0 : 1;
        oursNs += ZelBench::Ns(t1 - t0);
        refNs += ZelBench::Ns(t2 - t1);
    }
    curl_easy_cleanup(curl);
    ZelBench::Report(state, oursNs, refNs, static_cast<double>(state.iterations()));
    state.counters["failed"] = failures;
}

void BM_BridgeRoundTrip(benchmark::State& state) {
    ZelBench::Backend backend;
    if (!backend.Start("zel_requestbench")) {
        state.SkipWithError("qvn-backend did not start");
        return;
    }
    Engine::JavaBridge::Clear();
    DemoPhone::NetworkFakes::InstallNetworkManager();
    Engine::Loop loop;
    const std::string url =
        "http://127.0.0.1:" + std::to_string(backend.port) + "/zel/name/ping?client_id=bench:1.0";
    auto ours = [&] {
        bool answered = false, ok = false;
        ZelHttpManager::Instance().Request(url, Zel::SDKCore::Method::Get, {}, std::monostate{},
                                           [&](const std::shared_ptr<ZelHttpResponse>& response) {
                                               answered = true;
                                               ok = response && response->HttpCode == 200;
                                           });
        while (!answered) {
            loop.Step(0);
            Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
            if (!answered) ZelBench::IdleBetweenFrames();
        }
        return ok;
    };
    TimeAgainstCurl(state, ours, url);
}
BENCHMARK(BM_BridgeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WrapperRoundTrip(benchmark::State& state) {
    ZelBench::Backend backend;
    if (!backend.Start("zel_wrapperbench")) {
        state.SkipWithError("qvn-backend did not start");
        return;
    }
    Engine::Loop loop;
    const std::string url =
        "http://127.0.0.1:" + std::to_string(backend.port) + "/zel/name/ping?client_id=bench:1.0";
    auto ours = [&] {
        bool answered = false, ok = false;
        Zel::Http2::ResetThrottleForTests();  // one URL again and again, sooner than 0.1 s
        Zel::Http2::Get(url, Zel::ServerName::Name,
                        [&](bool success, const std::string&, const std::string&) {
                            answered = true;
                            ok = success;
                        });
        while (!answered) {
            loop.Step(0);
            if (!answered) ZelBench::IdleBetweenFrames();
        }
        return ok;
    };
    TimeAgainstCurl(state, ours, url);
}
BENCHMARK(BM_WrapperRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// V3SDKManager::Init to its report on loopback (the local back end over HTTP, the loop
// stepped back to back) against two sequential plain libcurl GETs of the same two URLs
// (switches, then discovery) on one reused handle. Counters: ours_ms, ref_ms, ratio.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "BenchBackend.hpp"
#include "BenchReport.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

void BM_InitToReport(benchmark::State& state) {
    ZelBench::Backend backend;
    if (!backend.Start("zel_initbench")) {
        state.SkipWithError("qvn-backend did not start");
        return;
    }
    Engine::Loop loop;
    const std::string address = "http://127.0.0.1:" + std::to_string(backend.port) + "/zel/name";
    Zel::SDKAppInfo info;
    info.GameId = "bench";
    info.GameVersion = "1.0";
    info.NameAddress = address;
    auto& names = Zel::Names::SharedInstance();
    const std::string switchUrl =
        address + "/sdkswitch?client_id=bench:1.0&game_id=bench&sdk_version=4.11.14&os=ANDROID&device_id=x";
    const std::string locateUrl = names.BatchLocateUrl("bench", "1.0", Zel::Names::Env::gold, address);
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ZelBench::Discard);
    double oursNs = 0, refNs = 0;
    int failures = 0;
    for (auto _ : state) {
        names.ResetForTests();
        Engine::Prefs::DeleteKey(
            Zel::Names::CacheKey("bench", Zel::Names::Env::gold));  // both requests each time
        Zel::ZelSwitch::ResetForTests();
        Zel::Http2::ResetThrottleForTests();
        Zel::ZqOpenUDID::ResetForTests();
        Zel::Foundation::ResetIdsForTests();
        bool reported = false, success = false;
        auto t0 = ZelBench::Clock::now();
        Zel::V3SDKManager::Instance().Init(
            info,
            [&](bool ok, const std::string&, const std::optional<std::string>&) {
                reported = true;
                success = ok;
            },
            nullptr);
        while (!reported) loop.Step(0);
        auto t1 = ZelBench::Clock::now();
        for (const std::string* url : {&switchUrl, &locateUrl}) {
            curl_easy_setopt(curl, CURLOPT_URL, url->c_str());
            curl_easy_perform(curl);
        }
        auto t2 = ZelBench::Clock::now();
        failures += success ? 0 : 1;
        oursNs += ZelBench::Ns(t1 - t0);
        refNs += ZelBench::Ns(t2 - t1);
    }
    curl_easy_cleanup(curl);
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursNs / runs / 1e6;
    state.counters["ref_ms"] = refNs / runs / 1e6;
    state.counters["ratio"] = refNs > 0 ? oursNs / refNs : 0;
    state.counters["failed_inits"] = failures;
}
BENCHMARK(BM_InitToReport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

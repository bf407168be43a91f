// V3SDKManager::Init to its report on loopback, on the demo phone with the floors above the
// core installed as the headless client starts (the local back end over HTTP, the loop and
// the SDK's queue stepped back to back, idle only while nothing is queued for the main
// thread) against two sequential plain libcurl GETs of the same two URLs (switches, then
// discovery) on one reused handle and one synced write of the preference file's bytes
// (temporary file, fsync, rename, folder fsync: what the SDK's cache write costs). One
// untimed Init first: the device's identifiers are then stored, as on every start after
// the first.
// Counters: ours_ms, ref_ms, ratio (of the sums), and ours_median_ms, ours_max_ms,
// max_over_median of the single runs, ref_median_ms, ref_max_over_median of the floor's and
// median_ratio (of the medians, less swayed by a stall of the disk); of9 and
// ref_of9: the slowest of 9 consecutive runs over their median, the median of those groups
// (worst_of9, ref_worst_of9: the worst group).

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "BenchBackend.hpp"
#include "BenchReport.hpp"
#include "apps/DemoPhone/ChannelFakes.hpp"
#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/NetworkFakes.hpp"
#include "apps/DemoPhone/SystemFakes.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/manager/SdkAssembly.hpp"

namespace {

// Appends a libcurl body to a text.
size_t Keep(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The bytes to `target` through a synced temporary file, a rename and a synced folder.
void SyncedWrite(const std::filesystem::path& target, const std::string& bytes) {
    const std::filesystem::path temp = target.parent_path() / ".ref.tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::write(fd, bytes.data(), bytes.size()) < 0) {
    }
    ::fsync(fd);
    ::close(fd);
    std::filesystem::rename(temp, target);
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
}

// Slowest over median within each group of 9 consecutive runs: the median group and the worst.
std::pair<double, double> SlowestOfNine(const std::vector<double>& runs) {
    std::vector<double> groups;
    for (size_t start = 0; start + 9 <= runs.size(); start += 9) {
        std::vector<double> group(runs.begin() + static_cast<long>(start),
                                  runs.begin() + static_cast<long>(start + 9));
        std::sort(group.begin(), group.end());
        if (group[4] > 0) groups.push_back(group.back() / group[4]);
    }
    if (groups.empty()) return {0, 0};
    std::sort(groups.begin(), groups.end());
    return {groups[groups.size() / 2], groups.back()};
}

void BM_InitToReport(benchmark::State& state) {
    ZelBench::Backend backend;
    if (!backend.Start("zel_initbench")) {
        state.SkipWithError("qvn-backend did not start");
        return;
    }
    Engine::Loop loop;
    // The phone and the floors above the core, as the headless client starts with them.
    Engine::JavaBridge::Clear();
    DemoPhone::JavaFakes::InstallAll();
    DemoPhone::DeviceFakes::Install({});
    DemoPhone::DeviceFakes::InstallAdvertisingId(DemoPhone::DeviceFakes::Answer::Value,
                                                 "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b");
    DemoPhone::SystemFakes::Install();
    DemoPhone::ChannelFakes::InstallAll();
    DemoPhone::NetworkFakes::InstallNetworkManager();
    Zel::SdkAssembly::Install();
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
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    double oursNs = 0, refNs = 0;
    int failures = 0;
    std::vector<double> runs, refRuns;
    auto init = [&] {
        names.ResetForTests();
        Engine::Prefs::DeleteKey(
            Zel::Names::CacheKey("bench", Zel::Names::Env::gold));  // both requests each time
        Engine::Prefs::Save();  // the bench's own change, not the SDK's write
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
        while (!reported) {
            loop.Step(0);
            Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
            if (!reported) ZelBench::IdleBetweenFrames();
        }
        failures += success ? 0 : 1;
        return ZelBench::Clock::now() - t0;
    };
    (void)init();
    const std::filesystem::path prefs = backend.dir / "app" / "prefs.dat";
    std::string prefsBytes;
    {
        std::ifstream in(prefs, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        prefsBytes = text.str();
    }
    if (prefsBytes.empty()) state.SkipWithError(("no preference file at " + prefs.string()).c_str());
    const std::filesystem::path refFile = backend.dir / "app" / "ref_prefs.dat";
    failures = 0;
    for (auto _ : state) {
        const double ours = ZelBench::Ns(init());
        auto t1 = ZelBench::Clock::now();
        for (const std::string* url : {&switchUrl, &locateUrl}) {
            answer.clear();
            curl_easy_setopt(curl, CURLOPT_URL, url->c_str());
            curl_easy_perform(curl);
        }
        SyncedWrite(refFile, prefsBytes);
        auto t2 = ZelBench::Clock::now();
        oursNs += ours;
        refNs += ZelBench::Ns(t2 - t1);
        runs.push_back(ours);
        refRuns.push_back(ZelBench::Ns(t2 - t1));
    }
    curl_easy_cleanup(curl);
    const double count = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursNs / count / 1e6;
    state.counters["ref_ms"] = refNs / count / 1e6;
    state.counters["ratio"] = refNs > 0 ? oursNs / refNs : 0;
    state.counters["failed_inits"] = failures;
    if (!runs.empty()) {
        std::tie(state.counters["of9"], state.counters["worst_of9"]) = SlowestOfNine(runs);
        std::tie(state.counters["ref_of9"], state.counters["ref_worst_of9"]) = SlowestOfNine(refRuns);
        std::sort(runs.begin(), runs.end());
        const double median = runs[runs.size() / 2];
        state.counters["ours_median_ms"] = median / 1e6;
        state.counters["ours_max_ms"] = runs.back() / 1e6;
        state.counters["max_over_median"] = median > 0 ? runs.back() / median : 0;
        // The floor's own tail beside it: a stall of the disk or the machine reaches both.
        std::sort(refRuns.begin(), refRuns.end());
        const double refMedian = refRuns[refRuns.size() / 2];
        state.counters["ref_max_over_median"] = refMedian > 0 ? refRuns.back() / refMedian : 0;
        state.counters["ref_median_ms"] = refMedian / 1e6;
        state.counters["median_ratio"] = refMedian > 0 ? median / refMedian : 0;
    }
}
BENCHMARK(BM_InitToReport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

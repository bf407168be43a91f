// The SDK's own records: a statistics Put (one record into memory, a file pass every 20
// on the pool) against a vector push plus fwrite of the same JSON line; and 1,000 batch-log
// adds (each rewrites the whole store through a synced temporary file and a rename, the
// cost the store's cap bounds) against appending the same records to a file with a sync
// each. Counters: ours_ns / ref_ns per record, ratio.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "BenchReport.hpp"
#include "engine/Application.hpp"
#include "engine/Loop.hpp"
#include "sdk/core/Collector/HttpStatsManager.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"

namespace {

namespace fs = std::filesystem;
using Zel::Utils::NetStats::CacheHelper;
using Zel::Utils::NetStats::RequestData;

fs::path Folders(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = (dir / "app").string();
    settings.temporaryCachePath = (dir / "tmp").string();
    settings.platform = "android";
    Engine::Application::Apply(settings);
    return dir;
}

void BM_StatsPut(benchmark::State& state) {
    const fs::path dir = Folders("zel_statsbench");
    Engine::Loop loop;
    auto& cache = CacheHelper::Instance();
    constexpr int kRecords = 5000;  // below the per-process cap of 10,000
    const std::string url = "https://gw.zel.test/zel/gateway2/characters?client_id=g:1";
    const std::string line = RequestData::Create(url, "POST", "gateway2", 1, 200, "Succeed")->ToJson() + "\n";
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        cache.ResetForTests();
        auto t0 = ZelBench::Clock::now();
        for (int i = 0; i < kRecords; ++i) cache.Put(url, "POST", "gateway2", 1, 200, "Succeed");
        cache.WriteToFileIfNeed().wait();
        auto t1 = ZelBench::Clock::now();
        std::vector<std::string> kept;
        FILE* file = std::fopen((dir / "ref.jsonl").c_str(), "w");
        for (int i = 0; i < kRecords; ++i) {
            kept.push_back(line);
            std::fwrite(line.data(), 1, line.size(), file);
        }
        std::fclose(file);
        auto t2 = ZelBench::Clock::now();
        oursNs += ZelBench::Ns(t1 - t0);
        refNs += ZelBench::Ns(t2 - t1);
    }
    ZelBench::Report(state, oursNs, refNs, static_cast<double>(state.iterations()) * kRecords);
    fs::remove_all(dir);
}
BENCHMARK(BM_StatsPut)->Unit(benchmark::kMillisecond);

void BM_BatchLogAdds(benchmark::State& state) {
    const fs::path dir = Folders("zel_batchbench");
    auto& util = Zel::UploadLogUtil::Instance();
    util.IsEnableBatchLog = true;
    constexpr int kAdds = 1000;
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        util.ResetBatchLogForTests();
        fs::remove(Zel::Utils::GlobalUtil::sLogInfoPath());
        auto t0 = ZelBench::Clock::now();
        for (int i = 0; i < kAdds; ++i)
            util.SaveBatchLog("sdk_login", "message " + std::to_string(i), "default");
        const auto stored = util.StoredBatchLogs();
        auto t1 = ZelBench::Clock::now();
        const int fd = ::open((dir / "ref.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        for (const auto& record : stored) {
            nlohmann::ordered_json object;
            for (const auto& [name, value] : record) object[name] = value;
            const std::string text = object.dump() + "\n";
            if (::write(fd, text.data(), text.size()) < 0) break;
            ::fsync(fd);
        }
        ::close(fd);
        auto t2 = ZelBench::Clock::now();
        if (stored.size() != kAdds) state.SkipWithError("records lost");
        oursNs += ZelBench::Ns(t1 - t0);
        refNs += ZelBench::Ns(t2 - t1);
    }
    util.IsEnableBatchLog = false;
    ZelBench::Report(state, oursNs, refNs, static_cast<double>(state.iterations()) * kAdds);
    fs::remove_all(dir);
}
BENCHMARK(BM_BatchLogAdds)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

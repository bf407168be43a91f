// The SDK's own records: a statistics Put (one record into memory, a file pass every 20
// on the pool) against serialising the same record with nlohmann and appending the line
// with fwrite; and 500 or 2,000 batch-log adds, each durable when its store job ends (a
// journal line and a sync; the journal folded into the snapshot now and then), against
// appending the same records to a file with a sync each, the two alternating in chunks of
// 100. Counters: ours_ns / ref_ns per record, ratio; for the batch log also ours_bytes /
// ref_bytes written per add (the process's write(2) bytes, /proc/self/io wchar), which
// stays flat as the store grows.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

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

// Bytes this process handed to write(2) and its kin so far.
double WrittenBytes() {
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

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
    const RequestData record = *RequestData::Create(url, "POST", "gateway2", 1, 200, "Succeed");
    auto text = [](const std::optional<std::string>& value) {
        return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    };
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        cache.ResetForTests();
        auto t0 = ZelBench::Clock::now();
        for (int i = 0; i < kRecords; ++i) cache.Put(url, "POST", "gateway2", 1, 200, "Succeed");
        cache.WriteToFileIfNeed().wait();
        auto t1 = ZelBench::Clock::now();
        FILE* file = std::fopen((dir / "ref.jsonl").c_str(), "w");
        for (int i = 0; i < kRecords; ++i) {
            nlohmann::ordered_json out;
            out["service"] = text(record.ServiceName);
            out["host"] = text(record.Host);
            out["method"] = text(record.Method);
            out["path"] = text(record.Path);
            out["sdk_version"] = text(record.SdkVersion);
            out["result"] = text(record.Result);
            out["http_code"] = record.HttpCode;
            out["req_unix_milli"] = record.ReqMilli;
            out["rsp_unix_milli"] = record.RspMilli + i;
            out["_ua"] = record.UserAgent;
            const std::string line =
                out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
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
    const int kAdds = static_cast<int>(state.range(0));
    constexpr int kChunk = 100;  // ours and the floor alternate in chunks: the disk's latency drifts
    double oursNs = 0, refNs = 0, oursBytes = 0, refBytes = 0;
    for (auto _ : state) {
        util.ResetBatchLogForTests();
        fs::remove(Zel::Utils::GlobalUtil::sLogInfoPath());
        fs::remove(Zel::Utils::GlobalUtil::sLogInfoPath() + ".journal");  // the journal beside it
        const int fd = ::open((dir / "ref.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        size_t stored = 0;
        for (int at = 0; at < kAdds; at += kChunk) {
            const double w0 = WrittenBytes();
            auto t0 = ZelBench::Clock::now();
            for (int i = at; i < std::min(kAdds, at + kChunk); ++i)
                util.SaveBatchLog("sdk_login", "message " + std::to_string(i), "default");
            const auto records = util.StoredBatchLogs();  // every add of the chunk durable
            auto t1 = ZelBench::Clock::now();
            const double w1 = WrittenBytes();
            for (size_t i = stored; i < records.size(); ++i) {
                nlohmann::ordered_json object;
                for (const auto& [name, value] : records[i]) object[name] = value;
                const std::string text = object.dump() + "\n";
                if (::write(fd, text.data(), text.size()) < 0) break;
                ::fsync(fd);
            }
            auto t2 = ZelBench::Clock::now();
            const double w2 = WrittenBytes();
            stored = records.size();
            oursNs += ZelBench::Ns(t1 - t0);
            refNs += ZelBench::Ns(t2 - t1);
            oursBytes += w1 - w0;
            refBytes += w2 - w1;
        }
        ::close(fd);
        if (stored != static_cast<size_t>(kAdds)) state.SkipWithError("records lost");
    }
    util.IsEnableBatchLog = false;
    const double adds = static_cast<double>(state.iterations()) * kAdds;
    ZelBench::Report(state, oursNs, refNs, adds);
    state.counters["ours_bytes"] = oursBytes / adds;
    state.counters["ref_bytes"] = refBytes / adds;
    fs::remove_all(dir);
}
BENCHMARK(BM_BatchLogAdds)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

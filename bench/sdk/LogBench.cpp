// The SDK logger against plain references measured in the same run:
//   WriteLog   ns per ~120-byte entry from 1 and 8 threads (flushes run meanwhile on the
//              cache's writer) against memcpy of the same bytes into one preallocated buffer
//              that every thread shares, under a mutex, as the cache's is
//   Flush      MB/s of a 1 MiB flush (append, close) against write(2) appends of the same
//              bytes to another file
//   Off        a call site with both switches off against an empty loop
// Counters: ours_ns, ref_ns (per entry or per MiB) and ratio = ours / ref.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "BenchReport.hpp"
#include "engine/Application.hpp"
#include "sdk/core/Utils/LogCache.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace {

namespace fs = std::filesystem;
using Zel::Utils::LogCache;
using Zel::Utils::LogUtil;
using ZelBench::Clock;
using ZelBench::Ns;
using ZelBench::Report;

constexpr int kBatch = 1000;

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path dir = fs::temp_directory_path() / ("zel_logbench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        Engine::ApplicationSettings s;
        s.persistentDataPath = dir.string();
        s.temporaryCachePath = (dir / "tmp").string();
        Engine::Application::Apply(s);
        return dir;
    }();
    return folder;
}

void KeepFileSmall(LogCache& cache) {
    std::error_code ec;
    if (fs::file_size(cache.CachePath(), ec) > (32u << 20)) fs::resize_file(cache.CachePath(), 0, ec);
}

void BM_WriteLog(benchmark::State& state) {
    Folder();
    LogUtil::SetCollectLogEnable(true);
    LogCache& cache = LogCache::Instance();
    const std::string entry =
        std::string("[UTC 2024-03-01 07:05:09.042] [Information] [sdkzel] ") + std::string(64, 'm') + "\n";
    // One buffer for all threads, as the cache has one.
    static std::mutex referenceMutex;
    static std::vector<char> reference(LogCache::MAX_CACHE_SIZE);
    static size_t offset = 0;
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) cache.WriteLog(entry);
        auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            std::lock_guard lock(referenceMutex);
            if (offset + entry.size() > reference.size()) offset = 0;
            std::memcpy(reference.data() + offset, entry.data(), entry.size());
            offset += entry.size();
        }
        benchmark::DoNotOptimize(reference.data());
        auto t2 = Clock::now();
        oursNs += Ns(t1 - t0);
        refNs += Ns(t2 - t1);
        cache.FlushIfNeeded();
        if (state.thread_index() == 0) KeepFileSmall(cache);
    }
    Report(state, oursNs, refNs, static_cast<double>(state.iterations()) * kBatch);
}
BENCHMARK(BM_WriteLog)->Threads(1)->Threads(8)->UseRealTime();

void BM_Flush(benchmark::State& state) {
    Folder();
    LogUtil::SetCollectLogEnable(true);
    LogCache cache;
    const std::string block(LogCache::MAX_CACHE_SIZE, 'f');
    const fs::path refPath = Folder() / "reference.log";
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        cache.WriteLog(block);
        auto t0 = Clock::now();
        cache.Flush().wait();
        auto t1 = Clock::now();
        const int fd = ::open(refPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        size_t done = 0;
        while (done < block.size()) {
            const ssize_t n = ::write(fd, block.data() + done, block.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        auto t2 = Clock::now();
        oursNs += Ns(t1 - t0);
        refNs += Ns(t2 - t1);
        KeepFileSmall(cache);
        std::error_code ec;
        if (fs::file_size(refPath, ec) > (32u << 20)) fs::resize_file(refPath, 0, ec);
    }
    Report(state, oursNs, refNs, static_cast<double>(state.iterations()));
    const double seconds = oursNs / 1e9;
    state.counters["ours_MBps"] = seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0;
    state.counters["ref_MBps"] = refNs > 0 ? static_cast<double>(state.iterations()) / (refNs / 1e9) : 0;
}
BENCHMARK(BM_Flush)->UseRealTime();

void BM_SwitchedOff(benchmark::State& state) {
    LogUtil::SetInternalLogEnable(false);
    LogUtil::SetCollectLogEnable(false);
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            if (auto* log = LogUtil::I()) log->Log("value=" + std::to_string(i));
            benchmark::DoNotOptimize(i);
        }
        auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(i);
        auto t2 = Clock::now();
        oursNs += Ns(t1 - t0);
        refNs += Ns(t2 - t1);
    }
    Report(state, oursNs, refNs, static_cast<double>(state.iterations()) * kBatch);
}
BENCHMARK(BM_SwitchedOff);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    LogUtil::SetCollectLogEnable(false);
    LogCache::Instance().WaitIdle(std::chrono::seconds(10));
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}

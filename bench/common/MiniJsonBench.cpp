// Mini JSON parse and write speed on a 1 MB document against nlohmann-json building its
// own tree from the same text. Each iteration times one parse by each, so the ratio
// comes from the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "common/Runtime/Utils/TMiniJSON.hpp"

namespace {

// About 1 MB of records like those the gameplay exchanges: ids, names (some non-ASCII),
// floats, flags, small arrays and nested maps.
std::string MakeDocument(size_t targetBytes) {
    std::string doc = "[";
    // The size is tested before each record, so the text ends past targetBytes by at most one
    // record and the closing bracket, and is never cut in the middle of a value.
    for (int i = 0; doc.size() < targetBytes; ++i) {
        if (i > 0) doc += ',';
        doc += "{\"id\":" + std::to_string(100000 + i) + ",\"name\":\"player_" + std::to_string(i) +
               (i % 7 == 0 ? " \\u00e9\\u4e2d" : "") + "\",\"score\":" + std::to_string(i * 13 % 9973) + "." +
               std::to_string(i % 100) + ",\"active\":" + (i % 3 ? "true" : "false") +
               ",\"tags\":[\"a\",\"b" + std::to_string(i % 10) +
               "\",null],\"pos\":{\"x\":" + std::to_string(i % 500) + ",\"y\":-" + std::to_string(i % 300) +
               ".5,\"zone\":\"z" + std::to_string(i % 16) + "\"}}";
    }
    doc += "]";
    return doc;
}

const std::string& Document() {
    // Built on the first call, which both benchmarks make before their timed loops, and shared by
    // them afterwards. 1 << 20 is 1,048,576 bytes.
    static const std::string doc = MakeDocument(1 << 20);
    return doc;
}

void Report(benchmark::State& state, int64_t bytes, double oursNs, double refNs) {
    // Bytes per nanosecond times 1000 gives millions of bytes per second: 1,048,576 bytes in
    // 2,000,000 ns is about 524. Both arguments are sums over the iterations, and a zero time
    // reports 0 instead of dividing.
    state.counters["MB_per_s"] = oursNs > 0 ? static_cast<double>(bytes) / oursNs * 1e3 : 0;
    state.counters["nlohmann_MB_per_s"] = refNs > 0 ? static_cast<double>(bytes) / refNs * 1e3 : 0;
    // Above 1 means the mini parser or writer is the faster: 30 ms for the reference against 10 ms
    // gives 3.
    state.counters["speed_vs_nlohmann"] = oursNs > 0 ? refNs / oursNs : 0;
}

void BM_Parse(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string& doc = Document();
    double oursNs = 0, refNs = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // The returned value is a temporary that dies at the end of this statement, so freeing the
        // tree falls inside the measured span, as it does for the reference below.
        benchmark::DoNotOptimize(Qvn::TMiniJSON::Deserialize(doc));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(nlohmann::json::parse(doc));
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        bytes += static_cast<int64_t>(doc.size());
    }
    Report(state, bytes, oursNs, refNs);
}

void BM_Serialize(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    // Both trees are built once, ahead of the loop, so only writing is timed.
    const Qvn::JsonValue ours = Qvn::TMiniJSON::Deserialize(Document());
    const nlohmann::json theirs = nlohmann::json::parse(Document());
    double oursNs = 0, refNs = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::string text = Qvn::TMiniJSON::Serialize(ours);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(theirs.dump(-1, ' ', true));
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        // Counts the mini writer's output. The same byte count is used for the reference's MB per
        // second.
        bytes += static_cast<int64_t>(text.size());
    }
    Report(state, bytes, oursNs, refNs);
}

}  // namespace

int main(int argc, char** argv) {
    // Only the variable's presence counts: an empty value or "0" also turns the short run on.
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* parse = benchmark::RegisterBenchmark("MiniJson/Parse1MB", BM_Parse);
    auto* write = benchmark::RegisterBenchmark("MiniJson/Serialize1MB", BM_Serialize);
    parse->Unit(benchmark::kMillisecond);
    write->Unit(benchmark::kMillisecond);
    if (smoke) {
        parse->Iterations(2);
        write->Iterations(2);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

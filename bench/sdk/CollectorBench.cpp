// The SDK's own records: a statistics Put (one record into memory, a file pass every 20
// on the pool) against a hand-written line: the same URL split into host and path, the
// service lower-cased, the same JSON line with the same fields escaped the same way, written
// to a file in 64 KB chunks, the two alternating in chunks of 500 records; both files are
// compared line by line in the run (the response time, a clock reading, left out); and 500 or 2,000 batch-log
// adds, each durable when its store job ends (a journal line and a sync; the journal folded into the snapshot
// now and then), against appending the same records to a file with a sync each, the two alternating in chunks
// of 100 (ours timed until its store jobs have run; the records the floor writes are copied out of the store
// after that); the store read back from its files equals the floor's lines. Counters: ours_ns / ref_ns per
// record, ratio; for the batch log also ours_bytes / ref_bytes written per add (the process's write(2) bytes,
// /proc/self/io wchar), which stays flat as the store grows.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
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

// JSON string escaping by hand: quotes, backslashes and control characters.
void AppendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    out += '"';
}

// The floor's record: what a Put checks and writes, by hand.
[[gnu::noinline]] void HandWrittenLine(std::string& out, const std::string& url, const std::string& method,
                                       const std::string& service, int64_t reqMillis, int httpCode,
                                       const std::string& result, const std::string& sdkVersion,
                                       const std::string& userAgent) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return;
    const size_t hostAt = scheme + 3;
    const size_t end = url.find_first_of("/?#", hostAt);
    std::string host = url.substr(hostAt, end - hostAt);
    if (const size_t colon = host.find(':'); colon != std::string::npos) host.erase(colon);
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string path = "/";
    if (end != std::string::npos && url[end] == '/')
        path = url.substr(end, url.find_first_of("?#", end) - end);
    std::string lower = service;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::pair<const char*, const std::string*> texts[] = {
        {"{\"service\":", &lower},          {",\"host\":", &host},
        {",\"method\":", &method},          {",\"path\":", &path},
        {",\"sdk_version\":", &sdkVersion}, {",\"result\":", &result}};
    for (const auto& [name, value] : texts) {
        out += name;
        AppendJsonString(out, *value);
    }
    out += ",\"http_code\":" + std::to_string(httpCode) + ",\"req_unix_milli\":" + std::to_string(reqMillis) +
           ",\"rsp_unix_milli\":" + std::to_string(now) + ",\"_ua\":";
    AppendJsonString(out, userAgent);
    out += "}\n";
}

// A file's lines with the response time (a clock reading) blanked.
std::vector<std::string> LinesWithoutClock(const fs::path& file) {
    static const std::regex clock("\"rsp_unix_milli\":[0-9]+");
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(std::regex_replace(line, clock, ""));
    return lines;
}

void BM_StatsPut(benchmark::State& state) {
    const fs::path dir = Folders("zel_statsbench");
    Engine::Loop loop;
    auto& cache = CacheHelper::Instance();
    constexpr int kRecords = 5000;  // below the per-process cap of 10,000
    const std::string url = "https://gw.zel.test/zel/gateway2/characters?client_id=g:1";
    const RequestData record = *RequestData::Create(url, "POST", "gateway2", 1, 200, "Succeed");
    const fs::path refFile = dir / "ref.jsonl";
    // The two alternate in chunks, each chunk's lines written out before the other side's
    // turn (ours: its pending pass waited for), so that a slower stretch of the machine
    // slows both; the ratio is the median of the iterations' ratios.
    constexpr int kChunk = 500;
    double oursNs = 0, refNs = 0;
    std::vector<double> ratios;
    bool same = true;
    for (auto _ : state) {
        cache.ResetForTests();
        const fs::path oursFile = cache.CurProcessStatsFilePath();
        fs::remove(oursFile);
        fs::remove(refFile);
        const int fd = ::open(refFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        double oursHere = 0, refHere = 0;
        std::string chunk;
        for (int at = 0; at < kRecords; at += kChunk) {
            const int end = std::min(kRecords, at + kChunk);
            auto t0 = ZelBench::Clock::now();
            for (int i = at; i < end; ++i) cache.Put(url, "POST", "gateway2", 1, 200, "Succeed");
            cache.WriteToFileIfNeed().wait();
            auto t1 = ZelBench::Clock::now();
            for (int i = at; i < end; ++i) {
                HandWrittenLine(chunk, url, "POST", "gateway2", 1, 200, "Succeed", *record.SdkVersion,
                                record.UserAgent);
                if (chunk.size() >= 64 * 1024 || i + 1 == end) {
                    if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                        same = false;
                    chunk.clear();
                }
            }
            auto t2 = ZelBench::Clock::now();
            oursHere += ZelBench::Ns(t1 - t0);
            refHere += ZelBench::Ns(t2 - t1);
        }
        ::close(fd);
        oursNs += oursHere;
        refNs += refHere;
        ratios.push_back(oursHere / refHere);
        state.PauseTiming();
        const auto ours = LinesWithoutClock(oursFile), ref = LinesWithoutClock(refFile);
        same = same && ours.size() == static_cast<size_t>(kRecords) && ours == ref;
        state.ResumeTiming();
    }
    ZelBench::Report(state, oursNs, refNs, static_cast<double>(state.iterations()) * kRecords);
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_of_sums"] = state.counters["ratio"];
    state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    if (!same) state.SkipWithError("the hand-written lines are not ours");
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
            Zel::UploadLogUtil::WaitForStoreJobs();  // every add of the chunk durable
            auto t1 = ZelBench::Clock::now();
            const double w1 = WrittenBytes();
            // The floor's input, copied out of the store after ours is timed.
            const auto records = util.StoredBatchLogs();
            auto t1c = ZelBench::Clock::now();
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
            refNs += ZelBench::Ns(t2 - t1c);
            oursBytes += w1 - w0;
            refBytes += w2 - w1;
        }
        ::close(fd);
        if (stored != static_cast<size_t>(kAdds)) state.SkipWithError("records lost");
        state.PauseTiming();
        // Both sides' files hold the same records: the store read again from its files, as a
        // new start reads it, against the floor's lines.
        util.ResetBatchLogForTests();
        const auto reread = util.StoredBatchLogs();
        std::ifstream refLines(dir / "ref.log");
        size_t at = 0;
        for (std::string line; std::getline(refLines, line); ++at) {
            Zel::UploadLogUtil::BatchRecord fields;
            const auto object = nlohmann::ordered_json::parse(line);
            for (const auto& [name, value] : object.items())
                fields.emplace_back(name, value.get<std::string>());
            if (at >= reread.size() || fields != reread[at]) break;
        }
        if (at != static_cast<size_t>(kAdds) || reread.size() != at)
            state.SkipWithError("the floor's lines are not the stored records");
        state.ResumeTiming();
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

// The content update of the demo (the resource facade's UpdateChanges: every changed bundle
// downloaded one after the other into the download cache, size and CRC checked, synced)
// against libcurl fetching the same URLs serially over one kept-alive connection with the same
// guarantees (CRC and size checked, data synced, renamed into place, the cache's info file
// written through the same atomic helper), in the same run, from one private nginx.
//
// 500 bundles of 16 KiB to 1 MiB (spread evenly on a log scale); 20 with QVN_BENCH_SMOKE.
// Skips (prints why) when nginx or the content tool is missing.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/Application.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/BundleCache/BundleCache.hpp"
#include "engine/Loop.hpp"
#include "engine/Time.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Bundle/BundleManifestDownloader.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "resources/Runtime/Streaming/CacheWatcher.hpp"
#include "resources/Runtime/Streaming/DownloadCommit.hpp"
#include "support/Nginx.hpp"

#ifndef QVN_CONTENT_TOOL
#define QVN_CONTENT_TOOL ""
#endif

namespace {

namespace fs = std::filesystem;
namespace RM = Qvn::ResourceManagement;
using Qvn::ResourceMgr;

bool Smoke() { return std::getenv("QVN_BENCH_SMOKE") != nullptr; }

// Filled once by main and shared by both benchmarks. nginx is declared after dir and so destroyed
// before it, which ends the server object before the folder it serves from.
struct World {
    std::unique_ptr<QvnTest::TempDir> dir;
    QvnTest::NginxServer nginx;
    std::shared_ptr<RM::BundleManifest> manifest;  // version 2, as the content server has it
    uint64_t bytes = 0;                            // of the changed bundles
    int bundles = 0;
    // Empty means the setup worked; any text makes both benchmarks skip with it as the reason.
    std::string error;
    double clientSeconds = 0, curlSeconds = 0;  // best of the iterations
    int64_t clientFrames = 0;                   // frames the last client update took
};
// Points at a local of main, set after Build and cleared before that local goes out of scope.
World* g_world = nullptr;

// A fixed seed gives the same bytes on every run, and random bytes leave compression nothing to
// gain. Each byte takes one draw and keeps its low 8 bits.
void WriteRandom(const fs::path& path, size_t size, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(gen());
    QvnTest::WriteFile(path, data);
}

// Main 1 in the package (one small bundle), Main 2 on the content server: that bundle plus
// `count` data bundles, each one text asset of random bytes.
bool Build(World& w, int count) {
    const fs::path src = w.dir->Path() / "src";
    fs::create_directories(src / "files");
    WriteRandom(src / "files/base.bin", 1024, 1);
    std::string bundles =
        R"({"name": "base.ab", "inPack": true, "assets": [{"path": "Assets/Base/b.bytes", "type": "text", "file": "files/base.bin"}]})";
    // Version 2 starts as a copy of version 1's list, so the base bundle is described identically
    // in both and only the data bundles are new.
    std::string data = bundles;
    for (int i = 0; i < count; ++i) {
        // 16 KiB to 1 MiB, evenly spread on a log scale.
        const double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0;
        // The size is 16384 * 64^t. With three bundles t is 0, 0.5 and 1, which gives 16 KiB, 128
        // KiB and 1 MiB. The test on count above avoids dividing zero by zero for a single bundle.
        const size_t size = static_cast<size_t>(16384.0 * std::pow(64.0, t));
        const std::string file = "files/d" + std::to_string(i) + ".bin";
        // Seeds start at 100, clear of the base bundle's 1, so each file gets its own content.
        WriteRandom(src / file, size, 100 + static_cast<uint32_t>(i));
        // The leading comma is valid because the list already holds the base bundle.
        data += R"(, {"name": "data.)" + std::to_string(i) + R"(.ab", "assets": [{"path": "Assets/Data/d)" +
                std::to_string(i) + R"(.bytes", "type": "text", "file": ")" + file + R"("}]})";
    }
    QvnTest::WriteFile(src / "content.json",
                       R"({"platform": "android", "sources": [
  {"name": "Main", "version": "1", "updateType": 2, "autoLoad": true, "inPackage": true, "bundles": [)" +
                           bundles + R"(]},
  {"name": "Main", "version": "2", "updateType": 2, "bundles": [)" +
                           data + "]}]}");
    QvnTest::ChildProcess tool;
    // Fails when the tool cannot start, exceeds ten minutes or exits with a code other than 0; its
    // error output then becomes the reason for the skip.
    if (!tool.Start({QVN_CONTENT_TOOL, "build", src.string(), (w.dir->Path() / "out").string()},
                    w.dir->Path() / "tool.out", w.dir->Path() / "tool.err") ||
        tool.Wait(std::chrono::minutes(10)) != 0) {
        w.error = "the content tool failed: " + QvnTest::ReadFile(w.dir->Path() / "tool.err");
        return false;
    }
    // Reads the manifest the server will hand out, so the sizes, hashes and checksums used below
    // describe the built bundles and not the raw input files.
    w.manifest = RM::BundleManifest::CreateFromFile(w.dir->Path() / "out/cdn/android/manifest/Main/2");
    for (const auto& [name, record] : w.manifest->Datas())
        if (record && !record->bundleInPack && name != "base.ab") {
            // Counts the same records that the curl benchmark collects. The two filters must stay
            // alike, or bytes and bundles would no longer describe both sides' work.
            w.bytes += static_cast<uint64_t>(record->bundleSize);
            ++w.bundles;
        }
    QvnTest::NginxConfig config;
    config.root = w.dir->Path() / "out/cdn";
    // nginx closes a kept-alive connection after a set number of requests. The high limit lets all
    // 500 downloads of a run share one connection.
    config.httpExtra = "keepalive_requests 100000;";
    if (!w.nginx.Start(config, w.dir->Path() / "nginx", &w.error)) return false;
    return true;
}

// A false return has already marked the benchmark as skipped, so the caller just returns.
bool Ready(benchmark::State& state) {
    if (g_world && g_world->error.empty()) return true;
    state.SkipWithError(g_world ? g_world->error.c_str() : "no content server");
    return false;
}

// A fresh app over the package and an empty data folder, started and with the remote
// manifest pulled (the update itself is what is timed).
void StartClient(const fs::path& caseDir, Engine::Loop& loop) {
    // Data, temporary files and both caches lie under caseDir, so a new folder means nothing is
    // cached from an earlier run. The package is shared by all runs.
    Engine::ApplicationSettings app;
    app.persistentDataPath = (caseDir / "data").string();
    app.streamingAssetsPath = (g_world->dir->Path() / "out/package").string();
    app.temporaryCachePath = (caseDir / "tmp").string();
    Engine::Application::Apply(app);
    RM::BundleSourceMgr::SetManifestCachePathForTests((caseDir / "data/ManifestCache").string());
    Engine::BundleCache::SetPath((caseDir / "data/BundleCache").string());
    ResourceMgr::SetRootPath(g_world->nginx.BaseUrl());
    auto init = ResourceMgr::Init();
    // The task advances only while the loop runs, so the wait has to drive the frames itself.
    loop.RunUntil([&] { return init.IsCompleted(); }, 60);
    // The source list is built by hand instead of being fetched. Naming version 2 where the
    // package carries version 1 is what gives the client something to update.
    auto source = std::make_shared<RM::BundleSource>();
    source->name = "Main";
    source->version = "2";
    source->update_type = RM::UpdateType::UpdateInLogo;
    source->autoLoad = true;
    auto remote = std::make_shared<RM::BundleSourceManifest>();
    remote->sources.push_back(source);
    RM::BundleSourceMgr::SetRemote(remote);
    auto pull = remote->PullManifest(RM::UpdateType::UpdateInLogo);
    loop.RunUntil([&] { return pull.IsCompleted(); }, 60);
}

// The resource classes keep their state in statics, so it has to be cleared before the next
// StartClient. Every way out of an iteration after StartClient passes through here.
void StopClient() {
    ResourceMgr::Release();
    RM::AssetManager::UnloadAll();
    RM::BundleManager::ReleaseForTests();
    RM::BundleManifestDownloader::Dispose();
    RM::CacheWatcher::Release();
    RM::BundleSourceMgr::SetRemote(nullptr);
    RM::BundleSourceMgr::SetLocal(nullptr);
    RM::BundleSourceMgr::SetCached(nullptr);
}

void BM_ClientUpdate(benchmark::State& state) {
    if (!Ready(state)) return;
    // The client's loop: 1000 frames a second, sleeping between frames (the upgrade looks at
    // its download once a frame).
    Engine::Loop::Options options;
    // The frame rate bounds how soon a finished download is noticed. At 1000 frames a second a
    // frame lasts about 1 ms, so waiting one frame per bundle would add up to about 0.5 s over 500
    // bundles.
    options.targetFrameRate = 1000;
    Engine::Loop loop(options);
    int run = 0;
    for (auto _ : state) {
        const fs::path caseDir = g_world->dir->Path() / ("client" + std::to_string(++run));
        StartClient(caseDir, loop);
        // Checked before the clock starts: if the client saw more or fewer changes than the curl
        // side fetches, the ratio would compare different work.
        if (RM::BundleManager::ChangedCount() != static_cast<size_t>(g_world->bundles)) {
            StopClient();
            // The return is needed, as SkipWithError alone does not leave a range-based loop over
            // state.
            return state.SkipWithError("the changed list is not the data bundles");
        }
        // Stays empty if the callback never runs, which keeps that case apart from a reported
        // failure. Only a reported true counts as success below.
        std::optional<bool> finished;
        const auto t0 = std::chrono::steady_clock::now();
        const auto frame0 = Engine::Time::FrameCount();
        // The progress callback does nothing, and the retry callback completes at once, so neither
        // waits for a user.
        auto update = ResourceMgr::UpdateChanges([](float, float) {}, [&](bool ok) { finished = ok; },
                                                 [](RM::RetrieveResult) { return Engine::CompletedTask(); });
        loop.RunUntil([&] { return update.IsCompleted(); }, 1200);
        // The same durability as the floor's inside the timer: the group commit's pending
        // syncs and records are written before the clock stops.
        const std::string flushed = RM::DownloadCommit::Flush();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!flushed.empty()) {
            StopClient();
            return state.SkipWithError(("the commit failed: " + flushed).c_str());
        }
        // Read before StopClient, so that only frames of the update count. Each iteration
        // overwrites the value.
        g_world->clientFrames = Engine::Time::FrameCount() - frame0;
        StopClient();
        // The folder goes before the result is checked, so a failed update leaves no files behind
        // either.
        fs::remove_all(caseDir);
        if (finished != std::optional<bool>(true)) return state.SkipWithError("the update failed");
        // The benchmark is registered with manual time, so this value is what gets reported;
        // starting and stopping the client stays out of it.
        state.SetIterationTime(s);
        // Zero stands for no measurement yet, so the first iteration always sets the value.
        if (g_world->clientSeconds == 0 || s < g_world->clientSeconds) g_world->clientSeconds = s;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_world->bytes));
}

struct Sink {
    int fd = -1;
    // With a null buffer crc32 returns its initial value, from which Write carries the checksum on
    // piece by piece.
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t size = 0;
    bool failed = false;
};

// The libcurl write callback. The unnamed parameter is the element size, which libcurl always
// passes as 1, so n is the byte count. Any return value other than n makes the transfer fail.
size_t Write(char* data, size_t, size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    // write may take only part of the data, so the loop goes on from where it stopped. Checksum
    // and size are updated only once the whole piece is written.
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(sink->fd, data + done, n - done);
        if (w <= 0) {
            sink->failed = true;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    sink->crc = crc32(sink->crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n));
    sink->size += n;
    return n;
}

// One bundle into <cache>/<name>/<hash>/__data as the cache lays it out: a private temporary
// file, size and CRC checked, synced, renamed, then the info file.
bool CurlFetch(CURL* curl, const fs::path& cache, const RM::BundleData& record) {
    const std::string& hash = record.bundleHash;
    // The hash fills both the name and the hash level of the cache's layout.
    const fs::path folder = cache / hash / hash;
    fs::create_directories(folder);
    const fs::path temp = folder / "__data.part";
    Sink sink;
    // O_EXCL refuses to reuse a leftover part file; each iteration works in a new cache folder, so
    // none is expected.
    sink.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (sink.fd < 0) return false;
    // The first two characters of the hash name a subfolder: a hash starting with ab12 is found
    // under /android/content/ab/.
    const std::string url = g_world->nginx.BaseUrl() + "/android/content/" + hash.substr(0, 2) + "/" + hash;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The handle keeps this pointer after the function returns, while sink lives on this stack
    // frame. Each call must therefore set it again before performing the transfer.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    long status = 0;
    // An HTTP error page still counts as CURLE_OK, so the status has to be tested separately.
    const bool got = curl_easy_perform(curl) == CURLE_OK &&
                     curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
    // The sync comes last in the chain, so only data that passed every check is synced, and it
    // happens before the rename. The final name thus never appears ahead of its data being
    // flushed.
    const bool ok = got && !sink.failed && sink.size == static_cast<uint64_t>(record.bundleSize) &&
                    static_cast<uint32_t>(sink.crc) == record.bundleCrc && ::fdatasync(sink.fd) == 0;
    ::close(sink.fd);
    // On failure the part file stays where it is; the caller removes the whole cache folder.
    if (!ok || ::rename(temp.c_str(), (folder / "__data").c_str()) != 0) return false;
    Engine::BundleCache::WriteInfoFile(folder / "__info", Engine::BundleCache::UtcStamp());
    return true;
}

void BM_CurlSerialKeepAlive(benchmark::State& state) {
    if (!Ready(state)) return;
    // Collected before the loop, so walking the manifest is not timed.
    std::vector<std::shared_ptr<RM::BundleData>> records;
    for (const auto& [name, record] : g_world->manifest->Datas())
        if (record && !record->bundleInPack && name != "base.ab") records.push_back(record);
    int run = 0;
    for (auto _ : state) {
        const fs::path cache = g_world->dir->Path() / ("curl" + std::to_string(++run));
        const auto t0 = std::chrono::steady_clock::now();
        // Created inside the timer, so each iteration pays for opening its own connection.
        // Connections are reused because all downloads go through this one handle.
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
        // Turns on TCP's keep-alive probes only; it is not what makes requests share a connection.
        curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
        bool ok = true;
        // After the first failure the && skips the remaining downloads.
        for (const auto& r : records) ok = ok && CurlFetch(curl, cache, *r);
        curl_easy_cleanup(curl);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Removed outside the timed part and before the check, so a failed run is cleaned up too.
        fs::remove_all(cache);
        if (!ok) return state.SkipWithError("a curl download failed");
        state.SetIterationTime(s);
        if (g_world->curlSeconds == 0 || s < g_world->curlSeconds) g_world->curlSeconds = s;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_world->bytes));
}

// Three iterations, of which the summary in main uses the fastest. Manual time is required for the
// SetIterationTime calls to count.
BENCHMARK(BM_ClientUpdate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CurlSerialKeepAlive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Called before any curl handle exists, and paired with the cleanup at the end of main.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    World world;
    world.dir = std::make_unique<QvnTest::TempDir>("qvn-update-bench");
    if (std::string(QVN_CONTENT_TOOL).empty()) {
        world.error = "qvn-content not built";
    } else if (QvnTest::NginxServer::Binary().empty()) {
        world.error = "nginx not installed";
    } else {
        // The return value is dropped because Build leaves its reason in world.error, which is
        // what Ready looks at.
        Build(world, Smoke() ? 20 : 500);
    }
    // The benchmarks run even after a failed setup, so they show up in the report as skipped with
    // this text.
    if (!world.error.empty()) std::fprintf(stderr, "content update benchmark: %s\n", world.error.c_str());
    Engine::BuiltinResources::Register("ResourceSettings",
                                       [] { return std::make_shared<RM::ResourceSettings>(); });
    g_world = &world;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both times are needed for the ratio. One is missing when the setup failed, a benchmark was
    // skipped or a filter left it out.
    if (world.clientSeconds > 0 && world.curlSeconds > 0) {
        // The ratio is curl's time over the client's: 2.0 s against 2.5 s gives 0.80, and more
        // than 1 means the client was faster. The frame count comes from the last client run,
        // while the times are the best ones.
        const double mib = static_cast<double>(world.bytes) / 1048576.0;
        std::printf(
            "content update of %d bundles (%.1f MiB): client %.3f s (%.0f MiB/s), serial curl keep-alive "
            "%.3f s "
            "(%.0f MiB/s), ratio %.2f (goal >= 0.8); the client's update took %.1f frames a bundle\n",
            world.bundles, mib, world.clientSeconds, mib / world.clientSeconds, world.curlSeconds,
            mib / world.curlSeconds, world.curlSeconds / world.clientSeconds,
            static_cast<double>(world.clientFrames) / world.bundles);
    }
    g_world = nullptr;
    curl_global_cleanup();
    return 0;
}

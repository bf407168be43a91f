// Download throughput against a private nginx on loopback, measured beside the curl
// command line fetching the same files in the same run:
//   - one large file (256 MiB; 8 MiB with QVN_BENCH_SMOKE) through a DownloadTask vs `curl -o`;
//   - many small bundles (2,000 x 16 KB; 50 with QVN_BENCH_SMOKE) one after the other vs one
//     curl process fetching them serially over a kept-alive connection.
// A DownloadTask's files reach the disk through group commits; each timed run ends with a
// Flush, so that everything it wrote is synced, as curl's files are in the first of the two
// forms of each curl figure (curl, then fdatasync of every file it wrote and of their folder;
// the second form does not sync). curl writes each small file where the task does, in a folder
// of its own (the cache's layout); the old floor, every file in one folder, is printed beside
// it. The small bundles also run as the cache's bundle requests
// (each file checked against its size and CRC and recorded with its "__info"). Both sizes run
// in rounds, one form after the other in each, and the ratios are taken per round. Every rate
// is wall-clock: curl runs as a child process, so this process's CPU time would flatter it.
// The loop runs in fast mode (frames back to back), so frame pacing does not hide the
// transfer cost. Skips (prints why) when nginx or curl is missing.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/BundleCache/BundleCache.hpp"
#include "engine/Loop.hpp"
#include "resources/Runtime/Streaming/DownloadCommit.hpp"
#include "resources/Runtime/Streaming/DownloadTask.hpp"
#include "resources/Runtime/Streaming/WebRequest.hpp"
#include "resources/Runtime/Utility/HashHelper.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Qvn::ResourceManagement::DownloadCommit;
using Qvn::ResourceManagement::DownloadTask;
using Qvn::ResourceManagement::ErrorCode;

bool Smoke() { return std::getenv("QVN_BENCH_SMOKE") != nullptr; }

std::string Which(const std::string& name) {
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/bin"}) {
        fs::path p = fs::path(dir) / name;
        if (access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int RunToEnd(const std::vector<std::string>& args) {
    pid_t pid = Spawn(args);
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    return status;
}

void WriteRandom(const fs::path& path, size_t size, uint32_t seed) {
    std::mt19937_64 gen(seed);
    std::vector<uint64_t> block(1 << 17);
    std::ofstream out(path, std::ios::binary);
    for (size_t done = 0; done < size;) {
        for (auto& v : block) v = gen();
        size_t n = std::min(size - done, block.size() * 8);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        done += n;
    }
}

// nginx serving `root` on a free loopback port, its files in `dir`.
struct Peer {
    fs::path dir, root;
    pid_t pid = -1;
    int port = 0;
    std::string error;

    bool Start() {
        std::string nginx = Which("nginx");
        if (nginx.empty()) return error = "nginx not installed", false;
        char tmpl[] = "/tmp/qvn-dlbench-XXXXXX";
        if (!mkdtemp(tmpl)) return error = "no temporary folder", false;
        dir = tmpl;
        root = dir / "www";
        fs::create_directories(root / "small");
        for (int attempt = 0; attempt < 5 && pid < 0; ++attempt) {
            port = 20000 + static_cast<int>(std::random_device{}() % 30000);
            std::ofstream c(dir / "nginx.conf");
            if (geteuid() == 0) c << "user root;\n";
            c << "daemon off;\nworker_processes 2;\npid " << (dir / "nginx.pid").string() << ";\n"
              << "error_log " << (dir / "error.log").string() << ";\nevents { worker_connections 256; }\n"
              << "http {\n  access_log off;\n  sendfile on;\n  keepalive_requests 100000;\n"
              << "  client_body_temp_path " << (dir / "t1").string() << ";\n  proxy_temp_path "
              << (dir / "t2").string() << ";\n  fastcgi_temp_path " << (dir / "t3").string()
              << ";\n  uwsgi_temp_path " << (dir / "t4").string() << ";\n  scgi_temp_path "
              << (dir / "t5").string() << ";\n"
              << "  server { listen 127.0.0.1:" << port << "; root " << root.string() << "; }\n}\n";
            c.close();
            pid = Spawn({nginx, "-p", dir.string(), "-c", (dir / "nginx.conf").string()});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) pid = -1;  // port taken: try another
        }
        if (pid < 0) return error = "nginx did not start", false;
        return true;
    }
    std::string Url(const std::string& rel) const {
        return "http://127.0.0.1:" + std::to_string(port) + "/" + rel;
    }
    ~Peer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

Peer* g_peer = nullptr;
size_t g_bigSize = 0;
int g_smallCount = 0;
std::vector<uint32_t> g_smallCrc;

// The small files are named like the content delivery layout's bundles: by a 32-digit hash.
std::string SmallName(int i) {
    char name[40];
    std::snprintf(name, sizeof name, "%032x", i + 1);
    return name;
}

// fdatasync of a file or folder; false when it cannot be opened or synced.
bool SyncPath(const fs::path& path, bool folder) {
    const int fd = open(path.c_str(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) return false;
    const bool ok = fdatasync(fd) == 0;
    close(fd);
    return ok;
}

bool Ready(benchmark::State& state) {
    if (g_peer && g_peer->pid > 0 && !Which("curl").empty()) return true;
    state.SkipWithError(g_peer ? (g_peer->error.empty() ? "curl not installed" : g_peer->error.c_str())
                               : "no peer");
    return false;
}

// Runs one DownloadTask on the loop to its end; whether it succeeded.
bool Fetch(Engine::Loop& loop, const std::string& url, const std::string& local) {
    auto ref = DownloadTask::Get(url, local);
    ref->Run();
    loop.RunUntil([&] { return ref->IsDone(); }, 600);
    bool ok = ref->Result().Code == ErrorCode::Success;
    ref->Dispose();
    return ok;
}

// The large file through a DownloadTask, flushed so that it is synced; seconds, or -1.
double TaskLarge(Engine::Loop& loop) {
    const std::string local = (g_peer->dir / "out" / "big.bin").string();
    fs::remove(local);
    auto t0 = std::chrono::steady_clock::now();
    if (!Fetch(loop, g_peer->Url("big.bin"), local)) return -1;
    if (!DownloadCommit::Flush().empty()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// `curl -o` of the large file; with `sync`, then fdatasync of the file and its folder. Seconds, or -1.
double CurlLarge(bool sync) {
    const fs::path out = g_peer->dir / "out" / "curl.bin";
    fs::remove(out);
    auto t0 = std::chrono::steady_clock::now();
    if (RunToEnd({Which("curl"), "-s", "-o", out.string(), g_peer->Url("big.bin")}) != 0) return -1;
    if (sync && (!SyncPath(out, false) || !SyncPath(out.parent_path(), true))) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Rounds of the three forms one after the other (the load falls on all alike); MB/s per round.
struct LargeRound {
    double task = 0, curlSync = 0, curl = 0;
};
std::vector<LargeRound> g_largeRounds;

void BM_LargeRounds(benchmark::State& state) {
    if (!Ready(state)) return;
    Engine::Loop::Options options;
    options.fast = true;
    Engine::Loop loop(options);
    for (auto _ : state) {
        const double task = TaskLarge(loop), curlSync = CurlLarge(true), curl = CurlLarge(false);
        if (task <= 0 || curlSync <= 0 || curl <= 0) return state.SkipWithError("a download failed");
        const double mb = static_cast<double>(g_bigSize) / 1e6;
        g_largeRounds.push_back({mb / task, mb / curlSync, mb / curl});
    }
    // Wall-clock (UseRealTime): curl runs as a child, so this process's CPU time says nothing.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bigSize * 3));
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The small files through DownloadTask, each waited for before the next; seconds, or -1.
double TaskSmall(Engine::Loop& loop, uint64_t& passes) {
    fs::remove_all(g_peer->dir / "out" / "small");
    const uint64_t before = DownloadCommit::GetStats().passes;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < g_smallCount; ++i) {
        const std::string name = "small/" + SmallName(i);
        if (!Fetch(loop, g_peer->Url(name), (g_peer->dir / "out" / name / "__data").string())) return -1;
    }
    if (!DownloadCommit::Flush().empty()) return -1;
    const double s = Seconds(t0);
    passes = DownloadCommit::GetStats().passes - before;
    return s;
}

// The same files as bundle requests of the cache: checked against size and CRC, recorded.
double RequestSmall(Engine::Loop& loop) {
    const fs::path cache = g_peer->dir / "out" / "cache";
    fs::remove_all(cache);
    fs::create_directories(cache);
    Engine::BundleCache::SetPath(cache.string());
    DownloadTask::ForgetCheckedFilesForTests();
    auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    for (int i = 0; i < g_smallCount && ok; ++i) {
        auto request = Qvn::ResourceManagement::WebRequestAssetBundle::GetAssetBundle(
            g_peer->Url("small/" + SmallName(i)), SmallName(i), g_smallCrc[static_cast<size_t>(i)], false,
            16 << 10);
        request->SendWebRequest();
        loop.RunUntil([&] { return request->IsDone(); }, 600);
        ok = request->Result.Code == ErrorCode::Success;
        request->Dispose();
    }
    ok = ok && DownloadCommit::Flush().empty();
    const double s = Seconds(t0);
    Engine::BundleCache::SetPath("");
    return ok ? s : -1;
}

// One curl process fetching the files serially over one kept-alive connection; with `sync`,
// then fdatasync of every file and of its folder. With `layout`, each file goes where the
// task puts it, "<name>/__data" in a folder of its own (made by curl), so that the disk does
// the same work as for the task's files; without it, all into one folder, synced once. Seconds,
// or -1.
double CurlSmall(bool sync, bool layout) {
    const fs::path list = g_peer->dir / (layout ? "curl-layout.list" : "curl.list");
    const fs::path folder = g_peer->dir / "out" / "curl-small";
    const auto output = [&](int i) {
        return layout ? folder / SmallName(i) / "__data" : folder / std::to_string(i);
    };
    if (!fs::exists(list)) {
        std::ofstream l(list);
        if (layout) l << "create-dirs\n";
        for (int i = 0; i < g_smallCount; ++i)
            l << "url = \"" << g_peer->Url("small/" + SmallName(i)) << "\"\noutput = \"" << output(i).string()
              << "\"\n";
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto t0 = std::chrono::steady_clock::now();
    if (RunToEnd({Which("curl"), "-s", "-K", list.string()}) != 0) return -1;
    if (sync) {
        for (int i = 0; i < g_smallCount; ++i) {
            if (!SyncPath(output(i), false)) return -1;
            if (layout && !SyncPath(output(i).parent_path(), true)) return -1;
        }
        if (!layout && !SyncPath(folder, true)) return -1;
    }
    return Seconds(t0);
}

// Rounds in which every form fetches the 2,000 files once, one form after the other, so that
// the load of the (shared) machine falls on all of them alike; ratios are taken per round.
struct SmallRound {
    double task = 0, request = 0, curlSync = 0, curl = 0;  // files per second
    double curlOneFolder = 0;                              // curl + fdatasync, every file in one folder
    uint64_t passes = 0;
};
std::vector<SmallRound> g_rounds;

void BM_SmallSerialRounds(benchmark::State& state) {
    if (!Ready(state)) return;
    Engine::Loop::Options options;
    options.fast = true;
    Engine::Loop loop(options);
    for (auto _ : state) {
        SmallRound r;
        const double task = TaskSmall(loop, r.passes);
        const double request = RequestSmall(loop);
        const double curlSync = CurlSmall(true, true);
        const double curl = CurlSmall(false, true);
        const double curlOneFolder = CurlSmall(true, false);
        if (task <= 0 || request <= 0 || curlSync <= 0 || curl <= 0 || curlOneFolder <= 0)
            return state.SkipWithError("a download failed");
        r.task = g_smallCount / task;
        r.request = g_smallCount / request;
        r.curlSync = g_smallCount / curlSync;
        r.curl = g_smallCount / curl;
        r.curlOneFolder = g_smallCount / curlOneFolder;
        g_rounds.push_back(r);
    }
    state.SetItemsProcessed(state.iterations() * g_smallCount * 5);
}

// "min / median / max" of a figure over the rounds.
template <class Round>
std::string Spread(const std::vector<Round>& rounds, double (*figure)(const Round&)) {
    std::vector<double> v;
    for (const auto& r : rounds) v.push_back(figure(r));
    std::sort(v.begin(), v.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f", v.front(), v[v.size() / 2], v.back());
    return text;
}

BENCHMARK(BM_LargeRounds)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SmallSerialRounds)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_bigSize = Smoke() ? (8u << 20) : (256u << 20);
    g_smallCount = Smoke() ? 50 : 2000;
    Peer peer;
    if (peer.Start()) {
        fs::create_directories(peer.dir / "out");
        WriteRandom(peer.root / "big.bin", g_bigSize, 1);
        for (int i = 0; i < g_smallCount; ++i) {
            const fs::path file = peer.root / "small" / SmallName(i);
            WriteRandom(file, 16 << 10, 100 + static_cast<uint32_t>(i));
            g_smallCrc.push_back(Qvn::ResourceManagement::HashHelper::GetCRC32(file.string()));
        }
    } else {
        std::fprintf(stderr, "download benchmark: %s\n", peer.error.c_str());
    }
    g_peer = &peer;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_largeRounds.empty()) {
        const auto& L = g_largeRounds;
        std::printf("large file, %zu rounds, min / median / max (wall clock):\n", L.size());
        std::printf("  MB/s: DownloadTask %s; curl -o + fdatasync %s; curl -o %s\n",
                    Spread<LargeRound>(L, [](const LargeRound& r) { return r.task; }).c_str(),
                    Spread<LargeRound>(L, [](const LargeRound& r) { return r.curlSync; }).c_str(),
                    Spread<LargeRound>(L, [](const LargeRound& r) { return r.curl; }).c_str());
        std::printf("  DownloadTask / (curl + fdatasync): %s (goal >= 0.9); / curl without sync: %s\n",
                    Spread<LargeRound>(L, [](const LargeRound& r) { return r.task / r.curlSync; }).c_str(),
                    Spread<LargeRound>(L, [](const LargeRound& r) { return r.task / r.curl; }).c_str());
    }
    if (!g_rounds.empty()) {
        std::printf("small bundles, %zu rounds, min / median / max:\n", g_rounds.size());
        std::printf("  files per second: DownloadTask %s; bundle requests %s; curl + fdatasync %s; curl %s\n",
                    Spread<SmallRound>(g_rounds, [](const SmallRound& r) { return r.task; }).c_str(),
                    Spread<SmallRound>(g_rounds, [](const SmallRound& r) { return r.request; }).c_str(),
                    Spread<SmallRound>(g_rounds, [](const SmallRound& r) { return r.curlSync; }).c_str(),
                    Spread<SmallRound>(g_rounds, [](const SmallRound& r) { return r.curl; }).c_str());
        std::printf(
            "  DownloadTask / (serial curl + fdatasync): %s (goal >= 0.9); / serial curl without sync: %s\n",
            Spread<SmallRound>(g_rounds, [](const SmallRound& r) { return r.task / r.curlSync; }).c_str(),
            Spread<SmallRound>(g_rounds, [](const SmallRound& r) { return r.task / r.curl; }).c_str());
        std::printf(
            "  bundle requests (size and CRC checked, recorded) / (curl + fdatasync): %s; / curl: %s\n",
            Spread<SmallRound>(g_rounds, [](const SmallRound& r) { return r.request / r.curlSync; }).c_str(),
            Spread<SmallRound>(g_rounds, [](const SmallRound& r) { return r.request / r.curl; }).c_str());
        std::printf(
            "  curl + fdatasync with every file in one folder (no folder made per file, one synced): %s "
            "files/s; DownloadTask / it: %s\n",
            Spread<SmallRound>(g_rounds, [](const SmallRound& r) { return r.curlOneFolder; }).c_str(),
            Spread<SmallRound>(g_rounds, [](const SmallRound& r) {
                return r.task / r.curlOneFolder;
            }).c_str());
        std::printf("  group commits per round for %d files: %s\n", g_smallCount,
                    Spread<SmallRound>(g_rounds, [](const SmallRound& r) {
                        return static_cast<double>(r.passes);
                    }).c_str());
    }
    g_peer = nullptr;
    return 0;
}

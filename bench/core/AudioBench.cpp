// The audio manager's post path and the placement of a bank in memory.
//
// Posts: PlayEvent of a 2D event whose bank is loaded (table lookup, language mapping,
// counting, pooled cookie and bank set, the engine's post), ended in batches by the
// engine's dispatch; allocations per post counted after a warm-up (goal 0). Reported as an
// absolute figure: a hash lookup of the event plus a vector push (printed beside it,
// lookup_push_per_s) does none of the post's work, so no ratio is drawn.
// Banks: a 10 MB bank placed from 16-aligned content (used in place) and from content 8 bytes
// off (copied once into an aligned buffer), against memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/CountingAllocator.hpp"
#include "common/Runtime/Timer/TimerManager.hpp"
#include "core/Runtime/Device/Wwise/SDKWwiseMgr.hpp"
#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"
#include "engine/Audio/BankFormat.hpp"
#include "engine/Audio/SoundEngine.hpp"
#include "engine/Log.hpp"

using QvnBench::g_allocations;

namespace {

using Clock = std::chrono::steady_clock;
// Posts between two RenderAudio calls, hence the number in flight at the end of a batch.
constexpr int Batch = 1000;

// Writes a small set of audio content to a temporary directory and points the process-wide sources
// and services at it. The files come first and the manager's Init last, so whatever Init reads can
// already be found through them.
struct Content {
    Content() {
        // The process id keeps runs at the same time from sharing, or deleting, each other's
        // directory.
        root = std::filesystem::temp_directory_path() / ("qvn-audio-bench-" + std::to_string(::getpid()));
        auto dir = root / "Assets/Audio/Android";
        std::filesystem::create_directories(dir);
        auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
            std::FILE* f = std::fopen((dir / name).c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        };
        write("Init.bytes", Engine::Audio::WriteBank({"Init", {}}));
        write("SFX.bytes", Engine::Audio::WriteBank({"SFX", {{"Play_Hit", 0.0f}}}));
        // The table names the bank written above, and the event has the same name in both, so a
        // post of Play_Hit leads to SFX.
        write("soundBankEvents.bytes",
              Qvn::DataFormatter::ToBytes(Qvn::SDKWwiseMgr::EventTable{{"Play_Hit", {"SFX", -1.0f}}}));
        write("multilingualSoundBankDics.bytes",
              Qvn::DataFormatter::ToBytes(Qvn::SDKWwiseMgr::MultilingualTable{}));
        write("dependenceBank.bytes", Qvn::DataFormatter::ToBytes(Qvn::SDKWwiseMgr::DependencyTable{}));
        Qvn::Misc::TextAssets::SetSource(std::make_shared<Qvn::Misc::FileTextAssetSource>(root.string()));
        // Sends the formatter's reads through the text asset source set just above. The bytes are
        // copied into a vector because the stream ends with this call; a null stream becomes an
        // empty optional.
        Qvn::DataFormatter::SetAssetSource([](std::string_view path) -> std::optional<std::vector<uint8_t>> {
            auto stream = Qvn::Misc::TextAssets::LoadTextUnmanagedStream(std::string(path));
            if (!stream) return std::nullopt;
            auto bytes = stream->Bytes();
            return std::vector<uint8_t>(bytes.begin(), bytes.end());
        });
        auto settings = std::make_shared<SDK::Wwise::WwiseSettings>();
        settings->audioRootPath = "Assets/Audio";
        // The requested path is ignored: any request gets this one settings object, which the
        // lambda's captured pointer keeps alive.
        Qvn::Settings::SerializedUtils::SetSerializedLoader(
            [settings](const std::string&) -> std::shared_ptr<Qvn::Settings::ScriptableObject> {
                return settings;
            });
        // Fixed answers stand in for the bundle system: every asset belongs to bundle "audio",
        // which is reported as present.
        Qvn::SDKWwiseMgr::ContentServices services;
        services.bundleName = [](const std::string&) { return std::string("audio"); };
        services.bundleHash = [](const std::string&) { return std::string("h"); };
        services.inPackOrCached = [](const std::string&, const std::string&) { return true; };
        services.assetExists = [](const std::string&) { return false; };
        Qvn::SDKWwiseMgr::SetContentServices(services);
        Engine::Audio::SoundEngine::SetJournalEnabled(false);
        Qvn::TimerManager::Init();
        Qvn::SDKWwiseMgr::Init(false);
    }
    ~Content() { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

void BM_Post(benchmark::State& state) {
    // The library may call this function several times while it picks an iteration count. The
    // static makes the setup run once, and the directory is removed at program exit.
    static Content content;
    std::unordered_map<std::string, Qvn::EventInfo> table{{"Play_Hit", {"SFX", -1.0f}}};
    std::vector<const Qvn::EventInfo*> pushed;
    // Room for a whole batch, so the reference loop never pays for a reallocation; clear() below
    // keeps the capacity.
    pushed.reserve(Batch);
    const std::string name = "Play_Hit";
    // Warm-up: pools, scratch lists and the bank load.
    for (int i = 0; i < 3; ++i) {
        // Uses the same batch size as the timed loop, so the pools have already held 1000 posts at
        // once before allocations are counted.
        for (int j = 0; j < Batch; ++j) Qvn::SDKWwiseMgr::PlayEvent(name);
        Engine::Audio::SoundEngine::RenderAudio(0.01);
    }
    double oursNs = 0, refNs = 0;
    int64_t ops = 0, allocations = 0;
    for (auto _ : state) {
        // Read before the clock starts and again after it stops, so the counter covers the posts
        // and the dispatch but not the reference loop.
        auto a0 = g_allocations.load();
        auto t0 = Clock::now();
        for (int i = 0; i < Batch; ++i) Qvn::SDKWwiseMgr::PlayEvent(name);
        // Part of the timed span: the cost of ending the posts is spread over the batch.
        Engine::Audio::SoundEngine::RenderAudio(0.01);
        auto t1 = Clock::now();
        allocations += g_allocations.load() - a0;
        pushed.clear();
        for (int i = 0; i < Batch; ++i) {
            auto it = table.find(name);
            // The iterator is used unchecked because the table always holds this one key.
            pushed.push_back(&it->second);
        }
        benchmark::DoNotOptimize(pushed.data());
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ops += Batch;
    }
    // The sum is in nanoseconds, so 1000 posts in 500,000 ns give 2,000,000 per second.
    state.counters["posts_per_s"] = oursNs > 0 ? ops / (oursNs * 1e-9) : 0;
    state.counters["lookup_push_per_s"] = refNs > 0 ? ops / (refNs * 1e-9) : 0;
    state.counters["allocs_per_post"] = ops ? static_cast<double>(allocations) / ops : 0;
    // RenderAudio closes every batch, so a count other than 0 here means some posts did not end,
    // and the run is reported as an error.
    if (Qvn::SDKWwiseMgr::PostsInFlight() != 0) state.SkipWithError("posts left in flight");
}

void BM_PlaceBank(benchmark::State& state) {
    const size_t size = 10u << 20;
    // 0 or 8, from the Arg given at registration.
    const size_t offset = static_cast<size_t>(state.range(0));
    // The spare 64 bytes cover the worst shift, 15 bytes of alignment plus the offset of 8. The
    // stream also receives this shared pointer as the owner of the bytes.
    auto storage = std::make_shared<std::vector<uint8_t>>(size + 64, uint8_t{0x5A});
    auto base = reinterpret_cast<uintptr_t>(storage->data());
    // Moves up to the next multiple of 16, then adds the offset. A base with remainder 8 moves by
    // 8; with remainder 0 the outer modulo turns 16 into 0. Offset 8 therefore always gives an
    // address 8 past a 16-byte boundary.
    uint8_t* at = storage->data() + ((16 - base % 16) % 16) + offset;
    // make_unique zero-fills the array, so its memory has been written once before the first timed
    // copy.
    auto target = std::make_unique<uint8_t[]>(size + 16);
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        // Load consumes the stream, so each iteration needs a new one, made before the clock
        // starts.
        auto stream = std::make_unique<Qvn::Misc::TextAssetExStream>(at, static_cast<int64_t>(size), storage);
        auto t0 = Clock::now();
        // Declared inside the loop body, so it is destroyed after t2 and its release is in neither
        // time.
        Qvn::Wwise::MemoryBankInfo info;
        benchmark::DoNotOptimize(info.Load(std::move(stream)));
        auto t1 = Clock::now();
        std::memcpy(target.get(), at, size);
        benchmark::DoNotOptimize(target.get());
        // Makes the compiler treat the copied bytes as read, so the memcpy can't be dropped.
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ns_per_bank"] = oursNs / static_cast<double>(state.iterations());
    state.counters["memcpy_ns"] = refNs / static_cast<double>(state.iterations());
    state.counters["ratio_vs_memcpy"] = refNs > 0 ? oursNs / refNs : 0;
    // The rate derived from this uses the library's own loop time, which also includes making the
    // stream and the reference memcpy. Use ns_per_bank for the placement alone.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

}  // namespace

int main(int argc, char** argv) {
    Engine::Log::SetConsole(false);
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    std::vector<benchmark::internal::Benchmark*> all = {
        benchmark::RegisterBenchmark("Audio/Post", BM_Post),
        benchmark::RegisterBenchmark("Audio/PlaceBank/aligned", BM_PlaceBank)->Arg(0),
        benchmark::RegisterBenchmark("Audio/PlaceBank/off8", BM_PlaceBank)->Arg(8),
    };
    // Unit and iteration count must be set before the benchmarks run; a smoke run fixes three
    // iterations instead of letting the library choose.
    for (auto* b : all) {
        b->Unit(benchmark::kMicrosecond);
        if (smoke) b->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

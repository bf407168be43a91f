// Reading a large bundle manifest (30,000 bundles, 300,000 asset paths) against two floors of
// inflating the same ZIP entry alone (libzip's read; zlib with the read's own CRC), with the memory the read
// manifest keeps per asset path; (what operator new handed out, and what the heap holds in all), and
// asset-path lookups: exact hit, mis-cased (answered from the memo) and unknown paths (one lookup in the case
// index, no scan). QVN_BENCH_SMOKE shrinks the manifest 100 times.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Bundle/Zip.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Hex.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"

// Live heap bytes, for the bytes-per-path counter: counted only while g_counting is set, in
// one read apart from the timed ones, so that the count's own work is not timed as the read's.
static std::atomic<int64_t> g_liveBytes{0};
static std::atomic<bool> g_counting{false};
void* operator new(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    if (g_counting.load(std::memory_order_relaxed))
        g_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    if (g_counting.load(std::memory_order_relaxed))
        g_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

// Heap bytes in use over every arena, whatever the allocation went through (operator new or
// malloc), chunk overheads included: the second bytes-per-path counter.
static int64_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

using namespace Qvn::ResourceManagement;

namespace {

bool Smoke() { return std::getenv("QVN_BENCH_SMOKE") != nullptr; }
int Bundles() { return Smoke() ? 300 : 30000; }
int Paths() { return Smoke() ? 3000 : 300000; }

std::string Hex32(uint64_t seed) {
    std::string s(32, '0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (int i = 0; i < 32; ++i) {
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        s[i] = Engine::Hex::Digit(static_cast<unsigned>(x >> 60));
    }
    return s;
}

std::string PathOf(int i) {
    return "Assets/K5/Res/UI/Folder" + std::to_string(i / 100) + "/asset_" + std::to_string(i) + ".prefab";
}

const std::vector<uint8_t>& Archive() {
    static const std::vector<uint8_t> bytes = [] {
        BundleDatas o;
        int nb = Bundles();
        for (int i = 0; i < nb; ++i) {
            auto d = std::make_shared<BundleData>();
            d->bundleName = "ui.folder" + std::to_string(i) + ".ab";
            d->bundleHash = Hex32(static_cast<uint64_t>(i));
            d->groups = i % 3 ? "ui" : "ui;boot";
            if (i > 0) d->bundleDependencies.push_back("ui.folder" + std::to_string(i - 1) + ".ab");
            if (i > 10) d->bundleDependencies.push_back("ui.folder" + std::to_string(i / 10) + ".ab");
            d->bundleSize = 1000 + i;
            d->bundleCrc = static_cast<uint32_t>(i * 2654435761u);
            o.Datas.Add(d->bundleName, d);
        }
        std::vector<std::shared_ptr<const BundleName>> names;
        for (const auto& [k, v] : o.Datas)
            names.push_back(std::make_shared<const BundleName>(BundleName{std::string(k)}));
        int np = Paths();
        for (int i = 0; i < np; ++i) o.Names.Add(PathOf(i), names[static_cast<size_t>(i) % names.size()]);
        return BundleDatas::SerializeToBytes(o);
    }();
    return bytes;
}

// CPU seconds of every thread of the process so far: the read may overlap its inflate with
// a second thread, so its wall time alone hides the work.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double SecondsOf(const std::function<void()>& f, int repeat) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / repeat;
}

// The floors inflate the entry into a buffer the way the read does (not zeroed first):
// libzip's read (zlib's inflate and CRC), and the strict floor, zlib straight into the buffer
// with the CRC the read itself uses.
void InflateFloor(const std::vector<uint8_t>& archive, bool bare) {
    auto reader = Engine::Zip::Reader::OpenView(archive);
    const size_t size = Engine::Zip::FirstEntrySize(*reader, BundleDatas::kMaxBodyBytes);
    const auto out = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (bare)
        reader->InflateInto(0, {out.get(), size}, nullptr);
    else
        reader->ReadInto(0, {out.get(), size}, nullptr);
    benchmark::DoNotOptimize(out.get());
}

void BM_InflateEntryFloor(benchmark::State& state) {
    const auto& archive = Archive();
    for (auto _ : state) InflateFloor(archive, false);
    state.counters["archive_bytes"] = static_cast<double>(archive.size());
}
BENCHMARK(BM_InflateEntryFloor)->Unit(benchmark::kMillisecond);

void BM_InflateBareFloor(benchmark::State& state) {
    const auto& archive = Archive();
    for (auto _ : state) InflateFloor(archive, true);
}
BENCHMARK(BM_InflateBareFloor)->Unit(benchmark::kMillisecond);

// Each iteration inflates the entry alone (both floors) and reads the manifest, one right
// after the other, so that a busy machine slows all alike; the ratios are of their sums, in
// wall time and in CPU time (every thread of the process) beside it.
void BM_ReadManifest(benchmark::State& state) {
    const auto& archive = Archive();
    double floor = 0;
    double bare = 0;
    double total = 0;
    double bareCpu = 0;
    double totalCpu = 0;
    for (auto _ : state) {
        floor += SecondsOf([&] { InflateFloor(archive, false); }, 1);
        const double c0 = CpuSeconds();
        bare += SecondsOf([&] { InflateFloor(archive, true); }, 1);
        bareCpu += CpuSeconds() - c0;
        const double c1 = CpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        auto m = BundleManifest::Create(archive);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        totalCpu += CpuSeconds() - c1;
        benchmark::DoNotOptimize(m.get());
    }
    // What a read keeps, from one more read after the timed ones (a buffer freed within the
    // read was counted when made too).
    const int64_t heapBefore = HeapInUse();
    g_counting = true;
    auto m = BundleManifest::Create(archive);
    g_counting = false;
    const int64_t kept = g_liveBytes.exchange(0);
    const int64_t heapKept = HeapInUse() - heapBefore;
    m.reset();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["inflate_floor_ms"] = floor / iterations * 1e3;
    state.counters["x_inflate_floor"] = total / floor;
    state.counters["bare_floor_ms"] = bare / iterations * 1e3;
    state.counters["x_bare_floor"] = total / bare;
    state.counters["cpu_ms"] = totalCpu / iterations * 1e3;
    state.counters["bare_floor_cpu_ms"] = bareCpu / iterations * 1e3;
    state.counters["cpu_x_bare_floor"] = totalCpu / bareCpu;
    state.counters["bytes_per_path"] = static_cast<double>(kept) / Paths();
    state.counters["heap_bytes_per_path"] = static_cast<double>(heapKept) / Paths();
    state.counters["paths"] = Paths();
    state.counters["bundles"] = Bundles();
}
BENCHMARK(BM_ReadManifest)->Unit(benchmark::kMillisecond);

// The body's parse alone, over the entry inflated beforehand on one thread: what the read
// adds to the inflate when nothing overlaps.
void BM_ReadBodyAlone(benchmark::State& state) {
    const auto body = Engine::Zip::ReadFirstEntry(Archive(), BundleDatas::kMaxBodyBytes);
    for (auto _ : state) benchmark::DoNotOptimize(BundleDatas::ReadBody(body).get());
    state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_ReadBodyAlone)->Unit(benchmark::kMillisecond);

std::shared_ptr<BundleManifest>& Shared() {
    static auto m = BundleManifest::Create(Archive());
    return m;
}

void BM_GetAssetPathHit(benchmark::State& state) {
    auto& m = *Shared();
    std::string p = PathOf(Paths() / 2);
    for (auto _ : state) benchmark::DoNotOptimize(m.GetAssetPath(p));
}
BENCHMARK(BM_GetAssetPathHit);

void BM_GetAssetPathCaseMiss(benchmark::State& state) {
    auto& m = *Shared();
    std::string p = PathOf(Paths() / 3);
    for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    m.GetAssetPath(p);  // the first request records the correction (and warns)
    for (auto _ : state) benchmark::DoNotOptimize(m.GetAssetPath(p));
}
BENCHMARK(BM_GetAssetPathCaseMiss);

// Without the case index this scans every path per call.
void BM_GetAssetPathUnknown(benchmark::State& state) {
    auto& m = *Shared();
    std::string p = "Assets/K5/Res/UI/Nowhere/missing_asset.prefab";
    m.GetAssetPath(p);  // the case index is built at the first miss after a change
    for (auto _ : state) benchmark::DoNotOptimize(m.GetAssetPath(p));
    state.counters["paths"] = Paths();
}
BENCHMARK(BM_GetAssetPathUnknown);

}  // namespace

int main(int argc, char** argv) {
    Engine::Log::SetConsole(false);
    Qvn::D::SetEnable(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

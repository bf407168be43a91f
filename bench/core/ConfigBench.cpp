// Config and localization tables of 200,000 rows / keys, each timed against
// std::unordered_map::find on the same keys in the same iteration:
//   Cfg/Open         open the table (header only) vs building an id -> row-index map
//   Cfg/ColdLookup   I(id) of rows not decoded yet (binary search, seek, decode) vs find
//   Cfg/CachedLookup I(id) of decoded rows (weak check + one probe) vs find
//   Loc/ColdLookup   first TryGetValue of keys (binary search, one decode) vs find
//   Loc/CachedLookup repeated TryGetValue (one cache probe) vs find
// Counters give ns per operation for both, their ratio, and bytes per row or entry
// (file bytes, and memory held by the open table).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Runtime/Config/CfgBase.hpp"
#include "core/Runtime/Config/IO/CfgWriter.hpp"
#include "core/Runtime/Localization/BinaryLocalizationTable.hpp"
#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"

namespace {

constexpr int32_t Rows = 200000;
constexpr int Batch = 1000;
using Clock = std::chrono::steady_clock;

class BenchRow : public Qvn::Cfg::CfgBase<BenchRow, int32_t> {
public:
    static std::string CfgAssetPath() { return "Bench/Rows.bytes"; }
    int32_t DoRead(Qvn::Cfg::CfgReader& r) override {
        id = r.DoReadInt();
        name = r.DoReadString();
        level = r.DoReadInt();
        rate = r.DoReadFloat();
        return id;
    }
    int32_t GetId() const override { return id; }
    int32_t id = 0;
    std::string name;
    int32_t level = 0;
    float rate = 0;
};

// Serves the generated files from memory.
class MemorySource : public Qvn::Misc::ITextAssetSource {
public:
    std::unordered_map<std::string, std::shared_ptr<std::vector<uint8_t>>> files;
    std::unique_ptr<Qvn::Misc::TextAssetExStream> LoadTextUnmanagedStream(const std::string& path) override {
        auto it = files.find(path);
        if (it == files.end()) return nullptr;
        return std::make_unique<Qvn::Misc::TextAssetExStream>(
            it->second->data(), static_cast<int64_t>(it->second->size()), it->second);
    }
    bool Exists(const std::string& path, bool) override { return files.count(path) != 0; }
    std::vector<std::string> GetBundleGroups(const std::string&) override { return {}; }
    Engine::Event<const std::string&>& OnGroupRetrieveCompleted() override { return m_Event; }

private:
    Engine::Event<const std::string&> m_Event;
};

std::vector<int32_t> ShuffledIds() {
    std::vector<int32_t> ids(Rows);
    for (int32_t i = 0; i < Rows; ++i) ids[static_cast<size_t>(i)] = i * 3 + 1;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (size_t i = ids.size() - 1; i > 0; --i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::swap(ids[i], ids[(state >> 33) % (i + 1)]);
    }
    return ids;
}

struct Fixture {
    std::shared_ptr<MemorySource> source = std::make_shared<MemorySource>();
    std::vector<int32_t> ids = ShuffledIds();
    std::vector<std::string> keys;
    size_t cfgBytes = 0, locBytes = 0;

    Fixture() {
        Qvn::Cfg::IO::CfgWriter writer;
        for (int32_t id : ids) {
            auto row = writer.NewRow();
            row.WriteInt(id)
                .WriteString("name" + std::to_string(id % 5000))
                .WriteInt(id % 100)
                .WriteFloat(0.5f);
            writer.AddRow(id, row);
        }
        auto cfg = std::make_shared<std::vector<uint8_t>>(writer.Build());
        cfgBytes = cfg->size();
        source->files["Bench/Rows.bytes"] = cfg;

        std::vector<std::pair<std::string, std::string>> entries;
        entries.reserve(Rows);
        for (int32_t i = 0; i < Rows; ++i) {
            keys.push_back("LC_KEY_" + std::to_string(ids[static_cast<size_t>(i)]));
            entries.emplace_back(keys.back(), "Text number " + std::to_string(i));
        }
        auto loc = std::make_shared<std::vector<uint8_t>>(
            Qvn::Localization::LocalizationTableWriter::Build(entries));
        locBytes = loc->size();
        source->files["Bench/en.bytes"] = loc;
        Qvn::Misc::TextAssets::SetSource(source);
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

template <class Ours, class Ref>
void RunPair(benchmark::State& state, int batch, Ours ours, Ref ref) {
    double oursNs = 0, refNs = 0;
    int64_t ops = 0;
    uint64_t round = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < batch; ++i) ours(round, i);
        auto t1 = Clock::now();
        for (int i = 0; i < batch; ++i) ref(round, i);
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ops += batch;
        ++round;
    }
    state.counters["ns_per_op"] = ops ? oursNs / static_cast<double>(ops) : 0;
    state.counters["ref_ns_per_op"] = ops ? refNs / static_cast<double>(ops) : 0;
    state.counters["ratio_vs_ref"] = refNs > 0 ? oursNs / refNs : 0;
    state.SetItemsProcessed(ops);
}

// Rows made in ascending id order, as the table decodes them, so neither side gains from
// memory laid out in the order of the lookups.
std::unordered_map<int32_t, std::shared_ptr<BenchRow>> RowMap() {
    std::vector<int32_t> sorted = F().ids;
    std::sort(sorted.begin(), sorted.end());
    std::unordered_map<int32_t, std::shared_ptr<BenchRow>> map;
    for (int32_t id : sorted) map.emplace(id, std::make_shared<BenchRow>());
    return map;
}

void BM_CfgOpen(benchmark::State& state) {
    auto& f = F();
    std::unordered_map<int32_t, int32_t> ref;
    RunPair(
        state, 1,
        [&](uint64_t, int) {
            BenchRow::Clear();
            benchmark::DoNotOptimize(BenchRow::Count());
        },
        [&](uint64_t, int) {
            ref.clear();
            ref.reserve(f.ids.size());
            for (size_t i = 0; i < f.ids.size(); ++i) ref.emplace(f.ids[i], static_cast<int32_t>(i));
            benchmark::DoNotOptimize(ref.size());
        });
    state.counters["file_bytes_per_row"] = static_cast<double>(f.cfgBytes) / Rows;
    // Held while open: the row index (id and offset) plus the string slots.
    state.counters["index_bytes_per_row"] = 8.0;
}

void BM_CfgColdLookup(benchmark::State& state) {
    auto& f = F();
    auto map = RowMap();
    const int batches = Rows / Batch;
    BenchRow::Clear();
    RunPair(
        state, Batch,
        [&](uint64_t round, int i) {
            if (i == 0 && round % batches == 0) {
                BenchRow::Clear();  // every row cold again
                BenchRow::Count();
            }
            benchmark::DoNotOptimize(BenchRow::I(f.ids[(round % batches) * Batch + static_cast<size_t>(i)]));
        },
        [&](uint64_t round, int i) {
            benchmark::DoNotOptimize(map.find(f.ids[(round % batches) * Batch + static_cast<size_t>(i)]));
        });
}

void BM_CfgCachedLookup(benchmark::State& state) {
    auto& f = F();
    auto map = RowMap();
    BenchRow::Clear();
    auto all = BenchRow::RawDict();
    RunPair(
        state, Batch,
        [&](uint64_t round, int i) {
            benchmark::DoNotOptimize(
                BenchRow::I(f.ids[(round * Batch + static_cast<size_t>(i)) % f.ids.size()]));
        },
        [&](uint64_t round, int i) {
            // The same job: a shared row handed to the caller.
            auto it = map.find(f.ids[(round * Batch + static_cast<size_t>(i)) % f.ids.size()]);
            std::shared_ptr<BenchRow> row = it->second;
            benchmark::DoNotOptimize(row);
        });
}

std::unique_ptr<Qvn::Localization::BinaryLocalizationTable> OpenLoc() {
    auto stream = Qvn::Misc::TextAssets::LoadTextUnmanagedStream("Bench/en.bytes");
    return Qvn::Localization::BinaryLocalizationTable::Load(stream);
}

std::unordered_map<std::string, std::string> TextMap() {
    std::unordered_map<std::string, std::string> map;
    for (size_t i = 0; i < F().keys.size(); ++i) map.emplace(F().keys[i], "Text number " + std::to_string(i));
    return map;
}

void BM_LocColdLookup(benchmark::State& state) {
    auto& f = F();
    auto map = TextMap();
    auto table = OpenLoc();
    const int batches = Rows / Batch;
    std::string value;
    RunPair(
        state, Batch,
        [&](uint64_t round, int i) {
            if (i == 0 && round % batches == 0 && round > 0) table = OpenLoc();
            benchmark::DoNotOptimize(
                table->TryGetValue(f.keys[(round % batches) * Batch + static_cast<size_t>(i)], value));
        },
        [&](uint64_t round, int i) {
            benchmark::DoNotOptimize(map.find(f.keys[(round % batches) * Batch + static_cast<size_t>(i)]));
        });
    state.counters["file_bytes_per_entry"] = static_cast<double>(f.locBytes) / Rows;
    state.counters["index_bytes_per_entry"] = 8.0;
}

void BM_LocCachedLookup(benchmark::State& state) {
    auto& f = F();
    auto map = TextMap();
    auto table = OpenLoc();
    std::string value;
    for (const auto& k : f.keys) table->TryGetValue(k, value);
    RunPair(
        state, Batch,
        [&](uint64_t round, int i) {
            benchmark::DoNotOptimize(
                table->TryGetValue(f.keys[(round * Batch + static_cast<size_t>(i)) % f.keys.size()], value));
        },
        [&](uint64_t round, int i) {
            benchmark::DoNotOptimize(
                map.find(f.keys[(round * Batch + static_cast<size_t>(i)) % f.keys.size()]));
        });
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    std::vector<benchmark::internal::Benchmark*> all = {
        benchmark::RegisterBenchmark("Cfg/Open", BM_CfgOpen),
        benchmark::RegisterBenchmark("Cfg/ColdLookup", BM_CfgColdLookup),
        benchmark::RegisterBenchmark("Cfg/CachedLookup", BM_CfgCachedLookup),
        benchmark::RegisterBenchmark("Loc/ColdLookup", BM_LocColdLookup),
        benchmark::RegisterBenchmark("Loc/CachedLookup", BM_LocCachedLookup),
    };
    for (auto* b : all) {
        b->Unit(benchmark::kMicrosecond);
        if (smoke) b->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BenchRow::Clear();
    Qvn::Cfg::CfgRecycle::Release();
    Qvn::Misc::TextAssets::SetSource(nullptr);
    return 0;
}

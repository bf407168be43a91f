// Config and localization tables of 200,000 rows / keys, each timed against a reference on
// the same keys in the same iteration:
//   Cfg/Open         open the table (header only) vs building an id -> row-index map
//   Cfg/ColdLookup   I(id) of rows not decoded yet vs the same work by hand: binary search
//                    of the id index, the row decoded from the file's bytes into a new
//                    shared row, kept in a presized map for the next lookup
//   Cfg/CachedLookup I(id) of decoded rows (weak check + one probe) vs find
//   Loc/ColdLookup   first TryGetValue of keys vs the same work by hand: the key hash,
//                    binary search of the hashes, the text checked as UTF-8 and copied,
//                    kept in a presized map
//   Loc/CachedLookup repeated TryGetValue (one cache probe) vs find
// Reopening the table between passes of the cold lookups is not timed. Counters give ns per
// operation for both, their ratio, and bytes per row or entry: file bytes, and the heap
// bytes the open table holds (measured by a counting allocator).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Runtime/Config/CfgBase.hpp"
#include "core/Runtime/Config/IO/CfgWriter.hpp"
#include "core/Runtime/Localization/BinaryLocalizationTable.hpp"
#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"
#include "engine/Text/Utf16.hpp"

namespace {
std::atomic<int64_t> g_liveBytes{0};
}  // namespace

// Live heap bytes, for the memory an open table holds.
void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    if (!p) return;
    g_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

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
    std::shared_ptr<std::vector<uint8_t>> cfgFile, locFile;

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
        cfgFile = cfg;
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
        locFile = loc;
        source->files["Bench/en.bytes"] = loc;
        Qvn::Misc::TextAssets::SetSource(source);
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// `prepare(round)` runs before each batch, untimed.
template <class Ours, class Ref, class Prepare>
void RunPair(benchmark::State& state, int batch, Ours ours, Ref ref, Prepare prepare) {
    double oursNs = 0, refNs = 0;
    int64_t ops = 0;
    uint64_t round = 0;
    for (auto _ : state) {
        prepare(round);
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
template <class Ours, class Ref>
void RunPair(benchmark::State& state, int batch, Ours ours, Ref ref) {
    RunPair(state, batch, ours, ref, [](uint64_t) {});
}

// The config file read by hand: zigzag varints with the stop bit on the last byte.
struct CfgBytes {
    const uint8_t* data;
    size_t pos;
    uint32_t VarU32() {
        uint32_t v = 0;
        for (unsigned shift = 0;; shift += 7) {
            const uint8_t b = data[pos++];
            v |= static_cast<uint32_t>(b & 0x7F) << (shift & 31);
            if (b & 0x80) return v;
        }
    }
    int32_t Int() {
        const uint32_t u = VarU32();
        return static_cast<int32_t>((u >> 1) ^ (~(u & 1) + 1));
    }
};

// The floor of a first config lookup: the header parsed beforehand (as opening does), then
// per id a binary search, the row decoded from the bytes, and the row kept.
struct HandCfg {
    const std::vector<uint8_t>* file;
    std::vector<std::string> strings;
    std::vector<int32_t> ids, offsets;
    size_t rowStart = 0;
    std::unordered_map<int32_t, std::shared_ptr<BenchRow>> rows;

    explicit HandCfg(const std::vector<uint8_t>& bytes) : file(&bytes) {
        CfgBytes r{bytes.data(), 0};
        r.Int();  // version
        const int32_t n = r.Int();
        r.Int();  // longest
        strings.assign(static_cast<size_t>(n), std::string());
        for (int32_t slot = 2; slot < n; ++slot) {
            const int32_t length = r.Int();
            if (length < 0) continue;
            strings[static_cast<size_t>(slot)].assign(reinterpret_cast<const char*>(bytes.data() + r.pos),
                                                      static_cast<size_t>(length));
            r.pos += static_cast<size_t>(length);
        }
        const int32_t count = r.Int();
        for (int32_t i = 0; i < count; ++i) {
            ids.push_back(r.Int());
            offsets.push_back(r.Int());
        }
        rowStart = r.pos;
        rows.reserve(ids.size());
    }
    std::shared_ptr<BenchRow> Find(int32_t id) {
        auto it = std::lower_bound(ids.begin(), ids.end(), id);
        if (it == ids.end() || *it != id) return nullptr;
        CfgBytes r{file->data(),
                   rowStart + static_cast<size_t>(offsets[static_cast<size_t>(it - ids.begin())])};
        auto row = std::make_shared<BenchRow>();
        row->id = r.Int();
        row->name = strings[static_cast<size_t>(r.Int())];
        row->level = r.Int();
        std::memcpy(&row->rate, file->data() + r.pos, sizeof row->rate);
        rows.emplace(id, row);
        return row;
    }
};

// The floor of a first localization lookup: hashes and offsets read beforehand (as opening
// does), then per key the hash, a binary search, the text checked and copied, and kept.
struct HandLoc {
    const std::vector<uint8_t>* file;
    std::vector<int32_t> hashes, offsets;
    std::unordered_map<std::string, std::string> texts;

    static int32_t Read32(const uint8_t* p) {
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    }
    explicit HandLoc(const std::vector<uint8_t>& bytes) : file(&bytes) {
        const int32_t n = Read32(bytes.data());
        for (int32_t i = 0; i < n; ++i) hashes.push_back(Read32(bytes.data() + 4 + 4 * i));
        for (int32_t i = 0; i < n; ++i) offsets.push_back(Read32(bytes.data() + 4 + 4 * (n + i)));
        texts.reserve(hashes.size());
    }
    bool Find(const std::string& key, std::string& value) {
        uint32_t h = 3;  // keys here are ASCII: one UTF-16 unit per byte
        for (unsigned char c : key) h = (h ^ c) * 16777619u;
        auto it = std::lower_bound(hashes.begin(), hashes.end(), static_cast<int32_t>(h));
        if (it == hashes.end() || *it != static_cast<int32_t>(h)) return false;
        size_t pos = static_cast<size_t>(offsets[static_cast<size_t>(it - hashes.begin())]);
        uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t b = (*file)[pos++];
            length |= static_cast<uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        std::string_view text(reinterpret_cast<const char*>(file->data() + pos), length);
        if (!Engine::Utf16::IsValidUtf8(text)) return false;
        value = texts.emplace(key, std::string(text)).first->second;
        return true;
    }
};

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
    // Held while open: the row index, the string slots and the presized row table.
    BenchRow::Clear();
    const int64_t before = g_liveBytes.load();
    BenchRow::Count();
    state.counters["open_bytes_per_row"] = static_cast<double>(g_liveBytes.load() - before) / Rows;
}

void BM_CfgColdLookup(benchmark::State& state) {
    auto& f = F();
    std::unique_ptr<HandCfg> hand;
    const int batches = Rows / Batch;
    RunPair(
        state, Batch,
        [&](uint64_t round, int i) {
            benchmark::DoNotOptimize(BenchRow::I(f.ids[(round % batches) * Batch + static_cast<size_t>(i)]));
        },
        [&](uint64_t round, int i) {
            benchmark::DoNotOptimize(hand->Find(f.ids[(round % batches) * Batch + static_cast<size_t>(i)]));
        },
        [&](uint64_t round) {
            if (round % batches != 0) return;
            // Every row cold again, the tables open.
            BenchRow::Clear();
            BenchRow::Count();
            hand.reset();
            hand = std::make_unique<HandCfg>(*f.cfgFile);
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
    std::unique_ptr<Qvn::Localization::BinaryLocalizationTable> table;
    std::unique_ptr<HandLoc> hand;
    const int batches = Rows / Batch;
    std::string value;
    RunPair(
        state, Batch,
        [&](uint64_t round, int i) {
            benchmark::DoNotOptimize(
                table->TryGetValue(f.keys[(round % batches) * Batch + static_cast<size_t>(i)], value));
        },
        [&](uint64_t round, int i) {
            benchmark::DoNotOptimize(
                hand->Find(f.keys[(round % batches) * Batch + static_cast<size_t>(i)], value));
        },
        [&](uint64_t round) {
            if (round % batches != 0) return;
            table.reset();
            table = OpenLoc();
            hand.reset();
            hand = std::make_unique<HandLoc>(*f.locFile);
        });
    state.counters["file_bytes_per_entry"] = static_cast<double>(f.locBytes) / Rows;
    table.reset();
    const int64_t before = g_liveBytes.load();
    table = OpenLoc();
    state.counters["open_bytes_per_entry"] = static_cast<double>(g_liveBytes.load() - before) / Rows;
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

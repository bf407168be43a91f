// LRUCache Get and Set against the textbook LRU (std::unordered_map of std::list
// iterators, no lock, a fresh node per insertion) doing the same operations.
//   Get: reads of present keys (every read renews)
//   Set: inserts of new keys into a full cache (every insert evicts)
// Each iteration times a batch of both, so the ratio comes from the same run. Ours pays
// for its lock on every call; the reference has none.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Runtime/Collection/LRUCache.hpp"

namespace {

constexpr int Capacity = 1024;
constexpr int Batch = 1024;

class ReferenceLru {
public:
    explicit ReferenceLru(std::size_t capacity) : m_capacity(capacity) {}

    bool TryGet(std::uint64_t key, std::uint64_t& value) {
        auto found = m_map.find(key);
        if (found == m_map.end()) return false;
        m_list.splice(m_list.begin(), m_list, found->second);
        value = found->second->second;
        return true;
    }

    void Set(std::uint64_t key, std::uint64_t value) {
        auto found = m_map.find(key);
        if (found != m_map.end()) {
            found->second->second = value;
            m_list.splice(m_list.begin(), m_list, found->second);
            return;
        }
        if (m_map.size() >= m_capacity) {
            m_map.erase(m_list.back().first);
            m_list.pop_back();
        }
        m_list.emplace_front(key, value);
        m_map.emplace(key, m_list.begin());
    }

private:
    std::size_t m_capacity;
    std::list<std::pair<std::uint64_t, std::uint64_t>> m_list;
    std::unordered_map<std::uint64_t, std::list<std::pair<std::uint64_t, std::uint64_t>>::iterator> m_map;
};

// A fixed pseudo-random order of the keys 0 .. n-1.
std::vector<std::uint64_t> Shuffled(std::uint64_t n) {
    std::vector<std::uint64_t> keys(n);
    for (std::uint64_t i = 0; i < n; ++i) keys[i] = i;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t i = n - 1; i > 0; --i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::swap(keys[i], keys[(state >> 33) % (i + 1)]);
    }
    return keys;
}

template <class Ours, class Ref>
void RunPair(benchmark::State& state, Ours ours, Ref ref) {
    using Clock = std::chrono::steady_clock;
    double oursNs = 0, refNs = 0;
    std::int64_t ops = 0;
    std::uint64_t round = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < Batch; ++i) ours(round, i);
        auto t1 = Clock::now();
        for (int i = 0; i < Batch; ++i) ref(round, i);
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ops += Batch;
        ++round;
    }
    state.counters["ns_per_op"] = oursNs / static_cast<double>(ops);
    state.counters["ref_ns_per_op"] = refNs / static_cast<double>(ops);
    state.counters["ratio_vs_ref"] = refNs > 0 ? oursNs / refNs : 0;
    state.SetItemsProcessed(ops);
}

void BM_Get(benchmark::State& state) {
    const auto keys = Shuffled(Capacity);
    Qvn::LRUCache<std::uint64_t, std::uint64_t> ours(Capacity);
    ReferenceLru ref(Capacity);
    for (auto k : keys) {
        ours.Set(k, k);
        ref.Set(k, k);
    }
    std::uint64_t value = 0;
    RunPair(
        state,
        [&](std::uint64_t, int i) {
            benchmark::DoNotOptimize(ours.TryGet(keys[static_cast<std::size_t>(i) % keys.size()], value));
        },
        [&](std::uint64_t, int i) {
            benchmark::DoNotOptimize(ref.TryGet(keys[static_cast<std::size_t>(i) % keys.size()], value));
        });
}

void BM_SetEvicting(benchmark::State& state) {
    Qvn::LRUCache<std::uint64_t, std::uint64_t> ours(Capacity);
    ReferenceLru ref(Capacity);
    for (std::uint64_t k = 0; k < Capacity; ++k) {
        ours.Set(k, k);
        ref.Set(k, k);
    }
    // Every key is new: each Set evicts the least recently used one.
    auto key = [](std::uint64_t round, int i) {
        return Capacity + round * Batch + static_cast<std::uint64_t>(i);
    };
    RunPair(
        state, [&](std::uint64_t round, int i) { ours.Set(key(round, i), 1); },
        [&](std::uint64_t round, int i) { ref.Set(key(round, i), 1); });
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* get = benchmark::RegisterBenchmark("LRUCache/Get", BM_Get);
    auto* set = benchmark::RegisterBenchmark("LRUCache/SetEvicting", BM_SetEvicting);
    if (smoke) {
        get->Iterations(20);
        set->Iterations(20);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

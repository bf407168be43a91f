// A* over the city's walk grid against a plain breadth-first search over the same grid
// and the same eight moves (flat arrays, a vector used as a queue). Each iteration runs
// both on the same start and end, so the ratio comes from the same run. Counters: ns per
// node the A* expanded, ns per node the BFS visited, and their ratio; the A* also reports
// expanded nodes per query. An unreachable end (a full flood) is measured separately.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/Log.hpp"
#include "infrastructure/CityMap/PathFinder/CMPathFindAStar.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kTiles = 128;  // a 256 x 256 walk grid

struct World {
    std::shared_ptr<Logic::CMPathFindGrid> grid = std::make_shared<Logic::CMPathFindGrid>();
    std::vector<uint8_t> walls;
    int32_t size = 0;
    std::vector<std::pair<int32_t, int32_t>> open;  // road cells

    explicit World(bool sealEnd) {
        std::mt19937 rng(11);
        grid->Init(kTiles, kTiles);
        size = grid->Width();
        walls.assign(static_cast<size_t>(size) * size, 0);
        for (auto& w : walls) w = rng() % 100 < 22 ? 1 : 0;
        if (sealEnd) {
            // Wall a ring around the last cell so that it cannot be reached.
            for (int32_t x = size - 3; x < size; ++x) walls[static_cast<size_t>(x + (size - 3) * size)] = 1;
            for (int32_t y = size - 3; y < size; ++y) walls[static_cast<size_t>(size - 3 + y * size)] = 1;
            walls[static_cast<size_t>(size - 1 + (size - 1) * size)] = 0;
        }
        grid->AddPostProcess([this](Logic::CMDyeableGrid& g) {
            for (int32_t x = 0; x < size; ++x)
                for (int32_t y = 0; y < size; ++y)
                    if (walls[static_cast<size_t>(x + y * size)])
                        g.DrawOneCell(x, y, Logic::CMPathFindGrid::TWall);
        });
        grid->NeedUpdate = true;
        grid->Update();
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                if (!walls[static_cast<size_t>(x + y * size)]) open.push_back({x, y});
    }
};

// Breadth-first search from start until end; returns the visited count.
int64_t Bfs(const World& w, std::vector<int32_t>& seen, std::vector<int32_t>& queue, int32_t stamp,
            std::pair<int32_t, int32_t> start, std::pair<int32_t, int32_t> end) {
    const int32_t n = w.size;
    const int32_t endKey = end.first + end.second * n;
    queue.clear();
    queue.push_back(start.first + start.second * n);
    seen[static_cast<size_t>(queue.back())] = stamp;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t key = queue[head];
        if (key == endKey) return static_cast<int64_t>(head) + 1;
        const int32_t x = key % n, y = key / n;
        for (const auto& d : Logic::CMPathFindAStar::Dir) {
            const int32_t nx = x + d[0], ny = y + d[1];
            if (nx < 0 || ny < 0 || nx >= n || ny >= n) continue;
            const int32_t nk = nx + ny * n;
            if (w.walls[static_cast<size_t>(nk)] || seen[static_cast<size_t>(nk)] == stamp) continue;
            seen[static_cast<size_t>(nk)] = stamp;
            queue.push_back(nk);
        }
    }
    return static_cast<int64_t>(queue.size());
}

void Run(benchmark::State& state, bool unreachable) {
    static World reachable(false), sealed(true);
    const World& w = unreachable ? sealed : reachable;
    std::mt19937 rng(5);
    std::vector<int32_t> seen(w.walls.size(), 0), queue;
    queue.reserve(w.walls.size());
    int32_t stamp = 0;
    double astarNs = 0, bfsNs = 0;
    int64_t expanded = 0, visited = 0, queries = 0;
    for (auto _ : state) {
        const auto start = w.open[rng() % w.open.size()];
        const auto end = unreachable ? std::make_pair(w.size - 1, w.size - 1) : w.open[rng() % w.open.size()];
        const auto t0 = Clock::now();
        Logic::CMPathNodePtr result =
            Logic::CMPathFindAStar::FindPath(w.grid.get(), start.first, start.second, end.first, end.second);
        if (result) result->Dispose();
        const auto t1 = Clock::now();
        const int64_t v = Bfs(w, seen, queue, ++stamp, start, end);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(result);
        astarNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bfsNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        expanded += Logic::CMPathFindAStar::LastExpandedNodes() + 1;  // the end node too
        visited += v;
        ++queries;
    }
    const double perExpanded = expanded > 0 ? astarNs / static_cast<double>(expanded) : 0;
    const double perVisited = visited > 0 ? bfsNs / static_cast<double>(visited) : 0;
    state.counters["astar_ns_per_expanded"] = perExpanded;
    state.counters["bfs_ns_per_visited"] = perVisited;
    state.counters["ratio_vs_bfs"] = perVisited > 0 ? perExpanded / perVisited : 0;
    state.counters["expanded_per_query"] = queries > 0 ? static_cast<double>(expanded) / queries : 0;
    state.counters["astar_us_per_query"] = queries > 0 ? astarNs / queries / 1000.0 : 0;
}

void BM_AStarRandomPairs(benchmark::State& state) { Run(state, false); }
void BM_AStarUnreachable(benchmark::State& state) { Run(state, true); }

}  // namespace

int main(int argc, char** argv) {
    Engine::Log::SetConsole(false);
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* pairs = benchmark::RegisterBenchmark("PathFind/AStarRandomPairs", BM_AStarRandomPairs);
    auto* flood = benchmark::RegisterBenchmark("PathFind/AStarUnreachable", BM_AStarUnreachable);
    pairs->Unit(benchmark::kMicrosecond);
    flood->Unit(benchmark::kMicrosecond);
    if (smoke) {
        pairs->Iterations(20);
        flood->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

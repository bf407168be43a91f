// A* over the city's walk grid against two references on the same grid, the same eight
// moves with the same costs and the same Manhattan estimate, and the same start and end
// pairs in each iteration (so the ratios come from one run):
//   plain  a textbook A* over flat arrays (a binary heap of (F, cell) with stale entries
//          skipped, per-cell stamps instead of clearing), route collected into a vector;
//   boost  Boost.Graph's astar_search_no_init on an adjacency list of the road cells, its
//          maps plain arrays read and written directly, reset lazily (only the vertices the
//          last query discovered go back to their defaults), stopped at the end by its
//          visitor, route collected from the predecessor map.
// Counters: us per query for each, speed_vs_plain and speed_vs_boost (reference time over
// ours: above 1 means ours is faster), expanded nodes per query for each and ns per expanded
// node for ours and the plain one (ours keeps a lowered cost's heap position, so its count
// differs from the textbook search's). An
// unreachable end (a full flood) is measured separately.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/Log.hpp"
#include "infrastructure/CityMap/PathFinder/CMPathFindAStar.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kTiles = 128;  // a 256 x 256 walk grid

// One map in two forms: the grid that FindPath searches, and walls, indexed x + y * size, from
// which both references work. The callback given to the grid holds this object's address, so a
// World must stay where it was built.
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
        // Values 0 to 21 of 100 become walls, about 22% of the cells. The fixed seed gives both
        // worlds the same random walls before the ring is added.
        for (auto& w : walls) w = rng() % 100 < 22 ? 1 : 0;
        if (sealEnd) {
            // Wall a ring around the last cell so that it cannot be reached.
            for (int32_t x = size - 3; x < size; ++x) walls[static_cast<size_t>(x + (size - 3) * size)] = 1;
            // With size 256 the walls run along row 253 and column 253, and the grid's edges close
            // the other two sides. They are three cells long so that they meet at (253, 253) and
            // leave no diagonal gap there.
            for (int32_t y = size - 3; y < size; ++y) walls[static_cast<size_t>(size - 3 + y * size)] = 1;
            // The random fill may have walled the end itself; opening it means a search fails
            // because of the ring and not because its target is a wall.
            walls[static_cast<size_t>(size - 1 + (size - 1) * size)] = 0;
        }
        // Reads walls and size when it runs, so both are filled in before the update below is
        // asked for.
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

using Cell = std::pair<int32_t, int32_t>;

// From (0, 0) to (3, 4) this gives 7. A diagonal step lowers it by 2, so wherever such a step
// costs less than 2 the estimate can exceed the real cost, and the first route found need not be
// the shortest.
float Manhattan(int32_t x, int32_t y, int32_t ex, int32_t ey) {
    return static_cast<float>(std::abs(x - ex) + std::abs(y - ey));
}

// Textbook A*: returns expanded nodes; the route (end first) goes into `route`.
struct PlainAStar {
    // g and prev of a cell mean something only while its stamp equals now, and a cell is closed
    // only while its closedStamp does. Raising now thus forgets the last query without touching
    // the arrays.
    std::vector<uint32_t> stamp, closedStamp;
    std::vector<float> g;
    std::vector<int32_t> prev;
    uint32_t now = 0;
    using Entry = std::pair<float, int32_t>;
    std::vector<Entry> heapStore;

    explicit PlainAStar(size_t cells) : stamp(cells, 0), closedStamp(cells, 0), g(cells, 0), prev(cells, -1) {
        // A cell can be pushed again each time its cost drops, so the heap may hold more entries
        // than there are cells. The store is kept between queries to avoid allocating in the timed
        // part.
        heapStore.reserve(cells * 2);
    }

    int64_t Find(const std::vector<uint8_t>& walls, int32_t n, Cell start, Cell end,
                 std::vector<int32_t>& route) {
        ++now;
        route.clear();
        std::vector<Entry>& open = heapStore;
        open.clear();
        // std::greater turns the standard max-heap into a min-heap on F; equal F values go by the
        // lower cell index, so the order of expansion is repeatable.
        const auto push = [&](Entry entry) {
            open.push_back(entry);
            std::push_heap(open.begin(), open.end(), std::greater<Entry>());
        };
        const int32_t s = start.first + start.second * n, e = end.first + end.second * n;
        stamp[static_cast<size_t>(s)] = now;
        g[static_cast<size_t>(s)] = 0;
        // The -1 ends the walk back through prev when the route is collected.
        prev[static_cast<size_t>(s)] = -1;
        push({Manhattan(start.first, start.second, end.first, end.second), s});
        int64_t expanded = 0;
        while (!open.empty()) {
            std::pop_heap(open.begin(), open.end(), std::greater<Entry>());
            const int32_t cur = open.back().second;
            open.pop_back();
            // A lowered cost pushes a second entry and leaves the first in place. A cell pushed
            // with F 12 and then 10 is closed when the 10 comes out, and the 12 is dropped here.
            if (closedStamp[static_cast<size_t>(cur)] == now) continue;
            closedStamp[static_cast<size_t>(cur)] = now;
            // The end is not counted as expanded, as in BoostAStar's visitor. If start and end are
            // the same cell, the route is that one cell and the count is 0; if the heap runs empty
            // first, the route stays empty.
            if (cur == e) {
                for (int32_t k = cur; k >= 0; k = prev[static_cast<size_t>(k)]) route.push_back(k);
                break;
            }
            ++expanded;
            const int32_t x = cur % n, y = cur / n;
            for (int k = 0; k < Logic::CMPathFindAStar::DirNum; ++k) {
                const int32_t nx = x + Logic::CMPathFindAStar::Dir[k][0],
                              ny = y + Logic::CMPathFindAStar::Dir[k][1];
                // Checked before the index is formed, because a step off the right edge would land
                // in the next row: with n 256, (256, 2) gives 768, which is cell (0, 3).
                if (nx < 0 || ny < 0 || nx >= n || ny >= n) continue;
                const auto nk = static_cast<size_t>(nx + ny * n);
                // Only the target cell is tested, so a diagonal may pass between two walls;
                // BoostAStar builds its edges by the same rule. A closed cell is never opened
                // again, even if a cheaper way to it turns up.
                if (walls[nk] || closedStamp[nk] == now) continue;
                const float ng = g[static_cast<size_t>(cur)] + Logic::CMPathFindAStar::DirG[k];
                // The stamp is tested first because g may still hold a cost from an earlier query.
                // On equal cost the earlier parent stays.
                if (stamp[nk] == now && ng >= g[nk]) continue;
                stamp[nk] = now;
                g[nk] = ng;
                prev[nk] = cur;
                push({ng + Manhattan(nx, ny, end.first, end.second), static_cast<int32_t>(nk)});
            }
        }
        return expanded;
    }
};

// A vertex number is the cell index x + y * n, so routes compare directly with PlainAStar's. Wall
// cells are vertices too, but without edges. The graph is built once from walls and does not
// follow later changes to them.
struct BoostAStar {
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, float>>;
    using Vertex = Graph::vertex_descriptor;
    Graph graph;
    int32_t n = 0;
    // dist is the cost from the start, cost is that plus the estimate. Between queries, entries
    // differ from their defaults only for the vertices listed in discovered.
    std::vector<float> dist, cost;
    std::vector<Vertex> pred;
    std::vector<boost::default_color_type> color;
    std::vector<Vertex> discovered;  // by the last query: what the next one resets
    int64_t examined = 0;

    struct Reached {};
    struct Heuristic : boost::astar_heuristic<Graph, float> {
        int32_t n, ex, ey;
        float operator()(Vertex v) const {
            return Manhattan(static_cast<int32_t>(v) % n, static_cast<int32_t>(v) / n, ex, ey);
        }
    };
    // Boost passes visitors by value, so the count and the list are reached through pointers to
    // the BoostAStar members. Throwing is the way to leave the search early, as it has no other
    // stop.
    struct Visitor : boost::default_astar_visitor {
        Vertex goal;
        int64_t* examined;
        std::vector<Vertex>* discovered;
        void discover_vertex(Vertex u, const Graph&) { discovered->push_back(u); }
        void examine_vertex(Vertex u, const Graph&) {
            if (u == goal) throw Reached{};
            // Boost puts a finished vertex back in the queue when it finds a cheaper way to it, so
            // a vertex can be counted more than once here, unlike in PlainAStar.
            ++*examined;
        }
    };

    BoostAStar(const std::vector<uint8_t>& walls, int32_t size) : graph(walls.size()), n(size) {
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x) {
                if (walls[static_cast<size_t>(x + y * n)]) continue;
                for (int k = 0; k < Logic::CMPathFindAStar::DirNum; ++k) {
                    const int32_t nx = x + Logic::CMPathFindAStar::Dir[k][0],
                                  ny = y + Logic::CMPathFindAStar::Dir[k][1];
                    if (nx < 0 || ny < 0 || nx >= n || ny >= n || walls[static_cast<size_t>(nx + ny * n)])
                        continue;
                    // The graph is directed, and the way back is added when the loop reaches the
                    // neighbour, as long as the move table holds the opposite step.
                    boost::add_edge(static_cast<Vertex>(x + y * n), static_cast<Vertex>(nx + ny * n),
                                    Logic::CMPathFindAStar::DirG[k], graph);
                }
            }
        const float inf = std::numeric_limits<float>::max();
        dist.assign(walls.size(), inf);
        cost.assign(walls.size(), inf);
        pred.assign(walls.size(), Vertex(-1));
        color.assign(walls.size(), boost::white_color);
        // A vertex is discovered at most once per query, so this is enough for the list never to
        // grow during a search.
        discovered.reserve(walls.size());
    }

    int64_t Find(Cell start, Cell end, std::vector<int32_t>& route) {
        // Every entry a query writes belongs to a vertex it discovered (the start included).
        for (const Vertex v : discovered) {
            dist[v] = cost[v] = std::numeric_limits<float>::max();
            pred[v] = Vertex(-1);
            color[v] = boost::white_color;
        }
        discovered.clear();
        route.clear();
        examined = 0;
        const auto s = static_cast<Vertex>(start.first + start.second * n);
        const auto e = static_cast<Vertex>(end.first + end.second * n);
        Heuristic h;
        h.n = n;
        h.ex = end.first;
        h.ey = end.second;
        Visitor vis;
        vis.goal = e;
        vis.examined = &examined;
        vis.discovered = &discovered;
        // The no_init form leaves the maps to the caller, so the start's cost and estimate have to
        // be set here, after the reset above.
        dist[s] = 0.0f;
        cost[s] = h(s);
        pred[s] = s;
        try {
            // The infinity passed here must be the same value the maps are reset to, or vertices
            // not yet reached would look as if they had a cost.
            boost::astar_search_no_init(graph, s, h, vis, pred.data(), cost.data(), dist.data(),
                                        boost::get(boost::edge_weight, graph), color.data(),
                                        boost::get(boost::vertex_index, graph), std::less<float>(),
                                        boost::closed_plus<float>(std::numeric_limits<float>::max()),
                                        std::numeric_limits<float>::max(), 0.0f);
        } catch (const Reached&) {
            // Runs only when the end was reached; otherwise the search returns normally and the
            // route stays empty. The start is its own predecessor, so the loop stops on s and not
            // on a marker.
            for (Vertex v = e;; v = pred[v]) {
                route.push_back(static_cast<int32_t>(v));
                if (v == s) break;
            }
        }
        return examined;
    }
};

void Run(benchmark::State& state, bool unreachable) {
    // Built on the first call, outside the timed spans, and shared by both benchmarks and by
    // repeated calls from the framework. The searches below take their sizes and walls from these,
    // so the worlds come first.
    static World reachable(false), sealed(true);
    const World& w = unreachable ? sealed : reachable;
    static PlainAStar plainReachable(reachable.walls.size()), plainSealed(sealed.walls.size());
    static BoostAStar boostReachable(reachable.walls, reachable.size), boostSealed(sealed.walls, sealed.size);
    PlainAStar& plain = unreachable ? plainSealed : plainReachable;
    BoostAStar& boostSearch = unreachable ? boostSealed : boostReachable;
    // Seeded anew on each call, so every call starts the same sequence of pairs.
    std::mt19937 rng(5);
    std::vector<int32_t> route;
    // A route passes a cell at most once, so collecting it does not allocate inside the timed
    // spans.
    route.reserve(w.walls.size());
    double oursNs = 0, plainNs = 0, boostNs = 0;
    int64_t expanded = 0, plainExpanded = 0, boostExpanded = 0, queries = 0;
    for (auto _ : state) {
        const auto start = w.open[rng() % w.open.size()];
        const auto end = unreachable ? std::make_pair(w.size - 1, w.size - 1) : w.open[rng() % w.open.size()];
        // Neighbouring spans share a clock reading. The framework's own time adds up all three
        // searches, so the separate figures are found only in the counters.
        const auto t0 = Clock::now();
        Logic::CMPathNodePtr result =
            Logic::CMPathFindAStar::FindPath(w.grid.get(), start.first, start.second, end.first, end.second);
        // Inside our span, so that we pay for releasing the result as well as for finding it; a
        // null result has nothing to dispose of.
        if (result) result->Dispose();
        const auto t1 = Clock::now();
        plainExpanded += plain.Find(w.walls, w.size, start, end, route);
        const auto t2 = Clock::now();
        boostExpanded += boostSearch.Find(start, end, route);
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(route.data());
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        plainNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        boostNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
        // Holds for the latest FindPath, so it is read once per query, after the clock has stopped
        // and before the next one.
        expanded += Logic::CMPathFindAStar::LastExpandedNodes();
        ++queries;
    }
    const double q = queries > 0 ? static_cast<double>(queries) : 1;
    state.counters["astar_us_per_query"] = oursNs / q / 1000.0;
    state.counters["plain_us_per_query"] = plainNs / q / 1000.0;
    state.counters["boost_us_per_query"] = boostNs / q / 1000.0;
    // Total over total, so the query count cancels out: 300 us for the plain search against 150 us
    // for ours gives 2.
    state.counters["speed_vs_plain"] = oursNs > 0 ? plainNs / oursNs : 0;
    state.counters["speed_vs_boost"] = oursNs > 0 ? boostNs / oursNs : 0;
    state.counters["expanded_per_query"] = static_cast<double>(expanded) / q;
    state.counters["astar_ns_per_expanded"] = expanded > 0 ? oursNs / static_cast<double>(expanded) : 0;
    state.counters["plain_ns_per_expanded"] =
        plainExpanded > 0 ? plainNs / static_cast<double>(plainExpanded) : 0;
    state.counters["plain_expanded_per_query"] = static_cast<double>(plainExpanded) / q;
    state.counters["boost_expanded_per_query"] = static_cast<double>(boostExpanded) / q;
}

void BM_AStarRandomPairs(benchmark::State& state) { Run(state, false); }
void BM_AStarUnreachable(benchmark::State& state) { Run(state, true); }

}  // namespace

// Written out in place of BENCHMARK_MAIN because the iteration counts depend on the environment
// and must be set before the benchmarks run.
int main(int argc, char** argv) {
    Engine::Log::SetConsole(false);
    // Only the presence of the variable counts; set to 0 or to nothing, it still asks for the
    // short run.
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* pairs = benchmark::RegisterBenchmark("PathFind/AStarRandomPairs", BM_AStarRandomPairs);
    auto* flood = benchmark::RegisterBenchmark("PathFind/AStarUnreachable", BM_AStarUnreachable);
    pairs->Unit(benchmark::kMicrosecond);
    flood->Unit(benchmark::kMicrosecond);
    if (smoke) {
        // Fixed counts switch off the framework's search for a long enough run; the flood gets
        // fewer since each of its queries covers far more cells.
        pairs->Iterations(20);
        flood->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

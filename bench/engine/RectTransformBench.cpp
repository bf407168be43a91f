// Moving the root of 10,000 nested rect transforms (100 chains, each 100 deep) and reading
// every world corner, against glm computing the same matrix chain and corners, frame by
// frame in the same run (the sums of the corners compared each frame). Counters: "ratio"
// (ours / glm), "largest_gap" (relative, of the frame sums) and "allocs/frame".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/transform.hpp>
#include <new>
#include <vector>

#include "bench/support/CountingAllocator.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/RectTransform.hpp"

namespace {

// The root comes on top of these, so g_nodes holds 10,001 entries while rects holds the 10,000
// below it.
constexpr int kChains = 100;
constexpr int kDepth = 100;

double NowNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// parent is an index into g_nodes, -1 for the root. rmin and rmax are opposite corners in the
// node's own space, so they still have to go through the world matrix.
struct Node {
    glm::vec3 pos;
    glm::quat rot;
    glm::vec3 scale;
    glm::vec2 rmin, rmax;
    int parent;
};

// The same tree as plain data: parents before children.
std::vector<Node> g_nodes;

// Adds to sink without clearing it, so the caller starts it at zero. The result is the time per
// pass, so passes must be at least 1.
double GlmPassNs(int passes, float& sink) {
    // Kept between calls, so that resize allocates only when the tree has grown, and then before
    // the clock starts.
    static std::vector<glm::mat4> world;
    world.resize(g_nodes.size());
    const double start = NowNs();
    for (int p = 0; p < passes; ++p) {
        // Mirrors the one-unit step the benchmark gives the root's anchored position each frame;
        // changing one without the other would make the two trees drift apart.
        g_nodes[0].pos.x += 1;
        for (std::size_t i = 0; i < g_nodes.size(); ++i) {
            const Node& n = g_nodes[i];
            const glm::mat4 local = glm::translate(n.pos) * glm::mat4_cast(n.rot) * glm::scale(n.scale);
            // Needs each parent at a lower index than its children, so that its matrix is already
            // this pass's: node 101 starts the second chain under node 0, and node 102 hangs from
            // 101.
            world[i] = n.parent < 0 ? local : world[static_cast<std::size_t>(n.parent)] * local;
            const glm::vec4 c[4] = {world[i] * glm::vec4(n.rmin.x, n.rmin.y, 0, 1),
                                    world[i] * glm::vec4(n.rmin.x, n.rmax.y, 0, 1),
                                    world[i] * glm::vec4(n.rmax.x, n.rmax.y, 0, 1),
                                    world[i] * glm::vec4(n.rmax.x, n.rmin.y, 0, 1)};
            // The benchmark picks the same coordinates from GetWorldCorners, so c must keep the
            // corner order that call fills in.
            sink += c[0].x + c[1].y + c[2].x + c[3].y;
        }
        // Makes the compiler treat the matrices as read, so the writes to world are not dropped.
        benchmark::ClobberMemory();
    }
    return (NowNs() - start) / passes;
}

void BM_MoveRootReadCorners(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    Engine::Loop loop;
    auto root = Engine::SceneObject::Create("root");
    auto* rootRect = root->AddComponent<Engine::RectTransform>();
    rootRect->SetSizeDelta({1920, 1080});
    std::vector<Engine::RectTransform*> rects;
    // The framework may call this function several times while it settles the iteration count;
    // nodes left from an earlier call would put the new ones at the wrong indices.
    g_nodes.clear();
    // Copies the values as they are now, so it has to run after the setters of the object and its
    // parents. glm::quat takes w first.
    auto record = [&](Engine::SceneObject* o, int parent) {
        const auto* rt = o->GetRectTransform();
        const auto q = o->LocalRotation();
        g_nodes.push_back({{o->LocalPosition().x, o->LocalPosition().y, o->LocalPosition().z},
                           glm::quat(q.w, q.x, q.y, q.z),
                           {o->LocalScale().x, o->LocalScale().y, o->LocalScale().z},
                           {rt->GetRect().x, rt->GetRect().y},
                           {rt->GetRect().x + rt->GetRect().width, rt->GetRect().y + rt->GetRect().height},
                           parent});
    };
    record(root.get(), -1);
    for (int c = 0; c < kChains; ++c) {
        Engine::SceneObject* parent = root.get();
        int parentIndex = 0;
        for (int d = 0; d < kDepth; ++d) {
            auto o = Engine::SceneObject::Create("n", parent);
            auto* rt = o->AddComponent<Engine::RectTransform>();
            rt->SetAnchorMin({0.1f, 0.1f});
            rt->SetAnchorMax({0.9f, 0.9f});
            rt->SetAnchoredPosition({1, 2});
            o->SetLocalRotation(Engine::Quaternion::Euler(0, 0, 0.5f));
            rects.push_back(rt);
            record(o.get(), parentIndex);
            parentIndex = static_cast<int>(g_nodes.size()) - 1;
            parent = o.get();
        }
    }
    Engine::Vector3 corners[4];
    double oursNs = 0, refNs = 0, largestGap = 0;
    long long frames = 0;
    // Warm up, then count allocations only over the measured frames.
    for (int i = 0; i < 3; ++i) rootRect->SetAnchoredPosition({static_cast<float>(i), 0});
    // The warm-up moved the root after it was recorded, so its position is copied again to start
    // both trees from the same place.
    g_nodes[0].pos = {root->LocalPosition().x, root->LocalPosition().y, root->LocalPosition().z};
    long long allocs = 0;
    // The framework's own time covers glm's pass as well; only the counters keep the two apart.
    for (auto _ : state) {
        float sink = 0, refSink = 0;
        const long long allocsBefore = QvnBench::g_allocations.load();
        const double start = NowNs();
        rootRect->SetAnchoredPosition(rootRect->AnchoredPosition() + Engine::Vector2{1, 0});
        for (auto* rt : rects) {
            rt->GetWorldCorners(corners);
            sink += corners[0].x + corners[1].y + corners[2].x + corners[3].y;
        }
        oursNs += NowNs() - start;
        // Read before glm's pass, so that nothing it allocates is counted as ours.
        allocs += QvnBench::g_allocations.load() - allocsBefore;
        refNs += GlmPassNs(1, refSink);
        largestGap = std::max(largestGap, static_cast<double>(std::abs(sink - refSink) / std::abs(refSink)));
        ++frames;
    }
    const double perFrame = oursNs / static_cast<double>(frames);
    state.counters["ours_us"] = perFrame / 1000;
    state.counters["glm_us"] = refNs / static_cast<double>(frames) / 1000;
    state.counters["ratio"] = oursNs / refNs;
    state.counters["largest_gap"] = largestGap;
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    // The float sums gather rounding over 40,000 terms, so they are held to 0.1% and not to
    // equality: 1,000,900 against 1,000,000 passes, 1,001,100 does not.
    if (largestGap > 1e-3) state.SkipWithError("glm's corners are not ours");
}
BENCHMARK(BM_MoveRootReadCorners)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

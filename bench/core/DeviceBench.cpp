// Device support, each against a reference in the same run:
//  - a render-quality change heard by 1,000 change nodes of ten objects each, against a plain
//    loop setting the same 10,000 active flags (the change includes what it always does:
//    render controls, resolution, the preferences saved);
//  - the on-demand rendering update of an idle frame, against an empty per-frame callback;
//  - 1,000 safe-area panels re-evaluated with nothing changed, against a plain loop comparing
//    four floats per panel.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/SystemFakes.hpp"
#include "core/Runtime/Device/GameQuality.hpp"
#include "core/Runtime/Device/OnDemandRendingMgr.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "core/Runtime/Device/QualityChangeListeners.hpp"
#include "core/Runtime/Device/UISafeArea.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/RectTransform.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Q = Qvn::RenderQuality;
constexpr int Nodes = 1000, PerNode = 10;

// Shared fixture for every benchmark here: a private data directory, the fake platform layer, and
// a scene of 1,000 nodes holding 10,000 objects. W() builds it once and it lives until the program
// exits.
struct World {
    World() {
        // The process id in the name keeps two runs at the same time out of each other's data, and
        // lets the destructor delete the whole directory.
        root = std::filesystem::temp_directory_path() / ("qvn-device-bench-" + std::to_string(::getpid()));
        Engine::ApplicationSettings app;
        app.persistentDataPath = (root / "data").string();
        app.streamingAssetsPath = (root / "package").string();
        app.temporaryCachePath = (root / "temp").string();
        Engine::Application::Apply(app);
        Engine::Prefs::Reload();
        Engine::JavaBridge::Clear();
        DemoPhone::JavaFakes::InstallPlayer();
        DemoPhone::DeviceFakes::Install({});
        DemoPhone::SystemFakes::Install();
        loop = std::make_unique<Engine::Loop>();
        scene = Engine::SceneObject::Create("scene");
        for (int n = 0; n < Nodes; ++n) {
            auto* holder = Engine::SceneObject::Create("node", scene.get()).get();
            // The holder stays inactive until both layer lists are assigned, so whatever the node
            // does on activation finds them filled.
            holder->SetActive(false);
            auto* node = holder->AddComponent<Qvn::LOD::GameQualityChangeNode>();
            Qvn::LOD::ObjectList low, high;
            for (int i = 0; i < PerNode; ++i) {
                // Even i goes to the high list and odd i to the low one, five objects each per
                // node. Every object is also added to plain, so the reference loop switches the
                // very objects the nodes control.
                auto* obj = Engine::SceneObject::Create("o", holder).get();
                (i % 2 ? low : high).push_back(obj);
                plain.push_back(obj);
            }
            node->m_LayerLow = low;
            node->m_LayerHigh = high;
            holder->SetActive(true);
        }
        Qvn::GameQuality::Init();
    }
    ~World() {
        // Scene and loop are released by hand so that both are gone before their data directory is
        // removed; left to the members' own destruction, they would outlive it.
        scene.reset();
        loop.reset();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    std::unique_ptr<Engine::Loop> loop;
    std::shared_ptr<Engine::SceneObject> scene;
    // Bare pointers into the tree under scene, valid only while that tree lives.
    std::vector<Engine::SceneObject*> plain;
};

World& W() {
    // Built on the first call, which therefore pays for the whole setup. The benchmarks call W()
    // before their loops to keep that cost out of the timing.
    static World world;
    return world;
}

bool g_high = false;
// Flips on each call so that no call asks for the level already set: from the VeryHighQuality set
// in main, the calls give High, Low, High and so on.
void QualityChange() {
    g_high = !g_high;
    Qvn::GameQuality::SetQuality(g_high ? Q::HighQuality : Q::LowQuality);
}

bool g_on = false;
// The first pass levels whatever mix of flags the quality change left behind; from then on each
// pass flips all 10,000.
void PlainFlags() {
    g_on = !g_on;
    for (auto* obj : W().plain) obj->SetActive(g_on);
}

struct Panel : Qvn::UISafeArea {
    // Runs the inherited Update directly, so a sweep costs the panels alone and not a whole loop
    // frame.
    void Tick() { Update(); }
};

struct Panels {
    Panels() {
        // Completes the World before this object, so the static Panels is destroyed first, while
        // the loop still exists.
        W();
        root = Engine::SceneObject::Create("panels");
        for (int i = 0; i < Nodes; ++i) {
            auto* obj = Engine::SceneObject::Create("panel", root.get()).get();
            obj->AddComponent<Engine::RectTransform>();
            panels.push_back(obj->AddComponent<Panel>());
            // A copy of the area the panel holds after creation, giving the plain loop a flat
            // array to walk.
            rects.push_back(panels.back()->LastSafeArea);
        }
    }
    std::shared_ptr<Engine::SceneObject> root;
    std::vector<Panel*> panels;
    std::vector<Engine::Rect> rects;
};

Panels& P() {
    static Panels panels;
    return panels;
}

void SafeAreaRefresh() {
    for (auto* p : P().panels) p->Tick();
}

// The volatile store makes the result observable, so the compiler can't drop the comparison loop.
volatile int g_changed = 0;
void PlainCompare() {
    const Engine::Rect now{0, 0, 1920, 1080};
    int changed = 0;
    // A rect equal to now costs all four compares, since || stops at the first difference.
    for (const auto& r : P().rects)
        changed += r.x != now.x || r.y != now.y || r.width != now.width || r.height != now.height;
    g_changed = changed;
}

std::function<void()> g_empty = [] {};

void BM_QualityChange(benchmark::State& state) {
    W();
    for (auto _ : state) QualityChange();
}
void BM_PlainFlags(benchmark::State& state) {
    W();
    for (auto _ : state) PlainFlags();
}

void BM_OnDemandUpdate(benchmark::State& state) {
    W();
    for (auto _ : state) Qvn::OnDemandRendingMgr::Update();
}
void BM_EmptyCallback(benchmark::State& state) {
    for (auto _ : state) {
        g_empty();
        // Makes the compiler assume memory may have changed, so the empty calls are not folded
        // together.
        benchmark::ClobberMemory();
    }
}
void BM_SafeAreaRefresh(benchmark::State& state) {
    P();
    for (auto _ : state) SafeAreaRefresh();
}
void BM_PlainCompare(benchmark::State& state) {
    P();
    for (auto _ : state) PlainCompare();
}

// Mean seconds per call. The first call is untimed: it builds any lazy static and settles the
// flags. runs must be above zero, as it is the divisor; 200 runs taking 0.1 s return 0.0005,
// printed as 500.0 us.
double Seconds(const std::function<void()>& fn, int runs) {
    fn();
    const auto t0 = Clock::now();
    for (int i = 0; i < runs; ++i) fn();
    return std::chrono::duration<double>(Clock::now() - t0).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
    Engine::Log::SetConsole(false);
    // Only the variable's presence counts, so even a value of 0 selects the short run.
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    std::vector<benchmark::internal::Benchmark*> all = {
        benchmark::RegisterBenchmark("Device/QualityChange/1000x10", BM_QualityChange),
        benchmark::RegisterBenchmark("Device/PlainActiveFlags/10000", BM_PlainFlags),
        benchmark::RegisterBenchmark("Device/OnDemandUpdate", BM_OnDemandUpdate),
        benchmark::RegisterBenchmark("Device/EmptyCallback", BM_EmptyCallback),
        benchmark::RegisterBenchmark("Device/SafeAreaRefresh/1000", BM_SafeAreaRefresh),
        benchmark::RegisterBenchmark("Device/PlainCompare/1000", BM_PlainCompare),
    };
    for (auto* b : all) {
        b->Unit(benchmark::kNanosecond);
        if (smoke) b->Iterations(3);
    }
    W();
    Qvn::GameQuality::SetQuality(Q::VeryHighQuality);  // 60 fps: an idle frame runs the countdown check
    Qvn::OnDemandRendingMgr::Init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The pairs are timed again by hand to print their ratios; this part runs whatever benchmark
    // filter was given.
    const int runs = smoke ? 3 : 200;
    const double change = Seconds(QualityChange, runs), plain = Seconds(PlainFlags, runs);
    std::printf("quality change over %d nodes: %.1f us; plain %d flags: %.1f us; ratio %.2f\n", Nodes,
                change * 1e6, Nodes * PerNode, plain * 1e6, change / plain);
    // Calls this short need many repeats, or the two clock reads would weigh on the mean. Both
    // sides go through std::function inside Seconds, so that cost is the same for each.
    const int many = smoke ? 3 : 2000000;
    const double update = Seconds(Qvn::OnDemandRendingMgr::Update, many), empty = Seconds(g_empty, many);
    std::printf("on-demand update: %.2f ns; empty callback: %.2f ns; ratio %.2f\n", update * 1e9, empty * 1e9,
                update / empty);
    const int sweeps = smoke ? 3 : 2000;
    const double refresh = Seconds(SafeAreaRefresh, sweeps), compare = Seconds(PlainCompare, sweeps);
    std::printf("%d unchanged safe-area refreshes: %.1f us; plain four-float compares: %.1f us; ratio %.2f\n",
                Nodes, refresh * 1e6, compare * 1e6, refresh / compare);
    benchmark::Shutdown();
    return 0;
}

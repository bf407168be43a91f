// Device support: a render-quality change heard by 1,000 change nodes of ten objects each,
// against a plain loop setting the same 10,000 active flags. The quality change includes
// what it always does (render controls, resolution, the preferences saved).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/Runtime/Device/GameQuality.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "core/Runtime/Device/QualityChangeListeners.hpp"
#include "engine/Application.hpp"
#include "engine/Java/DeviceFakes.hpp"
#include "engine/Java/JavaFakes.hpp"
#include "engine/Java/SystemFakes.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/SceneObject.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Q = Qvn::RenderQuality;
constexpr int Nodes = 1000, PerNode = 10;

struct World {
    World() {
        root = std::filesystem::temp_directory_path() / ("qvn-device-bench-" + std::to_string(::getpid()));
        Engine::ApplicationSettings app;
        app.persistentDataPath = (root / "data").string();
        app.streamingAssetsPath = (root / "package").string();
        app.temporaryCachePath = (root / "temp").string();
        Engine::Application::Apply(app);
        Engine::Prefs::Reload();
        Engine::JavaBridge::Clear();
        Engine::JavaFakes::InstallPlayer();
        Engine::DeviceFakes::Install({});
        Engine::SystemFakes::Install();
        loop = std::make_unique<Engine::Loop>();
        scene = Engine::SceneObject::Create("scene");
        for (int n = 0; n < Nodes; ++n) {
            auto* holder = Engine::SceneObject::Create("node", scene.get()).get();
            holder->SetActive(false);
            auto* node = holder->AddComponent<Qvn::LOD::GameQualityChangeNode>();
            Qvn::LOD::ObjectList low, high;
            for (int i = 0; i < PerNode; ++i) {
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
        scene.reset();
        loop.reset();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    std::unique_ptr<Engine::Loop> loop;
    std::shared_ptr<Engine::SceneObject> scene;
    std::vector<Engine::SceneObject*> plain;
};

World& W() {
    static World world;
    return world;
}

bool g_high = false;
void QualityChange() {
    g_high = !g_high;
    Qvn::GameQuality::SetQuality(g_high ? Q::HighQuality : Q::LowQuality);
}

bool g_on = false;
void PlainFlags() {
    g_on = !g_on;
    for (auto* obj : W().plain) obj->SetActive(g_on);
}

void BM_QualityChange(benchmark::State& state) {
    W();
    for (auto _ : state) QualityChange();
}
void BM_PlainFlags(benchmark::State& state) {
    W();
    for (auto _ : state) PlainFlags();
}

double Seconds(const std::function<void()>& fn, int runs) {
    fn();
    const auto t0 = Clock::now();
    for (int i = 0; i < runs; ++i) fn();
    return std::chrono::duration<double>(Clock::now() - t0).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
    Engine::Log::SetConsole(false);
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    std::vector<benchmark::internal::Benchmark*> all = {
        benchmark::RegisterBenchmark("Device/QualityChange/1000x10", BM_QualityChange),
        benchmark::RegisterBenchmark("Device/PlainActiveFlags/10000", BM_PlainFlags),
    };
    for (auto* b : all) {
        b->Unit(benchmark::kMicrosecond);
        if (smoke) b->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const int runs = smoke ? 3 : 200;
    const double change = Seconds(QualityChange, runs), plain = Seconds(PlainFlags, runs);
    std::printf("quality change over %d nodes: %.1f us; plain %d flags: %.1f us; ratio %.2f\n", Nodes,
                change * 1e6, Nodes * PerNode, plain * 1e6, change / plain);
    benchmark::Shutdown();
    return 0;
}

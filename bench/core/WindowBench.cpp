// The window manager's show and hide of cached windows (pop-ups with given templates, six
// names as the cache holds), 100 of each per round. Reported as an absolute figure: setting
// the same objects active and inactive (printed beside it, set_active_ns_per_op) does none
// of the manager's work (stack, cache, panel type, hide routine), so no ratio is drawn.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace Qvn::UI;

class CachedPopUp : public UIBase {
public:
    CachedPopUp() {
        PopPanelType(EPopPanelType::PopupNoMask);
        EnableCache(true);
    }
    std::string assetPath() const override { return {}; }
    void OnLoad() override {}
};

void BM_ShowHideCached(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    Engine::Loop loop;
    Qvn::RoutineMgr::CreateRunner();
    Qvn::UIMgr::Initialize();
    WndMgr::ResetForTests();
    WndMgr::EnableUICache(true);
    constexpr int kNames = 6, kRounds = 100;
    std::vector<Engine::SceneObject*> objects;
    for (int i = 0; i < kNames; ++i) {
        const std::string name = "w" + std::to_string(i);
        auto o = Engine::SceneObject::Create(name, Qvn::UIMgr::UIRoot());
        o->AddComponent<Engine::RectTransform>();
        o->AddComponent<Engine::Canvas>();
        auto data = std::make_shared<UIData>();
        data->gameObject(o.get());
        WndMgr::Show<CachedPopUp>(name, data);
        WndMgr::Hide(name);
        objects.push_back(o.get());
    }
    double oursNs = 0, refNs = 0;
    std::int64_t ops = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            const std::string name = "w" + std::to_string(i % kNames);
            WndMgr::Show<CachedPopUp>(name);
            WndMgr::Hide(name);
        }
        auto t1 = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            Engine::SceneObject* o = objects[static_cast<std::size_t>(i % kNames)];
            o->SetActive(true);
            o->SetActive(false);
        }
        auto t2 = Clock::now();
        // A frame between rounds, as in the game: finished hide routines are dropped.
        loop.Step(1.0 / 60);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ops += kRounds;
    }
    if (!WndMgr::IsUIStackEmpty()) state.SkipWithError("a window stayed shown");
    state.counters["ns_per_op"] = oursNs / static_cast<double>(ops);
    state.counters["set_active_ns_per_op"] = refNs / static_cast<double>(ops);
    WndMgr::ResetForTests();
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* b = benchmark::RegisterBenchmark("WndMgr/ShowHideCached100", BM_ShowHideCached);
    if (smoke) b->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

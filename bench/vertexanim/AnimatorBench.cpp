// 1,000 custom animators, each with three visible CPU-driven bones, stepped one frame,
// against a plain loop that advances 1,000 clip clocks and copies 3,000 bone poses from
// arrays into the same bone objects; allocations per frame after a warm-up (goal 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/support/CountingAllocator.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Renderer.hpp"
#include "vertexanim/BakedAnimationData.hpp"
#include "vertexanim/CustomAnimator.hpp"

using QvnBench::g_allocations;

namespace {

using namespace VertexAnimation;
using Clock = std::chrono::steady_clock;
// The JSON in Data() spells out 30 frames and the bones B0 to B2 by hand, so Bones and Frames
// can't be changed here alone.
constexpr int Animators = 1000, Bones = 3, Frames = 30;

std::shared_ptr<const BakedAnimationData> Data() {
    // One looping clip of 30 frames over a second, three bones.
    std::string t, r, s;
    // Writes 90 entries to each array, 30 frames of 3 bones, with the entry's index as x, the same
    // values World puts in poses. The comma goes before every entry but the first, as JSON allows
    // none at the end.
    for (int k = 0; k < Frames * Bones; ++k) {
        t += std::string(k ? "," : "") + "{\"x\":" + std::to_string(k) + "}";
        r += std::string(k ? "," : "") + "{\"w\":1}";
        s += std::string(k ? "," : "") + "{\"x\":1,\"y\":1,\"z\":1}";
    }
    const std::string json =
        R"({"animationInfo":[{"clipName":"idle","lengthInSeconds":1.0,"loop":true,"totalFrames":30}],)"
        R"("animationStateInfo":[{"stateName":"Idle","animationIndex":0,"transitions":[]}],)"
        R"("materialInfos":[{"meshRendererName":"R"}],"cpuDrivenCustomBoneNames":["B0","B1","B2"],)"
        R"("cpuDrivenCustomBoneTranslations":[)" +
        t + R"(],"cpuDrivenCustomBoneRotations":[)" + r + R"(],"cpuDrivenCustomBoneScalings":[)" + s + "]}";
    return BakedAnimationData::FromJson(json, "bench");
}

// Bones and animators are kept as raw pointers into the tree under scene, so they are valid only
// while scene is. Members are destroyed in reverse order, which lets the tree go before data and
// loop.
struct World {
    World() {
        loop = std::make_unique<Engine::Loop>();
        data = Data();
        scene = Engine::SceneObject::Create("scene");
        for (int i = 0; i < Animators; ++i) {
            auto* hero = Engine::SceneObject::Create("hero", scene.get()).get();
            // The hero stays inactive until its renderer, bones and data are in place, so
            // activation finds it complete. The child names R and B0 to B2 are those in the baked
            // data.
            hero->SetActive(false);
            auto* r = Engine::SceneObject::Create("R", hero).get();
            r->AddComponent<Engine::MeshRenderer>();
            r->AddComponent<RendererTag>();
            for (int b = 0; b < Bones; ++b)
                bones.push_back(Engine::SceneObject::Create("B" + std::to_string(b), hero).get());
            auto* wrapper = hero->AddComponent<AnimatorWrapper>();
            wrapper->SetAnimationData(data);
            hero->SetActive(true);
            // Stepped by hand below, not by the loop.
            wrapper->SetEnabled(false);
            animators.push_back(wrapper->animator());
        }
        clocks.assign(Animators, 0.0f);
        for (int k = 0; k < Frames * Bones; ++k) {
            poses.push_back({static_cast<float>(k), 0, 0});
        }
    }
    std::unique_ptr<Engine::Loop> loop;
    std::shared_ptr<const BakedAnimationData> data;
    std::shared_ptr<Engine::SceneObject> scene;
    std::vector<AnimatorBase*> animators;
    std::vector<Engine::SceneObject*> bones;
    std::vector<float> clocks;
    std::vector<Engine::Vector3> poses;
};

// Built on the first call and then shared. The benchmarks call it once before their loops to keep
// the building out of the timing.
World& W() {
    static World world;
    return world;
}

void StepAnimators() {
    // Update is given no time step; each caller runs the loop's Step of 1/30 s just before.
    for (auto* a : W().animators) a->Update();
}

void StepPlain() {
    auto& w = W();
    // Thirty frames over one second have 29 gaps, hence 1/29 a frame. After 15 steps t is 0.5 and
    // 0.5 * 29 = 14.5 gives frame 14; the 32nd step reaches frame 30 and starts again at 0.
    const float dt = 1.0f / 30, step = 1.0f / 29;
    for (int i = 0; i < Animators; ++i) {
        float& t = w.clocks[static_cast<size_t>(i)];
        t += dt;
        int frame = static_cast<int>(t / step);
        if (frame >= Frames) {
            t = 0;
            frame = 0;
        }
        for (int b = 0; b < Bones; ++b) {
            // Bones lie hero by hero and poses frame by frame: bone 1 of hero 2 is bones[7], and
            // its pose in frame 14 is poses[43].
            auto* bone = w.bones[static_cast<size_t>(i * Bones + b)];
            const size_t k = static_cast<size_t>(frame * Bones + b);
            bone->SetLocalPosition(w.poses[k]);
            bone->SetLocalRotation(Engine::Quaternion{0, 0, 0, 1});
            bone->SetLocalScale({1, 1, 1});
        }
    }
}

void BM_Animators(benchmark::State& state) {
    W();
    for (auto _ : state) {
        // The engine's own frame is left out, so only the animators' updates are timed.
        state.PauseTiming();
        W().loop->Step(1.0 / 30);
        state.ResumeTiming();
        StepAnimators();
    }
}
void BM_Plain(benchmark::State& state) {
    W();
    for (auto _ : state) StepPlain();
}

}  // namespace

int main(int argc, char** argv) {
    Engine::Log::SetConsole(false);
    // Only the variable's presence counts; even a value of 0 turns the short run on.
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    std::vector<benchmark::internal::Benchmark*> all = {
        benchmark::RegisterBenchmark("VertexAnim/1000Animators3Bones", BM_Animators),
        benchmark::RegisterBenchmark("VertexAnim/PlainClocksAndPoses", BM_Plain),
    };
    for (auto* b : all) {
        b->Unit(benchmark::kMicrosecond);
        if (smoke) b->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const int frames = smoke ? 3 : 300;
    // If a filter skipped both benchmarks, the world is built here, still before any allocation is
    // counted.
    for (int i = 0; i < 60; ++i) {  // warm-up: two loops of the clip
        W().loop->Step(1.0 / 30);
        StepAnimators();
    }
    double animated = 0, plain = 0;
    int64_t allocations = 0;
    for (int i = 0; i < frames; ++i) {
        W().loop->Step(1.0 / 30);
        // Read after the loop's Step and again before StepPlain, so the difference covers the
        // animators alone. The counter is global and would include other threads' allocations in
        // that span.
        const int64_t before = g_allocations.load();
        auto t0 = Clock::now();
        StepAnimators();
        auto t1 = Clock::now();
        allocations += g_allocations.load() - before;
        StepPlain();
        auto t2 = Clock::now();
        animated += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    // Totals in seconds become microseconds a frame: 0.03 s over 300 frames is 100 us. Three
    // decimals let a single allocation in 300 frames show as 0.003.
    std::printf(
        "1000 animators: %.1f us a frame; plain clocks and poses: %.1f us; ratio %.2f; allocations a frame "
        "%.3f\n",
        animated / frames * 1e6, plain / frames * 1e6, animated / plain,
        static_cast<double>(allocations) / frames);
    benchmark::Shutdown();
    return 0;
}

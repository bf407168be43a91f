// The pointer hub's dispatch and the indexed set.
//
// Hub: 1,000 events of each kind handed to the hub's engine callbacks (one handler on each
// event, the interactable check with a selectable on the object), against the same by
// hand: the selectable's interactable and enabled checks, then the event's listeners (a
// vector of std::function) called with the same arguments.
// Indexed set: add, contains and remove of 1,000 ints against an std::unordered_set for
// membership plus a vector for the order (removal found by a search, then swapped out).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/Tween/IndexedSet.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Selectable.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Engine::PointerEventData;
using Engine::SceneObject;
using Qvn::EventTriggerType;
// Events per timed batch and also the number of ints in the set test. One clock pair around a
// whole batch keeps the cost of reading the clock small beside the work.
constexpr int kEvents = 1000;
// Drop has no trigger type of its own.
constexpr auto kDrop = static_cast<EventTriggerType>(-1);

// ops counts single operations, not iterations: the hub test adds 1,000 for each iteration and the
// set test 3,000. The times are therefore per event or per set call.
void Report(benchmark::State& state, double oursNs, double refNs, std::int64_t ops) {
    state.counters["ns_per_op"] = oursNs / static_cast<double>(ops);
    state.counters["ref_ns_per_op"] = refNs / static_cast<double>(ops);
    state.counters["ratio_vs_ref"] = refNs > 0 ? oursNs / refNs : 0;
    state.SetItemsProcessed(ops);
}

// The loop is declared before the object, so it is constructed first and destroyed last; keep that
// order. hub is a raw pointer to a component of object and is valid only while the object lives.
struct HubScene {
    Engine::Loop loop;
    std::shared_ptr<SceneObject> object = SceneObject::Create("hub");
    Qvn::EventTriggerListener* hub = nullptr;
    PointerEventData data{nullptr};
    long long sink = 0;
    HubScene() {
        Engine::Log::SetConsole(false);
        object->AddComponent<Engine::RectTransform>();
        // The Button is the selectable that the interactable check looks at, and the hand-written
        // side fetches this same one.
        object->AddComponent<Engine::Button>();
        hub = object->AddComponent<Qvn::EventTriggerListener>();
        data.dragging = true;  // clicks fire at once, as after a drag
    }
};

// One trigger type per run, passed as the benchmark's argument. The same handler is registered
// with the hub and placed in a plain vector, and both are called with the same object and event
// data. The shared sink then shows whether both sides ran it equally often.
void BM_HubDispatch(benchmark::State& state) {
    HubScene scene;
    const auto kind = static_cast<EventTriggerType>(state.range(0));
    auto handler = [&scene](SceneObject* go, PointerEventData& e) {
        // With clickCount at 0 each call adds 1. A null object adds nothing, so the final check
        // would notice it.
        scene.sink += go != nullptr ? e.clickCount + 1 : 0;
    };
    // kDrop is not a real trigger type, so its handler goes to the drop event directly instead of
    // through AddListener.
    if (kind == kDrop)
        scene.hub->onDrop().AddListener(handler);
    else
        scene.hub->AddListener(kind, handler);
    const std::vector<std::function<void(SceneObject*, PointerEventData&)>> listeners = {handler};
    Engine::Selectable* selectable = scene.object->GetComponent<Engine::Button>();
    auto* hub = scene.hub;
    auto& data = scene.data;
    double oursNs = 0, refNs = 0;
    std::int64_t ops = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kEvents; ++i) {
            switch (kind) {
                case EventTriggerType::Up:
                    hub->OnPointerUp(data);
                    break;
                case EventTriggerType::Down:
                    hub->OnPointerDown(data);
                    break;
                case EventTriggerType::Click:
                    hub->OnPointerClick(data);
                    break;
                case EventTriggerType::BeginDrag:
                    hub->OnBeginDrag(data);
                    break;
                case EventTriggerType::Drag:
                    hub->OnDrag(data);
                    break;
                case EventTriggerType::EndDrag:
                    hub->OnEndDrag(data);
                    break;
                // kDrop matches no case and lands here. So would any other type added to the table
                // in main without a case of its own.
                default:
                    hub->OnDrop(data);
                    break;
            }
        }
        auto t1 = Clock::now();
        for (int i = 0; i < kEvents; ++i) {
            // Checked again for each event, as the check is part of the work being compared. An
            // object with no selectable would pass.
            if (selectable && !(selectable->Interactable() && selectable->IsActiveAndEnabled())) continue;
            for (const auto& listener : listeners) listener(scene.object.get(), data);
        }
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ops += kEvents;
    }
    // Each side adds 1 per event, so 1,000 events must leave 2,000 in sink. This also catches a
    // hub that dropped events and so looked fast.
    if (scene.sink != 2 * ops) state.SkipWithError("handlers ran a different number of times");
    Report(state, oursNs, refNs, ops);
}

void BM_IndexedSet(benchmark::State& state) {
    std::vector<int> items(kEvents);
    // 7919 and 100003 share no factor, so the 1,000 values are distinct but not in order: i = 12
    // gives 95028 and i = 13 gives 2944. Distinct values matter, since the expected hits and
    // operation count assume that every add succeeds.
    for (int i = 0; i < kEvents; ++i) items[i] = i * 7919 % 100003;
    std::vector<int> removal = items;
    // Removal runs from the last added value to the first. In the reference the value is then at
    // the back of order, so each search walks all that remains: 1,000 elements, then 999, and so
    // on.
    std::reverse(removal.begin(), removal.end());
    double oursNs = 0, refNs = 0;
    std::int64_t ops = 0;
    long long hits = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            // The inner block ends before t1, so building and destroying the set are both timed,
            // as they are for the reference.
            Qvn::Utility::IndexedSet<int> set;
            for (int v : items) set.AddUnique(v);
            for (int v : items) hits += set.Contains(v);
            for (int v : removal) set.Remove(v);
        }
        auto t1 = Clock::now();
        {
            std::unordered_set<int> members;
            std::vector<int> order;
            for (int v : items)
                if (members.insert(v).second) order.push_back(v);
            for (int v : items) hits += members.contains(v);
            for (int v : removal)
                if (members.erase(v)) {
                    // The search cannot fail: members and order hold the same values, and erase
                    // has just confirmed that v was present. The last element fills the gap, so no
                    // others have to move.
                    auto it = std::find(order.begin(), order.end(), v);
                    *it = order.back();
                    order.pop_back();
                }
        }
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ops += 3 * kEvents;
    }
    // Each side finds all 1,000 values in every iteration, so the total must be 2,000 times the
    // iterations. The casts keep the product in a wide type.
    if (hits != 2 * static_cast<long long>(kEvents) * static_cast<long long>(state.iterations()))
        state.SkipWithError("membership differs");
    Report(state, oursNs, refNs, ops);
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    // Names are needed because the argument alone is only a number. The type travels as an int and
    // is cast back in BM_HubDispatch, which also works for kDrop's -1.
    const std::pair<const char*, EventTriggerType> kinds[] = {
        {"Up", EventTriggerType::Up},
        {"Down", EventTriggerType::Down},
        {"Click", EventTriggerType::Click},
        {"BeginDrag", EventTriggerType::BeginDrag},
        {"Drag", EventTriggerType::Drag},
        {"EndDrag", EventTriggerType::EndDrag},
        {"Drop", kDrop},
    };
    for (const auto& [name, kind] : kinds) {
        auto* b = benchmark::RegisterBenchmark((std::string("HubDispatch/") + name).c_str(), BM_HubDispatch)
                      ->Arg(static_cast<int>(kind));
        if (smoke) b->Iterations(3);
    }
    auto* set = benchmark::RegisterBenchmark("IndexedSet/AddContainsRemove1000", BM_IndexedSet);
    if (smoke) set->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "sdk/core/Threading/ThreadManager.hpp"

#include "engine/MainThreadQueue.hpp"

namespace Zel {
namespace {
constexpr auto kLane = Engine::MainThreadQueue::Lane::SdkFrame;
}  // namespace

void ThreadManager::RunInMainThread(Action fun) { Engine::MainThreadQueue::Post(kLane, std::move(fun)); }

void ThreadManager::Update() {
    try {
        Engine::MainThreadQueue::Drain(kLane, Engine::MainThreadQueue::Pass::UntilEmpty);
    } catch (...) {
        // as specified: nothing is logged; the rest runs next frame
    }
}

size_t ThreadManager::QueuedCount() { return Engine::MainThreadQueue::Pending(kLane); }

}  // namespace Zel

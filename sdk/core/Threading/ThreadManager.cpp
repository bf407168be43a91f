#include "sdk/core/Threading/ThreadManager.hpp"

#include "sdk/core/Threading/MainThreadQueue.hpp"

namespace Zel {
namespace {
MainThreadQueue& Queue() {
    static MainThreadQueue* queue = new MainThreadQueue();
    return *queue;
}
}  // namespace

void ThreadManager::RunInMainThread(Action fun) { Queue().Push(std::move(fun)); }

void ThreadManager::Update() {
    try {
        Queue().Drain();
    } catch (...) {
        // as specified: nothing is logged; the rest runs next frame
    }
}

size_t ThreadManager::QueuedCount() { return Queue().Size(); }

}  // namespace Zel

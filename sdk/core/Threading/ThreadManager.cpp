#include "sdk/core/Threading/ThreadManager.hpp"

#include <exception>
#include <string>

#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/MainThreadQueue.hpp"
#include "sdk/core/Utils/LogScrubber.hpp"

namespace Zel {
namespace {
constexpr auto kLane = Engine::MainThreadQueue::Lane::SdkFrame;
}  // namespace

void ThreadManager::RunInMainThread(Action fun) { Engine::MainThreadQueue::Post(kLane, std::move(fun)); }

void ThreadManager::DrainLogged(Engine::MainThreadQueue::Lane lane, std::string_view queue) {
    // A failed action would otherwise vanish without a trace (a store write that threw, say):
    // its text goes to the error log and the rest of the lane still runs in this pass.
    for (;;) {
        try {
            Engine::MainThreadQueue::Drain(lane, Engine::MainThreadQueue::Pass::UntilEmpty);
            return;
        } catch (...) {
            Engine::Log::Error(Utils::LogScrubber::Scrub(
                std::string(queue) +
                ": a queued action failed: " + Engine::DescribeException(std::current_exception())));
        }
    }
}

void ThreadManager::Update() { DrainLogged(kLane, "ThreadManager"); }

size_t ThreadManager::QueuedCount() { return Engine::MainThreadQueue::Pending(kLane); }

}  // namespace Zel

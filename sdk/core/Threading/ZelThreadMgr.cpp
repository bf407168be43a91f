#include "sdk/core/Threading/ZelThreadMgr.hpp"

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/MainThreadQueue.hpp"
#include "engine/Text/Format.hpp"
#include "engine/WorkerThreads.hpp"
#include "sdk/core/Utils/LogCache.hpp"

namespace Zel::Chat::Utils {
namespace {

constexpr auto kLane = Engine::MainThreadQueue::Lane::SdkPump;

// Lives as long as the process. Every worker is a background thread; a worker's failure
// ends that worker only.
Engine::WorkerThreads& Threads() {
    static auto* threads = new Engine::WorkerThreads({"", false, nullptr});
    return *threads;
}

}  // namespace

void ZelThreadMgr::RunInMainThread(Action fun, bool checkMainThread) {
    if (!fun) return;
    if (checkMainThread && IsMainThread()) {
        fun();
        return;
    }
    Engine::MainThreadQueue::Post(kLane, std::move(fun));
}

bool ZelThreadMgr::IsMainThread() {
    return Engine::Loop::Current() != nullptr && Engine::Loop::IsMainThread();
}

void ZelThreadMgr::FixedUpdate() {
    Threads().ForgetEnded();
    Engine::MainThreadQueue::Drain(kLane, Engine::MainThreadQueue::Pass::UntilEmpty);
    Zel::Utils::LogCache::Instance().FlushIfNeeded();
}

int32_t ZelThreadMgr::OpenThread(ThreadFun threadFun, bool isBackground, const std::string& name) {
    try {
        return Threads().Open(std::move(threadFun), isBackground);
    } catch (const std::exception& e) {
        Engine::Log::Warning(Engine::Format("线程创建失败，error = {0}, fun = {1}", e.what(), name));
        return 0;
    }
}

void ZelThreadMgr::CloseThread(int32_t threadId) { Threads().Close(threadId); }

void ZelThreadMgr::CloseThreadAll() { Threads().CloseAll(true); }

size_t ZelThreadMgr::ThreadCount() { return Threads().Count(); }

size_t ZelThreadMgr::QueuedCount() { return Engine::MainThreadQueue::Pending(kLane); }

}  // namespace Zel::Chat::Utils

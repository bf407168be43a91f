#include "common/Runtime/Timer/ThreadMgr.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/SafeExecutor.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/MainThreadQueue.hpp"
#include "engine/WorkerThreads.hpp"

namespace Qvn {

namespace {

constexpr auto kLane = Engine::MainThreadQueue::Lane::Shell;

struct State {
    std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};
    Engine::WorkerThreads threads{{"ThreadMgr_", true, [](std::exception_ptr error) {
                                       Engine::Log::Exception(Engine::DescribeException(error),
                                                              Engine::CurrentBacktrace());
                                   }}};
};

// Lives as long as the process: at exit nothing may block, threads still running are left to it.
State& S() {
    static State* state = new State();
    return *state;
}

int Open(std::function<void(std::stop_token)> body, bool isBackground) {
    if (!body) {
        D::Error("[ThreadMgr] Failed to create thread: threadFun is null \r\n " + Engine::CurrentBacktrace());
        return 0;
    }
    try {
        return S().threads.Open(std::move(body), isBackground);
    } catch (const std::exception& e) {
        D::Error(std::string("[ThreadMgr] Failed to create thread: ") + e.what() + " \r\n " +
                 Engine::CurrentBacktrace());
        return 0;
    }
}

}  // namespace

void SafeExecutor::LogException(std::exception_ptr error) {
    Engine::Log::Exception(Engine::DescribeException(error), Engine::CurrentBacktrace(1));
}

void ThreadMgr::Init() {
    State& s = S();
    s.mainThread.store(std::this_thread::get_id());
    Engine::MainThreadQueue::Open(kLane);
    s.threads.ForgetAll();
}

void ThreadMgr::DeInit() {
    // Dropped actions are destroyed outside the queue's lock: their captures may queue again.
    Engine::MainThreadQueue::Close(kLane);
    S().threads.ForgetAll();
}

void ThreadMgr::FixedUpdate() {
    S().threads.ForgetEnded();
    // Not guarded: an action's exception leaves the tick, the rest stay queued for the next.
    Engine::MainThreadQueue::Drain(kLane, Engine::MainThreadQueue::Pass::UntilEmpty);
}

bool ThreadMgr::IsMainThread() { return std::this_thread::get_id() == S().mainThread.load(); }

int ThreadMgr::OpenThread(std::function<void()> threadFun, bool isBackground) {
    if (!threadFun) return Open(std::function<void(std::stop_token)>(), isBackground);
    return Open([fun = std::move(threadFun)](std::stop_token) { fun(); }, isBackground);
}

int ThreadMgr::OpenThread(std::function<void(std::stop_token)> threadFun, bool isBackground) {
    return Open(std::move(threadFun), isBackground);
}

void ThreadMgr::CloseThread(int threadId) { S().threads.Close(threadId); }

void ThreadMgr::CloseThreadAll() { S().threads.CloseAll(false); }

int ThreadMgr::ThreadCount() { return static_cast<int>(S().threads.Count()); }

bool ThreadMgr::RunInMainThread(Action fun) {
    if (Engine::MainThreadQueue::Post(kLane, std::move(fun))) return true;
    D::Error(
        "[ThreadMgr] RunInMainThread: the queue is closed (before Init or after DeInit); action dropped");
    return false;
}

size_t ThreadMgr::PendingCount() { return Engine::MainThreadQueue::Pending(kLane); }

}  // namespace Qvn

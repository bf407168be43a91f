#include "common/Runtime/Timer/ThreadMgr.hpp"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/SafeExecutor.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/MainThreadQueue.hpp"

namespace Qvn {

namespace {

constexpr auto kLane = Engine::MainThreadQueue::Lane::Shell;

struct WorkerThread {
    int id = 0;
    bool background = true;
    std::thread thread;
    std::stop_source stop;
    // Shared with the thread itself, which may outlive its entry.
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);

    // Ends the entry without blocking on a background thread that is still busy.
    void Close() {
        stop.request_stop();
        if (!thread.joinable()) return;
        if (finished->load() || !background)
            thread.join();
        else
            thread.detach();
    }
};

struct State {
    std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};
    // Main thread only.
    std::vector<std::unique_ptr<WorkerThread>> threads;
    std::unordered_map<int, WorkerThread*> threadMap;
    std::atomic<int> nextId{1};

    ~State() {
        for (auto& t : threads) {
            // At exit nothing may block: every thread still running is left to the process.
            t->stop.request_stop();
            if (t->thread.joinable()) t->thread.detach();
        }
    }
};

State& S() {
    static State state;
    return state;
}

// Empties the list and map without stopping anything: a thread still running goes on
// by itself.
void ForgetAll() {
    State& s = S();
    for (auto& t : s.threads)
        if (t->thread.joinable()) t->thread.detach();
    s.threads.clear();
    s.threadMap.clear();
}

void Forget(size_t index) {
    State& s = S();
    s.threadMap.erase(s.threads[index]->id);
    s.threads[index]->Close();
    s.threads.erase(s.threads.begin() + static_cast<std::ptrdiff_t>(index));
}

int Open(std::function<void(std::stop_token)> body, bool isBackground) {
    State& s = S();
    if (!body) {
        D::Error("[ThreadMgr] Failed to create thread: threadFun is null \r\n " + Engine::CurrentBacktrace());
        return 0;
    }
    try {
        auto entry = std::make_unique<WorkerThread>();
        entry->id = s.nextId.fetch_add(1);
        entry->background = isBackground;
        const std::string name = "ThreadMgr_" + std::to_string(entry->id);
        auto finished = entry->finished;
        std::stop_token token = entry->stop.get_token();
        entry->thread = std::thread([body = std::move(body), finished, token, name]() mutable {
            pthread_setname_np(pthread_self(), name.c_str());
            try {
                body(token);
            } catch (...) {
                Engine::Log::Exception(Engine::DescribeException(std::current_exception()),
                                       Engine::CurrentBacktrace());
            }
            finished->store(true);
        });
        const int id = entry->id;
        s.threadMap.emplace(id, entry.get());
        s.threads.push_back(std::move(entry));
        return id;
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
    ForgetAll();
}

void ThreadMgr::DeInit() {
    // Dropped actions are destroyed outside the queue's lock: their captures may queue again.
    Engine::MainThreadQueue::Close(kLane);
    ForgetAll();
}

void ThreadMgr::FixedUpdate() {
    State& s = S();
    for (size_t i = 0; i < s.threads.size();) {
        if (s.threads[i]->finished->load())
            Forget(i);
        else
            ++i;
    }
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

void ThreadMgr::CloseThread(int threadId) {
    State& s = S();
    if (s.threadMap.find(threadId) == s.threadMap.end()) return;
    for (size_t i = 0; i < s.threads.size(); ++i) {
        if (s.threads[i]->id == threadId) {
            Forget(i);
            return;
        }
    }
}

void ThreadMgr::CloseThreadAll() {
    State& s = S();
    auto threads = std::move(s.threads);
    s.threads.clear();
    s.threadMap.clear();
    for (auto& t : threads) t->Close();
}

int ThreadMgr::ThreadCount() { return static_cast<int>(S().threads.size()); }

bool ThreadMgr::RunInMainThread(Action fun) {
    if (Engine::MainThreadQueue::Post(kLane, std::move(fun))) return true;
    D::Error(
        "[ThreadMgr] RunInMainThread: the queue is closed (before Init or after DeInit); action dropped");
    return false;
}

size_t ThreadMgr::PendingCount() { return Engine::MainThreadQueue::Pending(kLane); }

}  // namespace Qvn

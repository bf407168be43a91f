#include "sdk/core/Threading/ZelThreadMgr.hpp"

#include <mutex>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/MainThreadQueue.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Utils/LogCache.hpp"

namespace Zel::Chat::Utils {
namespace {

constexpr auto kLane = Engine::MainThreadQueue::Lane::SdkPump;

struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

struct State {
    std::mutex threadsMutex;  // the registry is main-thread, CloseThreadAll may come at exit
    std::map<int32_t, std::unique_ptr<Worker>> mThreadMap;
    std::vector<std::unique_ptr<Worker>> closing;  // asked to stop, joined once ended
    int32_t lastId = 0;
};

State& GetState() {
    static State* state = new State();
    return *state;
}

void ReapEnded(std::vector<std::unique_ptr<Worker>>& workers) {
    std::erase_if(workers, [](const std::unique_ptr<Worker>& w) { return w->ended->load(); });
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
    State& state = GetState();
    {
        std::lock_guard lock(state.threadsMutex);
        std::erase_if(state.mThreadMap, [](const auto& entry) { return entry.second->ended->load(); });
        ReapEnded(state.closing);  // an ended thread joins at once
    }
    Engine::MainThreadQueue::Drain(kLane, Engine::MainThreadQueue::Pass::UntilEmpty);
    Zel::Utils::LogCache::Instance().FlushIfNeeded();
}

int32_t ZelThreadMgr::OpenThread(ThreadFun threadFun, bool isBackground, const std::string& name) {
    State& state = GetState();
    try {
        auto worker = std::make_unique<Worker>();
        auto ended = worker->ended;
        worker->thread = std::jthread([fn = std::move(threadFun), ended](std::stop_token token) {
            try {
                if (fn) fn(token);
            } catch (...) {
                // a worker's failure ends that worker only
            }
            ended->store(true);
        });
        std::lock_guard lock(state.threadsMutex);
        const int32_t id = ++state.lastId;
        state.mThreadMap.emplace(id, std::move(worker));
        return id;
    } catch (const std::exception& e) {
        Engine::Log::Warning(Engine::Format("线程创建失败，error = {0}, fun = {1}", e.what(), name));
        return 0;
    }
}

void ZelThreadMgr::CloseThread(int32_t threadId) {
    State& state = GetState();
    std::lock_guard lock(state.threadsMutex);
    auto it = state.mThreadMap.find(threadId);
    if (it == state.mThreadMap.end()) return;
    it->second->thread.request_stop();
    state.closing.push_back(std::move(it->second));
    state.mThreadMap.erase(it);
}

void ZelThreadMgr::CloseThreadAll() {
    State& state = GetState();
    std::vector<std::unique_ptr<Worker>> all;
    {
        std::lock_guard lock(state.threadsMutex);
        for (auto& [id, worker] : state.mThreadMap) all.push_back(std::move(worker));
        state.mThreadMap.clear();
        for (auto& worker : state.closing) all.push_back(std::move(worker));
        state.closing.clear();
    }
    for (auto& worker : all) worker->thread.request_stop();
    all.clear();  // joins each
}

size_t ZelThreadMgr::ThreadCount() {
    std::lock_guard lock(GetState().threadsMutex);
    return GetState().mThreadMap.size();
}

size_t ZelThreadMgr::QueuedCount() { return Engine::MainThreadQueue::Pending(kLane); }

}  // namespace Zel::Chat::Utils

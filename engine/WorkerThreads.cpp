/*
 * Runs bodies on their own threads and tracks them by id until they end or are given up. Open adds
 * to m_workers; Close and CloseAll take entries out and hand them to Retire, which joins them or
 * parks them in m_closing for a later ForgetEnded. The mutex guards both containers and the id
 * counter, and joins on worker threads are made after it is released.
 */
#include "engine/WorkerThreads.hpp"

#include <pthread.h>

#include <atomic>
#include <thread>

namespace Engine {

// Destroying a std::thread that is still joinable terminates the process, so a worker must be
// joined or detached before its entry goes.
struct WorkerThreads::Worker {
    bool background = true;
    std::thread thread;
    std::stop_source stop;
    // Shared with the thread itself, which may outlive its entry.
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);

    bool Ended() const { return ended->load(); }
    void Join() {
        if (thread.joinable()) thread.join();
    }
    void Detach() {
        if (thread.joinable()) thread.detach();
    }
};

WorkerThreads::WorkerThreads(Rules rules) : m_rules(std::move(rules)) {}

WorkerThreads::~WorkerThreads() { ForgetAll(); }

int32_t WorkerThreads::Open(Body body, bool isBackground) {
    auto worker = std::make_unique<Worker>();
    worker->background = isBackground || !m_rules.foregroundThreads;
    int32_t id = 0;
    {
        // The id is drawn before the thread starts because the thread's name contains it. If
        // starting throws, the id is skipped and nothing is registered.
        std::lock_guard lock(m_mutex);
        id = ++m_lastId;
    }
    const std::string name = m_rules.namePrefix.empty() ? "" : m_rules.namePrefix + std::to_string(id);
    // The thread owns its captures and refers to neither the Worker nor the registry, so it can go
    // on after ForgetAll.
    worker->thread =
        std::thread([body = std::move(body), ended = worker->ended, token = worker->stop.get_token(), name,
                     onError = m_rules.onBodyError]() mutable {
            if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
            try {
                if (body) body(token);
            } catch (...) {
                if (onError) onError(std::current_exception());
            }
            ended->store(true);
        });
    std::lock_guard lock(m_mutex);
    m_workers.emplace(id, std::move(worker));
    return id;
}

void WorkerThreads::ForgetEnded() {
    std::vector<std::unique_ptr<Worker>> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (it->second->Ended()) {
                ended.push_back(std::move(it->second));
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = m_closing.begin(); it != m_closing.end();) {
            if ((*it)->Ended()) {
                ended.push_back(std::move(*it));
                it = m_closing.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock, so other callers are not held up.
    for (auto& worker : ended) worker->Join();
}

void WorkerThreads::Retire(std::unique_ptr<Worker> worker, bool waitForRunning) {
    worker->stop.request_stop();
    // A foreground worker is waited for here even while it runs, so Close can block until its body
    // returns.
    if (waitForRunning || worker->Ended() || !worker->background) {
        worker->Join();
        return;
    }
    std::lock_guard lock(m_mutex);
    m_closing.push_back(std::move(worker));
}

void WorkerThreads::Close(int32_t id) {
    std::unique_ptr<Worker> worker;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_workers.find(id);
        if (it == m_workers.end()) return;
        worker = std::move(it->second);
        m_workers.erase(it);
    }
    Retire(std::move(worker), false);
}

void WorkerThreads::CloseAll(bool waitForRunning) {
    std::vector<std::unique_ptr<Worker>> all;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, worker] : m_workers) all.push_back(std::move(worker));
        m_workers.clear();
        if (waitForRunning) {
            for (auto& worker : m_closing) all.push_back(std::move(worker));
            m_closing.clear();
        }
    }
    // All are asked first and joined afterwards, so they wind down side by side. The second
    // request in Retire has no effect.
    for (auto& worker : all) worker->stop.request_stop();
    for (auto& worker : all) Retire(std::move(worker), waitForRunning);
}

void WorkerThreads::ForgetAll() {
    std::lock_guard lock(m_mutex);
    for (auto& [id, worker] : m_workers) worker->Detach();
    for (auto& worker : m_closing) worker->Detach();
    m_workers.clear();
    m_closing.clear();
}

size_t WorkerThreads::Count() const {
    std::lock_guard lock(m_mutex);
    return m_workers.size();
}

}  // namespace Engine
